/*
 * Turns moments held as UTC milliseconds into days, axis ticks and labels on a zone's wall clock,
 * and keeps a zoomed span within its bounds. The functions hold no state; where a zone matters it
 * is passed in and its offset is looked up for the moment at hand, since it can change within a
 * day. TimeAxisTicks builds on the rest: RoundTimeGrid spaces its clock times, LocalDate and
 * ShortDateLabels serve its dates.
 */
#include "local_day.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr qint64 kSecondMs = 1000;
// The farthest apart two offsets of a zone can be across one change,
// and so how far around a moment to look for another offset.
constexpr qint64 kOffsetSearchMs = 6 * 3600 * kSecondMs;

qint64 offsetMs(qint64 utcMs, const QTimeZone &zone)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(utcMs, zone).offsetFromUtc()) * kSecondMs;
}

// Another moment with the same wall-clock time: the moment lies in an hour
// that the clocks went back over.
bool wallTimeRepeats(qint64 utcMs, const QTimeZone &zone)
{
    const qint64 own = offsetMs(utcMs, zone);
    for (const qint64 probe : std::array<qint64, 2>{utcMs - kOffsetSearchMs, utcMs + kOffsetSearchMs}) {
        const qint64 other = offsetMs(probe, zone);
        if (other == own)
            continue;
        // The same wall time under the other offset.
        const qint64 twin = utcMs + own - other;
        // Autumn in Berlin: 00:30 UTC reads 02:30 at +02:00, the later probe finds +01:00, and the
        // twin 01:30 UTC does have that offset, so 02:30 repeats. In spring the twin lies on the
        // wrong side of the change and fails this test.
        if (offsetMs(twin, zone) == other)
            return true;
    }
    return false;
}

QString offsetText(qint64 utcMs, const QTimeZone &zone)
{
    const qint64 offset = offsetMs(utcMs, zone);
    // The sign is taken off before dividing, so that -03:30 gives 210 minutes, then 3 and 30, not
    // a negative remainder.
    const qint64 minutes = std::abs(offset) / (60 * kSecondMs);
    const bool west = offset < 0;
    return QStringLiteral("%1%2:%3")
        .arg(west ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

UtcSpan LocalDaysSpan(QDate first, QDate last, const QTimeZone &zone)
{
    if (!first.isValid() || !last.isValid() || last < first)
        return {};
    // startOfDay, not 00:00: where the clocks jump forward at midnight, the
    // day begins at 01:00.
    return {first.startOfDay(zone).toMSecsSinceEpoch(), last.addDays(1).startOfDay(zone).toMSecsSinceEpoch()};
}

UtcSpan ZoomWithin(UtcSpan whole, qint64 a, qint64 b, qint64 minimumMs)
{
    // Also keeps the clamp below valid: its upper bound, whole.toMs - minimumMs, must not fall
    // under whole.fromMs.
    if (whole.length() <= minimumMs)
        return whole;
    qint64 from = std::clamp(std::min(a, b), whole.fromMs, whole.toMs);
    qint64 to = std::clamp(std::max(a, b), whole.fromMs, whole.toMs);
    // Too short a stretch is widened about its middle, then shifted to fit: with 0 to 100, a
    // minimum of 10 and both ends at 98, 93 is pulled back to 90 and the result is 90 to 100.
    if (to - from < minimumMs) {
        const qint64 middle = from + (to - from) / 2;
        from = std::clamp(middle - minimumMs / 2, whole.fromMs, whole.toMs - minimumMs);
        to = from + minimumMs;
    }
    return {from, to};
}

WallClockGrid RoundTimeGrid(UtcSpan wanted, UtcSpan whole, const QTimeZone &zone, int maxTicks)
{
    // In seconds and ascending: the loop takes the first step that fits, so the order makes it the
    // finest.
    static constexpr std::array<qint64, 19> kSteps{
        1, 2, 5, 10, 15, 30, 60, 2 * 60, 5 * 60, 10 * 60, 15 * 60, 20 * 60, 30 * 60,
        3600, 2 * 3600, 3 * 3600, 4 * 3600, 6 * 3600, 12 * 3600,
    };
    const int intervals = std::max(1, maxTicks - 1);
    // Down or up to a whole step of the wall clock.
    const auto onStep = [&zone](qint64 utcMs, qint64 step, bool up) {
        // Rounding is done on wall time, so that at +05:30 an hour's step still falls on full
        // local hours.
        const qint64 wall = utcMs + offsetMs(utcMs, zone);
        qint64 rounded = wall / step * step;
        if (up && rounded < wall)
            rounded += step;
        return rounded - (wall - utcMs);
    };
    WallClockGrid grid;
    for (const qint64 seconds : kSteps) {
        const qint64 step = seconds * kSecondMs;
        const qint64 from = std::max(whole.fromMs, onStep(wanted.fromMs, step, false));
        const qint64 to = std::min(whole.toMs, onStep(wanted.toMs, step, true));
        // Rounded up, as an end cut off at whole may leave a partial step.
        const qint64 steps = (to - from + step - 1) / step;
        grid = {{from, to}, step, int(std::min<qint64>(steps, intervals)) + 1};
        // 10:07 to 11:52 with 8 ticks allows 7 intervals: 15 minutes needs 8 from 10:00 to 12:00,
        // 20 minutes needs 6 and is taken, with 7 ticks. If nothing fits, the 12-hour step stays.
        if (steps <= intervals)
            break;
    }
    return grid;
}

QStringList ShortDateLabels(const QList<QDate> &dates)
{
    QStringList labels;
    int year = 0;
    for (const QDate &date : dates) {
        const bool newYear = labels.isEmpty() || date.year() != year;
        labels << date.toString(newYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd"));
        year = date.year();
    }
    return labels;
}

QList<TimeTick> TimeAxisTicks(UtcSpan span, const QTimeZone &zone, int maxTicks)
{
    QList<TimeTick> ticks;
    if (span.isEmpty())
        return ticks;
    maxTicks = std::max(2, maxTicks);
    // A day of 25 hours is still a day.
    constexpr qint64 kDayMs = 24 * 3600 * kSecondMs;
    if (span.length() <= 2 * kDayMs + 3600 * kSecondMs) {
        const WallClockGrid grid = RoundTimeGrid(span, span, zone, maxTicks);
        for (qint64 t = grid.span.fromMs; t <= span.toMs && grid.stepMs > 0; t += grid.stepMs) {
            if (t >= span.fromMs)
                ticks.append({t, QDateTime::fromMSecsSinceEpoch(t, zone).toString(QStringLiteral("HH:mm"))});
        }
        return ticks;
    }
    const QDate first = LocalDate(span.fromMs, zone);
    const QDate last = LocalDate(span.toMs, zone);
    const qint64 days = first.daysTo(last);
    qint64 stride = 1;
    for (const qint64 s : {1, 2, 3, 5, 7, 10, 14, 30, 61, 91, 182, 365}) {
        stride = s;
        // 30 days with 8 ticks: a stride of 3 gives 11, a stride of 5 gives 7 and is taken.
        if (days / s + 1 <= maxTicks)
            break;
    }
    QList<QDate> dates;
    for (QDate d = first; d <= last; d = d.addDays(stride)) {
        // Asked of each date rather than adding 24 hours, which would drift off midnight after a
        // clock change.
        const qint64 t = d.startOfDay(zone).toMSecsSinceEpoch();
        // Not the end: that midnight is the next day's, not the span's.
        if (t >= span.fromMs && t < span.toMs)
            dates.append(d);
    }
    // Labelled only after dates outside the span are dropped, so the first tick shown carries the
    // year.
    const QStringList labels = ShortDateLabels(dates);
    for (qsizetype i = 0; i < dates.size(); ++i)
        ticks.append({dates[i].startOfDay(zone).toMSecsSinceEpoch(), labels[i]});
    return ticks;
}

QDate LocalDate(qint64 utcMs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, zone).date();
}

QString LocalTimeText(qint64 utcMs, const QTimeZone &zone, bool withDate)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    QString text = local.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss"));
    if (wallTimeRepeats(utcMs, zone))
        text += QLatin1Char(' ') + offsetText(utcMs, zone);
    return text;
}
