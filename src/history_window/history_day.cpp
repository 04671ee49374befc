/*
 * Reads one day of samples per device and gives devices the names and colours they go by.
 * DayPlotTable() sets which quantities are read and in what order; LoadDay() asks the reader for
 * those keys and stores the answers by the same index. Labels and colours depend on the full list
 * of devices, not on the ones asked for, so they stay the same when the selection changes.
 */
#include "history_day.h"

#include "device_model.h"

#include <QCoreApplication>
#include <QRgb>

#include <algorithm>
#include <cmath>

namespace {

// Dark enough to read as a thin line on white, far apart in hue.
constexpr std::array<QRgb, 10> kDeviceColours{
    qRgb(31, 119, 180), qRgb(214, 39, 40),  qRgb(44, 160, 44),  qRgb(255, 127, 14), qRgb(148, 103, 189),
    qRgb(140, 86, 75),  qRgb(227, 119, 194), qRgb(23, 190, 207), qRgb(127, 127, 127), qRgb(188, 189, 34),
};

} // namespace

// The rows must stand in the order of the DayPlots enum, since LoadDay() fills DeviceDay::series
// by that index. The table is built on the first call, and its labels keep the language in force
// then.
const std::array<DayPlot, DayPlots::Count> &DayPlotTable()
{
    static const std::array<DayPlot, DayPlots::Count> table{{
        {QLatin1StringView("solar_power"), QCoreApplication::translate("HistoryWindow", "solar"), DayPlot::Power, false, 0},
        {QLatin1StringView("output_power"), QCoreApplication::translate("HistoryWindow", "output"), DayPlot::Power, true, 0},
        {QLatin1StringView("battery_voltage"), QCoreApplication::translate("HistoryWindow", "battery"), DayPlot::Battery, false, 1},
        {QLatin1StringView("grid_voltage"), QCoreApplication::translate("HistoryWindow", "grid"), DayPlot::Grid, false, 0},
    }};
    return table;
}

QColor SecondColour(const QColor &deviceColour)
{
    return deviceColour.darker(160);
}

QString UnitOf(const DayPlot &plot)
{
    // A key the device model does not know gives an empty unit.
    const LiveQuantity *q = FindLiveQuantity(QString(plot.key));
    return q ? q->unit.toString() : QString();
}

QColor DeviceColour(int index)
{
    // A negative index counts as 0, and the palette repeats past its end: with ten colours, index
    // 12 gets the same one as index 2.
    return QColor(kDeviceColours[std::size_t(std::max(0, index)) % kDeviceColours.size()]);
}

QColor DeviceColour(const HistoryDevice &device, const QList<HistoryDevice> &all)
{
    // Found by id, since names may repeat. A device that is not in the list gets the index just
    // past the end.
    const auto place = std::find_if(all.cbegin(), all.cend(), [&](const HistoryDevice &d) { return d.id == device.id; });
    return DeviceColour(int(std::distance(all.cbegin(), place)));
}

QString DeviceLabel(const HistoryDevice &device, const QList<HistoryDevice> &all)
{
    // The device itself is among those counted when it is in the list, so only a count above 1
    // means a shared name.
    const auto sameName = std::count_if(all.cbegin(), all.cend(), [&](const HistoryDevice &d) { return d.name == device.name; });
    if (sameName > 1)
        return QStringLiteral("%1 #%2").arg(device.name).arg(device.station);
    return device.name;
}

QString DeviceCheckText(const HistoryDevice &device)
{
    return QCoreApplication::translate("HistoryWindow", "%1 (station %2)").arg(device.name).arg(device.station);
}

bool DeviceDay::hasSamples() const
{
    // NaN stands for a missing value: a series can have entries and still count as having no
    // samples.
    return std::any_of(series.cbegin(), series.cend(), [](const HistorySeries &s) {
        return std::any_of(s.values.cbegin(), s.values.cend(), [](double v) { return !std::isnan(v); });
    });
}

QList<DeviceDay> LoadDay(const HistoryReader &reader, const QList<HistoryDevice> &devices,
                         const QList<HistoryDevice> &all, UtcSpan day)
{
    QList<DeviceDay> days;
    for (const HistoryDevice &device : devices) {
        DeviceDay d;
        d.device = device;
        d.label = DeviceLabel(device, all);
        d.colour = DeviceColour(device, all);
        QList<QAnyStringView> keys;
        for (const DayPlot &plot : DayPlotTable())
            keys.append(plot.key);
        // The loop below takes read[p] for the p-th key, so it relies on one series per key, in
        // the order of the keys.
        QList<HistorySeries> read = reader.series(device.id, keys, day.fromMs, day.toMs);
        for (int p = 0; p < DayPlots::Count; ++p)
            d.series[std::size_t(p)] = std::move(read[p]);
        days.append(std::move(d));
    }
    return days;
}
