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
        if (offsetMs(twin, zone) == other)
            return true;
    }
    return false;
}

QString offsetText(qint64 utcMs, const QTimeZone &zone)
{
    const qint64 offset = offsetMs(utcMs, zone);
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
    if (whole.length() <= minimumMs)
        return whole;
    qint64 from = std::clamp(std::min(a, b), whole.fromMs, whole.toMs);
    qint64 to = std::clamp(std::max(a, b), whole.fromMs, whole.toMs);
    if (to - from < minimumMs) {
        const qint64 middle = from + (to - from) / 2;
        from = std::clamp(middle - minimumMs / 2, whole.fromMs, whole.toMs - minimumMs);
        to = from + minimumMs;
    }
    return {from, to};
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
