// What a minute row keeps of each recorded quantity, and how it packs them
// into its one `quantities` column. Internal to the store and its readers.
//
// A column per value cost a byte of record header each, about as much as
// the values themselves: packed, a minute row is some 40 % smaller. Each
// quantity gives its sum over the minute's answered samples and, where the
// History window has a use for them, its lowest and highest value:
// measurements and powers both, a fault or warning code its highest (the
// fault timeline reads a minute by it), a status word neither (a lowest or
// highest word of bits means nothing).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

enum class MinuteExtremes { None, Highest, Both };

struct MinuteField
{
    QLatin1StringView key;
    MinuteExtremes extremes;
};

// The quantities a minute row keeps, in the order it keeps them. Frozen as
// a file's columns are: a quantity recorded later is appended, and a row
// written before it simply ends sooner (its values read as gaps).
std::span<const MinuteField> MinuteLayout();
// A key's place in MinuteLayout(); nothing when minute rows keep none.
std::optional<std::size_t> MinuteFieldOf(QLatin1StringView key);

// One quantity over a minute's answered samples, as stored numbers.
struct MinuteValue
{
    qint64 sum = 0;
    // Nothing where the layout keeps none, or before the first sample.
    std::optional<qint64> lowest;
    std::optional<qint64> highest;

    void add(qint64 raw);
    // Another part of the same minute (a sample stored late).
    void merge(const MinuteValue &other);
};

// The quantities of a minute with `answered` samples, in layout order (as
// many as there are, at most the layout's). Nothing to pack for a minute
// of silence: its row keeps NULL.
QByteArray PackMinute(std::span<const MinuteValue> values, qint64 answered);
// The values a packed minute holds, in layout order; extremes the layout
// does not keep stay empty. A row cut short or damaged gives what it holds
// up to there.
std::vector<MinuteValue> UnpackMinute(QByteArrayView packed, qint64 answered);
