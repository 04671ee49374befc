// Energy from power samples: kWh per local calendar day by trapezoids.
//
// Two neighbouring points are joined only when both have a power and they
// are at most three intervals apart (the larger interval of the two); any
// other stretch is not bridged, counts nothing and leaves its days
// incomplete. A day is complete when joined stretches cover every moment of
// it, midnight to midnight in the zone given (23 or 25 hours on the days
// the clocks change). A stretch across midnight is split there, the power
// at midnight taken on the straight line between its ends.
#pragma once

#include <QDate>
#include <QList>
#include <QTimeZone>
#include <QtGlobal>

#include <span>
#include <vector>

struct PowerPoint
{
    qint64 utcMs = 0;
    // NaN where the device did not answer.
    double watts = 0;
    int intervalMs = 0;
};

struct DayEnergy
{
    QDate date;
    double kWh = 0;
    bool complete = false;
};

// One entry for each day from first to last; points in time order.
QList<DayEnergy> DailyEnergy(std::span<const PowerPoint> points, QDate first, QDate last, const QTimeZone &zone);

// The same over days already laid out: their midnights, from the first
// day's to the one after the last, as LocalMidnights gives them. Working
// out a zone's midnights costs more than the energy itself, so several
// series over the same days share them.
std::vector<qint64> LocalMidnights(QDate first, QDate last, const QTimeZone &zone);
QList<DayEnergy> DailyEnergy(std::span<const PowerPoint> points, QDate first, std::span<const qint64> midnights);

// The two energies the device lets us count for one day: what the solar
// charger brought (solar_power) and what the inverter gave out
// (output_power). The device reports neither battery current nor grid
// power, so no battery or grid energy is kept.
struct DeviceDayEnergy
{
    QDate date;
    double solarKWh = 0;
    double outputKWh = 0;
    bool complete = false;
};
