// The history as CSV files (RFC 4180: CRLF line ends, a field with a comma,
// quote, CR or LF in quotes, quotes doubled), for a spreadsheet.
//
// Every row begins with the device's name, so that files of several
// devices can be put together. Samples: one row per stored row, the time in
// ISO 8601 local time with its UTC offset ("2026-03-29T03:00:10+02:00"),
// the interval in seconds, the kind ("sample", or beyond the raw days
// "minute": the minute's averages), then every recorded quantity with its
// unit in the header ("pv_voltage (V)"); empty fields where the device did
// not answer. Daily: one row per local day: date, solar kWh, output kWh,
// and "yes" when the day was recorded without a gap.
//
// Numbers always with '.', whatever the locale. The file is written
// through QSaveFile: it is there whole or not at all.
#pragma once

#include "history_reader.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

struct HistoryCsvRequest
{
    QString filePath;
    qint64 deviceId = 0;
    // Local days, both included.
    QDate first;
    QDate last;
    QTimeZone zone = QTimeZone::systemTimeZone();
    bool daily = false;
};

struct HistoryCsvResult
{
    bool ok = false;
    // Why no file was written.
    QString error;
    // Data rows written.
    qsizetype rows = 0;
};

// A range without samples is an error, and no file is written.
HistoryCsvResult WriteHistoryCsv(const HistoryReader &reader, const HistoryCsvRequest &request);

// The device of this name, or an error that lists the names there are.
struct HistoryDeviceLookup
{
    std::optional<HistoryDevice> device;
    QString error;
};
HistoryDeviceLookup FindHistoryDevice(const HistoryReader &reader, const QString &name);
