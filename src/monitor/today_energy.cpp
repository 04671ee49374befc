/*
 * Keeps two running sums for the local day, fed sample by sample. add() turns a sample into one
 * power point per quantity, has DailyEnergy() work out the stretch from the previous point, and
 * then remembers the new point; seed() adds what was counted earlier.
 */
#include "today_energy.h"

#include <QDateTime>

#include <array>
#include <cmath>
#include <limits>

namespace {

PowerPoint pointOf(const HistorySample &sample, int quantity)
{
    // NaN marks a sample without registers as having no reading, which zero watts would not.
    const double watts = sample.registers ? sample.registers->value(LiveQuantities()[std::size_t(quantity)])
                                          : std::numeric_limits<double>::quiet_NaN();
    return {sample.utcMs, watts, sample.intervalMs};
}

double stretchKWh(const std::optional<PowerPoint> &from, const PowerPoint &to, QDate day,
                  const std::vector<qint64> &midnights)
{
    if (!from)
        return 0;
    const std::array<PowerPoint, 2> stretch{*from, to};
    const QList<DayEnergy> energy = DailyEnergy(stretch, day, midnights);
    return energy.isEmpty() ? 0 : energy.constFirst().kWh;
}

} // namespace

TodayEnergy::TodayEnergy(QTimeZone zone)
    : m_zone(std::move(zone))
{
}

// The last points are deliberately left alone: add() needs the one before midnight to count the
// part of that stretch after it.
void TodayEnergy::enterDay(QDate day)
{
    m_day = day;
    m_midnights = LocalMidnights(day, day, m_zone);
    m_solarKWh = 0;
    m_outputKWh = 0;
}

void TodayEnergy::seed(const DeviceDayEnergy &day)
{
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(m_zone).date();
    // Dropped if it is not today's, or if add() has already entered another day.
    if (day.date != today || (m_day.isValid() && m_day != today))
        return;
    if (!m_day.isValid())
        enterDay(today);
    m_solarKWh += day.solarKWh;
    m_outputKWh += day.outputKWh;
}

void TodayEnergy::add(const HistorySample &sample)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(sample.utcMs, m_zone).date();
    // Before the first sample m_day is invalid and differs from every real date, so this also sets
    // up the first day.
    if (day != m_day)
        enterDay(day);
    const PowerPoint solar = pointOf(sample, DerivedQuantity::SolarPower);
    const PowerPoint output = pointOf(sample, DerivedQuantity::OutputPower);
    m_solarKWh += stretchKWh(m_lastSolar, solar, m_day, m_midnights);
    m_outputKWh += stretchKWh(m_lastOutput, output, m_day, m_midnights);
    m_lastSolar = solar;
    m_lastOutput = output;
}
