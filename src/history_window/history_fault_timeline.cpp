/*
 * Collects the fault events of several devices into lines ready to show, and works out where each
 * one's bar lies. FaultTimeline() reads device by device and passes its list through
 * MergeFaultTimelines() for the sorting, so devices read together or apart come out in the same
 * order.
 */
#include "history_fault_timeline.h"

#include "history_day.h"
#include "texts.h"

#include <QCoreApplication>

#include <algorithm>

QString FaultSourceText(QLatin1StringView key)
{
    if (key == QLatin1StringView("inverter_fault_code"))
        return QCoreApplication::translate("HistoryWindow", "Inverter fault");
    if (key == QLatin1StringView("inverter_warning_code"))
        return QCoreApplication::translate("HistoryWindow", "Inverter warning");
    if (key == QLatin1StringView("mppt_fault_code"))
        return QCoreApplication::translate("HistoryWindow", "MPPT fault");
    if (key == QLatin1StringView("mppt_warning_code"))
        return QCoreApplication::translate("HistoryWindow", "MPPT warning");
    // An unknown key is shown as it is rather than dropped.
    return QString(key);
}

QList<FaultLine> FaultTimeline(const HistoryReader &reader, const QList<HistoryDevice> &devices,
                               const QList<HistoryDevice> &all, UtcSpan range, qint64 lookBackMs)
{
    QList<FaultLine> lines;
    for (const HistoryDevice &device : devices) {
        const QString label = DeviceLabel(device, all);
        const QColor colour = DeviceColour(device, all);
        // Reading starts early to find when an event really appeared, so it also brings in events
        // that ended before the range. Those are skipped below, including one cleared exactly at
        // the range's start.
        for (const HistoryFault &fault : reader.faults(device.id, range.fromMs - lookBackMs, range.toMs)) {
            // Over before the range began.
            if (fault.clearedUtcMs && *fault.clearedUtcMs <= range.fromMs)
                continue;
            FaultLine line;
            line.device = label;
            line.colour = colour;
            line.source = FaultSourceText(fault.key);
            line.code = fault.code;
            // The code is held in 32 bits, but only its low 16 go into the lookup of the name.
            line.text = FaultCodeText(quint16(fault.code));
            line.appearedUtcMs = fault.appearedUtcMs;
            line.clearedUtcMs = fault.clearedUtcMs;
            // The range must reach past the latest record: one that ends exactly on it, or
            // earlier, leaves this false even without a clearing time.
            line.stillPresent = !fault.clearedUtcMs && range.toMs > device.lastUtcMs;
            lines.append(line);
        }
    }
    return MergeFaultTimelines({lines});
}

UtcSpan FaultBarSpan(const FaultLine &line, UtcSpan range)
{
    // For a range of 100 to 200, a fault from 50 to 150 gives 100 to 150, and one from 50 that has
    // not cleared gives 100 to 200. One cleared at 80 gives an empty span at 100, not one that
    // runs backwards.
    const qint64 to = line.clearedUtcMs ? std::min(*line.clearedUtcMs, range.toMs) : range.toMs;
    return {std::clamp(line.appearedUtcMs, range.fromMs, range.toMs), std::max(range.fromMs, to)};
}

QList<FaultLine> MergeFaultTimelines(const QList<QList<FaultLine>> &timelines)
{
    QList<FaultLine> lines;
    for (const QList<FaultLine> &timeline : timelines)
        lines += timeline;
    // The sort must be stable: events that appeared at the same moment keep the order of the
    // lists, and so that of the devices.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const FaultLine &a, const FaultLine &b) { return a.appearedUtcMs < b.appearedUtcMs; });
    return lines;
}
