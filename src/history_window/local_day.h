// Time arithmetic of the History window, without widgets: the moments a
// local calendar day spans in a time zone (23 or 25 hours on the days the
// clocks change, and a day may begin after midnight where the clocks jump
// at midnight), a zoomed stretch kept within the day, and local times as
// the window writes them.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtGlobal>

// Milliseconds since 1970 UTC, from (inclusive) to (exclusive).
struct UtcSpan
{
    qint64 fromMs = 0;
    qint64 toMs = 0;

    qint64 length() const { return toMs - fromMs; }
    bool isEmpty() const { return toMs <= fromMs; }
    friend bool operator==(const UtcSpan &, const UtcSpan &) = default;
};

// From the first moment of `first` to the first moment of the day after
// `last`; empty when last is before first or either is invalid.
UtcSpan LocalDaysSpan(QDate first, QDate last, const QTimeZone &zone);
inline UtcSpan LocalDaySpan(QDate day, const QTimeZone &zone)
{
    return LocalDaysSpan(day, day, zone);
}

// The stretch between two moments in either order, at least minimumMs long
// and within `whole` (moved inside rather than cut short where it can be).
UtcSpan ZoomWithin(UtcSpan whole, qint64 a, qint64 b, qint64 minimumMs);

// A time axis' ticks on round times of the wall clock: a stretch widened
// to whole steps (1 s up to 6 h) within `whole`, and as many ticks as it
// then takes, at most maxTicks. A time axis spaces its ticks evenly from
// its first moment, so only a stretch that begins and ends on the steps
// gets labels like 10:30, 11:00, 11:30 rather than 10:31, 10:54, 11:17.
struct WallClockGrid
{
    UtcSpan span;
    qint64 stepMs = 0;
    int ticks = 0;
};
WallClockGrid RoundTimeGrid(UtcSpan wanted, UtcSpan whole, const QTimeZone &zone, int maxTicks);

// Dates as the History window labels them side by side: "06-01", with the
// year where it is not the one of the label before (the first included),
// so that days either side of New Year are never taken for the same year:
// "2026-12-30", "12-31", "2027-01-01", "01-02".
QStringList ShortDateLabels(const QList<QDate> &dates);

// The ticks of a time axis across `span`, at most maxTicks of them: round
// times of the wall clock ("14:00") within a day or two, local midnights a
// whole number of days apart, labelled by ShortDateLabels, over more (not
// the one that ends the span: it begins the day after).
struct TimeTick
{
    qint64 utcMs = 0;
    QString label;
};
QList<TimeTick> TimeAxisTicks(UtcSpan span, const QTimeZone &zone, int maxTicks);

// The local day a moment falls on.
QDate LocalDate(qint64 utcMs, const QTimeZone &zone);

// "2026-06-01 14:03:20" (withDate) or "14:03:20". A time of the hour that
// the clocks go back over happens twice, so there it carries its offset
// from UTC: "02:30:00 +02:00", then "02:30:00 +01:00".
QString LocalTimeText(qint64 utcMs, const QTimeZone &zone, bool withDate = true);
