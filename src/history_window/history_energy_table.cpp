#include "history_energy_table.h"

#include "history_day.h"

#include <algorithm>

bool EnergyTable::incomplete(qsizetype dateIndex) const
{
    return std::any_of(devices.cbegin(), devices.cend(), [dateIndex](const DeviceEnergy &d) {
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
    QStringList labels;
    for (qsizetype i = 0; i < dates.size(); ++i)
        labels << dates[i].toString(QStringLiteral("MM-dd")) + (incomplete(i) ? QStringLiteral("*") : QString());
    return labels;
}

EnergyTable LoadEnergy(const HistoryReader &reader, const QList<HistoryDevice> &devices, const QList<HistoryDevice> &all,
                       QDate lastDay, int days, const QTimeZone &zone)
{
    EnergyTable table;
    if (!lastDay.isValid() || days <= 0)
        return table;
    const QDate first = lastDay.addDays(1 - days);
    for (QDate d = first; d <= lastDay; d = d.addDays(1))
        table.dates.append(d);
    for (const HistoryDevice &device : devices) {
        table.devices.append({device, DeviceLabel(device, all), DeviceColour(device, all),
                              reader.dailyEnergy(device.id, first, lastDay, zone)});
    }
    return table;
}
