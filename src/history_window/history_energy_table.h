// The History window's energy view, without widgets: for each device, the
// energy of each local day over the days before a chosen one, as the
// reader counts it, and the dates as the bar chart labels them.
#pragma once

#include "history_reader.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimeZone>

struct DeviceEnergy
{
    HistoryDevice device;
    QString label;
    QColor colour;
    // One entry per date of the table.
    QList<DeviceDayEnergy> days;
};

struct EnergyTable
{
    // From the first day to the last, in order.
    QList<QDate> dates;
    QList<DeviceEnergy> devices;

    // The day of some device was not recorded whole.
    bool incomplete(qsizetype dateIndex) const;
    bool anyIncomplete() const;
    // "06-01" for each date, with the year on the first and where it
    // changes (ShortDateLabels); "06-01*" where incomplete() holds.
    QStringList categories() const;
    // One date's energy of every device, for the readout: "Mon 2026-06-01:
    // Roof solar 12.34 kWh, output 5.67 kWh (not recorded whole) · Shed ...".
    QString dayText(qsizetype dateIndex) const;
};

inline constexpr int kEnergyDays = 30;

// Days already read, by device id, all of the same days; LoadEnergy reads
// only what is missing and keeps it here.
using EnergyRead = QHash<qint64, QList<DeviceDayEnergy>>;

// The `days` local days ending with lastDay, for each device asked for;
// colours and labels by each one's place in `all`.
EnergyTable LoadEnergy(const HistoryReader &reader, const QList<HistoryDevice> &devices, const QList<HistoryDevice> &all,
                       QDate lastDay, int days, const QTimeZone &zone, EnergyRead &read);
