// The History window's day view, without widgets: the four quantities it
// plots, the devices as it names and colours them, and one day of their
// series as read from the store.
#pragma once

#include "history_reader.h"
#include "local_day.h"

#include <QColor>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <array>

// The solar charger's and the inverter output's power share the upper
// chart; the battery's voltage and the grid's have a chart each, so that
// the lines of many devices, each at some 50 V or some 230 V, are not
// tangled in one. The device reports neither battery current nor grid
// power, so there is no battery or grid power to plot.
struct DayPlot
{
    QLatin1StringView key;
    // Follows the device's name in the key and the readout.
    QString label;
    enum Chart { Power, Battery, Grid } chart;
    // The second quantity of a chart: dashed, and darker than the device's
    // colour, as the output's bars of the energy view are.
    bool second = false;
    // Decimals of the readout.
    int decimals = 0;
};

namespace DayPlots {
enum : int { Solar, Output, Battery, Grid, Count };
}
const std::array<DayPlot, DayPlots::Count> &DayPlotTable();

// The quantity's unit as the device model gives it: "W", "V".
QString UnitOf(const DayPlot &plot);

// One colour per device, in the store's order of devices, so that a device
// keeps its colour in every chart; chosen to stand apart on white.
QColor DeviceColour(int index);
// The colour of a device by its place among all the store's devices.
QColor DeviceColour(const HistoryDevice &device, const QList<HistoryDevice> &all);
// A device's second quantity of a chart (output beside solar, grid beside
// battery): its colour, darker.
QColor SecondColour(const QColor &deviceColour);

// What the window calls each device: its name, with its station where two
// devices share a name.
QString DeviceLabel(const HistoryDevice &device, const QList<HistoryDevice> &all);
// The device selector's text: name and station.
QString DeviceCheckText(const HistoryDevice &device);

// One device's day: a series per plotted quantity (DayPlots order).
struct DeviceDay
{
    HistoryDevice device;
    QString label;
    QColor colour;
    std::array<HistorySeries, DayPlots::Count> series;

    bool hasSamples() const;
};

// The day of each device asked for, in the order asked; colours and labels
// by each one's place in `all`.
QList<DeviceDay> LoadDay(const HistoryReader &reader, const QList<HistoryDevice> &devices,
                         const QList<HistoryDevice> &all, UtcSpan day);
