/*
 * Builds the table of daily energy per device and the texts shown for it. LoadEnergy() lays out
 * the dates, then takes each device's days from the caller's cache or, failing that, from the
 * reader. The other methods work by position: entry i of a device's days belongs to entry i of the
 * dates.
 */
#include "history_energy_table.h"

#include "history_day.h"
#include "local_day.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

bool EnergyTable::incomplete(qsizetype dateIndex) const
{
    return std::any_of(devices.cbegin(), devices.cend(), [dateIndex](const DeviceEnergy &d) {
        // A device with fewer days than the table has dates does not make the missing ones
        // incomplete.
        return dateIndex < d.days.size() && !d.days[dateIndex].complete;
    });
}

bool EnergyTable::anyIncomplete() const
{
    for (qsizetype i = 0; i < dates.size(); ++i) {
        if (incomplete(i))
            return true;
    }
    return false;
}

QStringList EnergyTable::categories() const
{
    QStringList labels = ShortDateLabels(dates);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (incomplete(i))
            labels[i] += QLatin1Char('*');
    }
    return labels;
}

QString EnergyTable::dayText(qsizetype dateIndex) const
{
    if (dateIndex < 0 || dateIndex >= dates.size())
        return QString();
    QStringList parts;
    for (const DeviceEnergy &d : devices) {
        if (dateIndex >= d.days.size())
            continue;
        const DeviceDayEnergy &day = d.days[dateIndex];
        // The texts go in with a single arg() call, so a percent sign in a device's label is not
        // taken for a place marker.
        parts << QCoreApplication::translate("HistoryWindow", "%1 solar %2 kWh, output %3 kWh%4")
                     .arg(d.label, QString::number(day.solarKWh, 'f', 2), QString::number(day.outputKWh, 'f', 2),
                          day.complete ? QString() : QCoreApplication::translate("HistoryWindow", " (not recorded whole)"));
    }
    return QStringLiteral("%1: %2").arg(QLocale().toString(dates[dateIndex], QStringLiteral("ddd yyyy-MM-dd")),
                                         parts.join(QStringLiteral(" · ")));
}

EnergyTable LoadEnergy(const HistoryReader &reader, const QList<HistoryDevice> &devices, const QList<HistoryDevice> &all,
                       QDate lastDay, int days, const QTimeZone &zone, EnergyRead &read)
{
    EnergyTable table;
    // The table stays empty, without even its devices, and the cache is left as it was.
    if (!lastDay.isValid() || days <= 0)
        return table;
    // Both ends count: 30 days ending on 30 June start at 30 June - 29 = 1 June.
    const QDate first = lastDay.addDays(1 - days);
    for (QDate d = first; d <= lastDay; d = d.addDays(1))
        table.dates.append(d);
    for (const HistoryDevice &device : devices) {
        // The cache is keyed by device id alone, so the caller must empty it before asking for
        // other days or another zone. A device stored with an empty list counts as read.
        if (!read.contains(device.id))
            read.insert(device.id, reader.dailyEnergy(device.id, first, lastDay, zone));
        table.devices.append({device, DeviceLabel(device, all), DeviceColour(device, all), read.value(device.id)});
    }
    return table;
}
