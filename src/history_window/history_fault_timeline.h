// The History window's fault timeline, without widgets: every fault and
// warning of the devices asked for within a stretch of time, named as the
// device names them, the earliest first.
#pragma once

#include "history_reader.h"
#include "local_day.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct FaultLine
{
    QString device;
    // The device's colour in the charts.
    QColor colour;
    // "Inverter fault", "Inverter warning", "MPPT fault", "MPPT warning".
    QString source;
    qint32 code = 0;
    // FaultCodeText's name of the code.
    QString text;
    qint64 appearedUtcMs = 0;
    // Nothing while the code was still there at the end of the stretch.
    std::optional<qint64> clearedUtcMs;
    // Not cleared, and the stretch reaches the device's latest record: the
    // code is there now, as far as the history knows.
    bool stillPresent = false;
};

// The source's words for a code register's key.
QString FaultSourceText(QLatin1StringView key);

// Events that were present at some moment of `range`. One that began before
// the range is looked for up to lookBackMs earlier, so that it shows when it
// really appeared rather than when the range began.
QList<FaultLine> FaultTimeline(const HistoryReader &reader, const QList<HistoryDevice> &devices,
                               const QList<HistoryDevice> &all, UtcSpan range, qint64 lookBackMs);

// Where a fault's bar runs on a time axis across `range`: from when it
// appeared to when it cleared, cut to the range, and to the range's end
// while it was still there.
UtcSpan FaultBarSpan(const FaultLine &line, UtcSpan range);

// The timelines of devices read apart, as FaultTimeline gives them read
// together: in the order of the lists, then the earliest first.
QList<FaultLine> MergeFaultTimelines(const QList<QList<FaultLine>> &timelines);
