// Reading the history store: the devices in it, one quantity over time,
// fault events and daily energy.
//
// Each reader has its own read-only connection, made on the thread that
// makes the reader and used there only; readers never wait for the
// writer (the store is in WAL mode). Within the raw days a series holds
// the samples; beyond them, one point per minute at the middle of the
// minute: its average, with its lowest and highest value.
//
//   HistoryReader reader(QDir::current().filePath(kHistoryFileName));
//   for (const HistoryDevice &d : reader.devices()) ...
//   HistorySeries pv = reader.series(d.id, u"pv_voltage", from, to);
#pragma once

#include "energy.h"

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct HistoryDevice
{
    qint64 id = 0;
    qint16 station = 0;
    QString name;
    // The first and last time it has in the store; 0 for none.
    qint64 firstUtcMs = 0;
    qint64 lastUtcMs = 0;
};

// Points in time order; a value is in the quantity's units (the live
// table's value()). NaN where the device did not answer, and NaN points
// put in where two stored points are more than three intervals apart, so
// that a plot breaks its line there.
struct HistorySeries
{
    QList<qint64> utcMs;
    QList<double> values;
    // A minute's lowest and highest value; a raw sample's own value. Minute
    // rows keep no lowest or highest status word and no lowest code: NaN
    // there.
    QList<double> minimum;
    QList<double> maximum;
};

// One stored row of a device with every recorded quantity
// (RecordedQuantities() order); a minute row holds the minute's averages.
struct HistoryRow
{
    qint64 utcMs = 0;
    int intervalMs = 0;
    bool minute = false;
    // Empty when the device did not answer.
    std::vector<double> values;
};

// A fault or warning code that was not zero from appeared to cleared.
struct HistoryFault
{
    // inverter_fault_code, inverter_warning_code, mppt_fault_code or
    // mppt_warning_code.
    QLatin1StringView key;
    qint32 code = 0;
    // The first time it was seen in the range asked.
    qint64 appearedUtcMs = 0;
    // Nothing while it was still there at the end of the range.
    std::optional<qint64> clearedUtcMs;
};

class HistoryReader
{
public:
    explicit HistoryReader(const QString &filePath);
    ~HistoryReader();
    HistoryReader(const HistoryReader &) = delete;
    HistoryReader &operator=(const HistoryReader &) = delete;

    // False when the file is missing or not a store this program can read;
    // errorString() says why.
    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }

    QList<HistoryDevice> devices() const;
    // Times from fromUtcMs (inclusive) to toUtcMs (exclusive). Nothing for
    // a key that is not recorded.
    HistorySeries series(qint64 deviceId, QAnyStringView key, qint64 fromUtcMs, qint64 toUtcMs) const;
    // Several quantities of one device in one read, in the order asked; an
    // unknown or unrecorded key gives an empty series.
    QList<HistorySeries> series(qint64 deviceId, const QList<QAnyStringView> &keys, qint64 fromUtcMs,
                                qint64 toUtcMs) const;
    QList<HistoryRow> rows(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const;
    // How many rows rows() would give.
    qsizetype rowCount(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const;
    // Events in time of appearance, the four codes mixed.
    QList<HistoryFault> faults(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const;
    // One entry per local day from first to last. The days the writer keeps
    // for this zone are read as kept (worked out once, from raw samples
    // while the day had them); the rest from the rows.
    QList<DeviceDayEnergy> dailyEnergy(qint64 deviceId, QDate first, QDate last, const QTimeZone &zone) const;

private:
    QString m_connectionName;
    bool m_open = false;
    QString m_error;
};
