// One device's energy of the local day so far, from the samples as they
// come: the solar charger's (solar_power) and the inverter output's
// (output_power), the two the device lets us count; it reports neither
// battery current nor grid power. Each new sample adds its stretch from
// the one before by the history's own rule (energy.h: trapezoids, no
// bridge across a gap or more than three intervals); a new local day
// starts again from zero, taking the part of the stretch after midnight.
//
//   TodayEnergy today;
//   today.seed(reader.dailyEnergy(...));   // what the store has of today
//   today.add(sample);
//   publish(today.solarKWh());
#pragma once

#include "energy.h"
#include "history_sample.h"

#include <QDate>
#include <QTimeZone>

#include <optional>
#include <vector>

class TodayEnergy
{
public:
    // The system's zone unless a test gives one.
    explicit TodayEnergy(QTimeZone zone = QTimeZone::systemTimeZone());

    // What was counted of the day before this run (the store's day); taken
    // only while it is still that day.
    void seed(const DeviceDayEnergy &day);
    void add(const HistorySample &sample);

    QDate day() const { return m_day; }
    double solarKWh() const { return m_solarKWh; }
    double outputKWh() const { return m_outputKWh; }

private:
    void enterDay(QDate day);

    QTimeZone m_zone;
    QDate m_day;
    // The day's two midnights, worked out once a day.
    std::vector<qint64> m_midnights;
    std::optional<PowerPoint> m_lastSolar;
    std::optional<PowerPoint> m_lastOutput;
    double m_solarKWh = 0;
    double m_outputKWh = 0;
};
