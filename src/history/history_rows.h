// The stored rows of one device as the readers and the writer's energy
// pass load them: raw samples and minute rows in one time order, with the
// quantities asked for in their units. Internal to the store.
#pragma once

#include "device_model.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QtGlobal>

#include <vector>

inline constexpr qint64 kMinuteMs = 60'000;
// A minute row stands for its whole minute: it is placed at the middle.
inline constexpr qint64 kMinuteMiddleMs = kMinuteMs / 2;

// `width` values a row, one after the other, so that a month of samples is
// a few flat arrays.
struct StoredRows
{
    explicit StoredRows(std::size_t quantities, bool withExtremes)
        : width(quantities)
        , extremes(withExtremes)
    {
    }

    std::size_t width;
    bool extremes;
    std::vector<qint64> utcMs;
    // For a minute row at least a minute, whatever its samples' spacing.
    std::vector<int> intervalMs;
    std::vector<bool> minute;
    std::vector<bool> answered;
    std::vector<double> values;
    // Only with extremes: a minute's lowest and highest (NaN where minute
    // rows keep none for the quantity), a sample's own value.
    std::vector<double> minimum;
    std::vector<double> maximum;

    std::size_t size() const { return utcMs.size(); }
    double value(std::size_t row, std::size_t quantity) const { return values[row * width + quantity]; }
    double lowest(std::size_t row, std::size_t quantity) const { return minimum[row * width + quantity]; }
    double highest(std::size_t row, std::size_t quantity) const { return maximum[row * width + quantity]; }
    // The two rows are too far apart for a line between them.
    bool apart(std::size_t a, std::size_t b) const
    {
        return utcMs[b] - utcMs[a] > 3 * qint64(std::max(intervalMs[a], intervalMs[b]));
    }

    void appendRow(qint64 t, int interval, bool isMinute, bool hasAnswer);
    void appendFrom(const StoredRows &other, std::size_t row);
    void reserve(std::size_t rows);
};

// The rows of one device in [from, to): raw samples by their time, minute
// rows by their middle; with extremes, a minute's lowest and highest too.
// Reads files of every version this program has written. What could not be
// read is left out; the error, where asked for, says what.
StoredRows LoadRows(QSqlDatabase &db, qint64 deviceId, const std::vector<const LiveQuantity *> &quantities,
                    qint64 fromUtcMs, qint64 toUtcMs, bool withExtremes, QSqlError *error = nullptr);
