// One device's live registers at one moment, as the recorder hands them to
// the history store, and which live quantities the history keeps.
#pragma once

#include "device_model.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

struct HistorySample
{
    // When the registers were taken, milliseconds since 1970 UTC.
    qint64 utcMs = 0;
    qint16 station = 0;
    QString deviceName;
    // The recorder's spacing of samples when this one was taken; a reader
    // bridges two samples only when they are at most three intervals apart.
    int intervalMs = 0;
    // Nothing when the device did not answer in this interval: a gap, kept
    // as a gap and never as zeros.
    std::optional<LiveRegisters> registers;
};

// The quantities a sample keeps, in column order: every live quantity but
// the reserved registers, which carry nothing.
const std::vector<const LiveQuantity *> &RecordedQuantities();
