/*
 * Integrates power over time into kWh per local day. Neighbouring points form stretches; each
 * usable stretch is cut at the midnights, and every piece adds its trapezoid and its duration to
 * its day. The sums stay in watt-milliseconds until the end, and the durations decide whether a
 * day is complete.
 */
#include "energy.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Watt-milliseconds in a kilowatt-hour.
constexpr double kWattMsPerKWh = 1000.0 * 3600.0 * 1000.0;

// The two points must differ in time, or this divides by zero; DailyEnergy skips such pairs first.
double wattsAt(const PowerPoint &a, const PowerPoint &b, qint64 utcMs)
{
    return a.watts + (b.watts - a.watts) * double(utcMs - a.utcMs) / double(b.utcMs - a.utcMs);
}

// With intervals of 10 000 and 60 000 ms the points may lie up to 180 000 ms apart. A NaN or
// infinite power on either side breaks the stretch.
bool bridged(const PowerPoint &a, const PowerPoint &b)
{
    return std::isfinite(a.watts) && std::isfinite(b.watts)
        && b.utcMs - a.utcMs <= 3 * qint64(std::max(a.intervalMs, b.intervalMs));
}

} // namespace

std::vector<qint64> LocalMidnights(QDate first, QDate last, const QTimeZone &zone)
{
    std::vector<qint64> midnights;
    if (!first.isValid() || !last.isValid() || last < first)
        return midnights;
    // Runs one day past the last, so that n days give n + 1 midnights and the last day has an end
    // too.
    for (QDate day = first; day <= last.addDays(1); day = day.addDays(1))
        // Where the clocks jump at midnight, 00:00 never happens and the day
        // begins at the first moment it has.
        midnights.push_back(day.startOfDay(zone).toMSecsSinceEpoch());
    return midnights;
}

QList<DayEnergy> DailyEnergy(std::span<const PowerPoint> points, QDate first, QDate last, const QTimeZone &zone)
{
    return DailyEnergy(points, first, LocalMidnights(first, last, zone));
}

QList<DayEnergy> DailyEnergy(std::span<const PowerPoint> points, QDate first, std::span<const qint64> midnight)
{
    QList<DayEnergy> days;
    if (midnight.size() < 2)
        return days;
    const auto dayCount = qsizetype(midnight.size()) - 1;
    std::vector<double> wattMs(std::size_t(dayCount), 0.0);
    std::vector<qint64> coveredMs(std::size_t(dayCount), 0);

    for (std::size_t k = 1; k < points.size(); ++k) {
        const PowerPoint &a = points[k - 1];
        const PowerPoint &b = points[k];
        if (b.utcMs <= a.utcMs || !bridged(a, b) || b.utcMs <= midnight.front() || a.utcMs >= midnight.back())
            continue;
        // The day a stretch begins in, then each day it reaches into.
        auto day = std::upper_bound(midnight.begin(), midnight.end(), a.utcMs);
        // upper_bound gives the first midnight after a, so the one before it opens a's day. A
        // stretch that begins before all midnights starts at day 0 and is clipped there.
        std::size_t d = day == midnight.begin() ? 0 : std::size_t(day - midnight.begin()) - 1;
        for (; d < std::size_t(dayCount) && midnight[d] < b.utcMs; ++d) {
            const qint64 from = std::max(a.utcMs, midnight[d]);
            const qint64 to = std::min(b.utcMs, midnight[d + 1]);
            if (to <= from)
                continue;
            // 100 W an hour before midnight and 200 W an hour after make 150 W at midnight: 125 Wh
            // go to the first day, 175 Wh to the second.
            wattMs[d] += (wattsAt(a, b, from) + wattsAt(a, b, to)) / 2.0 * double(to - from);
            coveredMs[d] += to - from;
        }
    }

    days.reserve(dayCount);
    for (qsizetype d = 0; d < dayCount; ++d) {
        const auto i = std::size_t(d);
        // Points in time order give stretches that do not overlap, so the sum equals the day's
        // length only when no moment is missing.
        days.append({first.addDays(d), wattMs[i] / kWattMsPerKWh, coveredMs[i] == midnight[i + 1] - midnight[i]});
    }
    return days;
}
