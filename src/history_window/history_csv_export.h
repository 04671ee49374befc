// The History window's CSV export: the library's files of several devices
// put together into one, for a spreadsheet. Every row begins with its
// device's name, so the rows of the devices follow each other under one
// header line. Devices without samples in the range are left out and
// named; the file is there whole or not at all.
#pragma once

#include "history_csv.h"

#include <QList>
#include <QStringList>

struct HistoryCsvExport
{
    QString filePath;
    QList<HistoryDevice> devices;
    // Local days, both included.
    QDate first;
    QDate last;
    QTimeZone zone = QTimeZone::systemTimeZone();
    // One row per day (energy) rather than one per stored row.
    bool daily = false;
};

struct HistoryCsvExportResult
{
    bool ok = false;
    // Why no file was written.
    QString error;
    // Data rows written, of all devices.
    qsizetype rows = 0;
    // The names of the devices in the file, and of those left out.
    QStringList written;
    QStringList withoutSamples;
};

// An error, and no file, when no device has samples in the range.
HistoryCsvExportResult ExportHistoryCsv(const HistoryReader &reader, const HistoryCsvExport &request);
