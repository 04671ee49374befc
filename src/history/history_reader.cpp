#include "history_reader.h"

#include "history_sample.h"
#include "history_schema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

using namespace HistorySchema;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kMinuteMs = 60'000;
// A minute row stands for its whole minute: it is placed at the middle.
constexpr qint64 kMinuteMiddleMs = kMinuteMs / 2;
// Before the first midnight and after the last one, far enough for the
// sample on the other side at the longest interval (300 s) to be found.
constexpr qint64 kEnergyMarginMs = 3'600'000;

// One stored row as read: its time, spacing and the quantities asked for,
// in their units.
struct StoredPoint
{
    qint64 utcMs = 0;
    // For a minute row at least a minute, whatever its samples' spacing.
    int intervalMs = 0;
    bool minute = false;
    bool answered = false;
    std::vector<double> values;
    std::vector<double> minimum;
    std::vector<double> maximum;
};

double inUnits(const QVariant &stored, const LiveQuantity &q)
{
    if (stored.isNull())
        return kNaN;
    return stored.toDouble() / std::pow(10.0, q.decimals);
}

// The two neighbours are too far apart for a line between them.
bool apart(const StoredPoint &a, const StoredPoint &b)
{
    return b.utcMs - a.utcMs > 3 * qint64(std::max(a.intervalMs, b.intervalMs));
}

// The columns a file has: one of an older version, without the columns of
// a quantity added later, reads with them as gaps.
QSet<QString> columnsOf(QSqlDatabase &db, const QString &table)
{
    QSet<QString> columns;
    const QSqlRecord record = db.record(table);
    for (int i = 0; i < record.count(); ++i)
        columns.insert(record.fieldName(i));
    return columns;
}

QString columnOrNull(const QSet<QString> &columns, const QString &name)
{
    return columns.contains(name) ? name : QStringLiteral("NULL");
}

// The rows of one device in [from, to), raw and minute rows merged in time
// order; with extremes, a minute's lowest and highest too.
std::vector<StoredPoint> loadPoints(QSqlDatabase &db, qint64 deviceId, const std::vector<const LiveQuantity *> &quantities,
                                    qint64 fromUtcMs, qint64 toUtcMs, bool withExtremes)
{
    const QSet<QString> sampleColumns = columnsOf(db, QStringLiteral("samples"));
    const QSet<QString> minuteColumns = columnsOf(db, QStringLiteral("minutes"));
    QStringList raw{QStringLiteral("utc_ms"), QStringLiteral("interval_ms")};
    QStringList folded{QStringLiteral("utc_ms"), QStringLiteral("interval_ms"), QStringLiteral("answered")};
    for (const LiveQuantity *q : quantities) {
        raw << columnOrNull(sampleColumns, sampleColumn(*q));
        folded << columnOrNull(minuteColumns, minuteSumColumn(*q));
        if (withExtremes)
            folded << columnOrNull(minuteColumns, minuteMinimumColumn(*q))
                   << columnOrNull(minuteColumns, minuteMaximumColumn(*q));
    }

    std::vector<StoredPoint> minutes;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM minutes WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(folded.join(QLatin1String(", "))));
    q.addBindValue(deviceId);
    q.addBindValue(fromUtcMs - kMinuteMiddleMs);
    q.addBindValue(toUtcMs - kMinuteMiddleMs);
    if (q.exec()) {
        while (q.next()) {
            StoredPoint p;
            p.utcMs = q.value(0).toLongLong() + kMinuteMiddleMs;
            p.intervalMs = std::max(int(kMinuteMs), q.value(1).toInt());
            p.minute = true;
            const qint64 answered = q.value(2).toLongLong();
            p.answered = answered > 0;
            int column = 3;
            for (const LiveQuantity *quantity : quantities) {
                const QVariant sum = q.value(column++);
                p.values.push_back(p.answered ? inUnits(sum, *quantity) / double(answered) : kNaN);
                if (withExtremes) {
                    p.minimum.push_back(p.answered ? inUnits(q.value(column), *quantity) : kNaN);
                    p.maximum.push_back(p.answered ? inUnits(q.value(column + 1), *quantity) : kNaN);
                    column += 2;
                }
            }
            minutes.push_back(std::move(p));
        }
    }

    std::vector<StoredPoint> points;
    q.prepare(QStringLiteral("SELECT %1 FROM samples WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(raw.join(QLatin1String(", "))));
    q.addBindValue(deviceId);
    q.addBindValue(fromUtcMs);
    q.addBindValue(toUtcMs);
    auto nextMinute = minutes.begin();
    const auto takeMinutesBefore = [&](qint64 utcMs) {
        for (; nextMinute != minutes.end() && nextMinute->utcMs <= utcMs; ++nextMinute)
            points.push_back(std::move(*nextMinute));
    };
    if (q.exec()) {
        while (q.next()) {
            StoredPoint p;
            p.utcMs = q.value(0).toLongLong();
            p.intervalMs = q.value(1).toInt();
            int column = 2;
            for (const LiveQuantity *quantity : quantities) {
                p.values.push_back(inUnits(q.value(column++), *quantity));
                if (!std::isnan(p.values.back()))
                    p.answered = true;
            }
            // A gap's columns are all NULL, whichever are asked for.
            if (withExtremes) {
                p.minimum = p.values;
                p.maximum = p.values;
            }
            takeMinutesBefore(p.utcMs);
            points.push_back(std::move(p));
        }
    }
    takeMinutesBefore(std::numeric_limits<qint64>::max());
    return points;
}

} // namespace

HistoryReader::HistoryReader(const QString &filePath)
{
    static std::atomic<int> serial{0};
    m_connectionName = QStringLiteral("qmv_history_reader_%1").arg(++serial);
    if (!QFileInfo(filePath).isFile()) {
        m_error = QStringLiteral("there is no history file %1").arg(filePath);
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    const Inspection found = inspect(db, false);
    switch (found.state) {
    case FileState::Ours:
        m_open = true;
        break;
    case FileState::Empty:
        m_error = QStringLiteral("the history file %1 holds nothing yet").arg(filePath);
        break;
    case FileState::Newer:
        m_error = QStringLiteral("the history file %1 was written by a newer version of this program").arg(filePath);
        break;
    case FileState::Foreign:
        m_error = QStringLiteral("%1 is not a history file of this program").arg(filePath);
        break;
    case FileState::Damaged:
    case FileState::Unreadable:
        m_error = QStringLiteral("the history file %1 cannot be read: %2").arg(filePath, found.detail);
        break;
    }
    if (!m_open)
        db.close();
}

HistoryReader::~HistoryReader()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QList<HistoryDevice> HistoryReader::devices() const
{
    QList<HistoryDevice> list;
    if (!m_open)
        return list;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT id, station, name,"
            " (SELECT MIN(utc_ms) FROM minutes WHERE device = d.id), (SELECT MAX(utc_ms) FROM minutes WHERE device = d.id),"
            " (SELECT MIN(utc_ms) FROM samples WHERE device = d.id), (SELECT MAX(utc_ms) FROM samples WHERE device = d.id)"
            " FROM devices AS d ORDER BY name, station")))
        return list;
    while (q.next()) {
        HistoryDevice d;
        d.id = q.value(0).toLongLong();
        d.station = qint16(q.value(1).toInt());
        d.name = q.value(2).toString();
        // Minute rows are older than raw ones, and stand at their middle.
        if (!q.value(3).isNull()) {
            d.firstUtcMs = q.value(3).toLongLong() + kMinuteMiddleMs;
            d.lastUtcMs = q.value(4).toLongLong() + kMinuteMiddleMs;
        }
        if (!q.value(5).isNull()) {
            if (q.value(3).isNull())
                d.firstUtcMs = q.value(5).toLongLong();
            d.lastUtcMs = q.value(6).toLongLong();
        }
        list.append(d);
    }
    return list;
}

HistorySeries HistoryReader::series(qint64 deviceId, QAnyStringView key, qint64 fromUtcMs, qint64 toUtcMs) const
{
    HistorySeries series;
    const LiveQuantity *quantity = FindLiveQuantity(key.toString());
    const auto &recorded = RecordedQuantities();
    if (!m_open || !quantity || std::find(recorded.begin(), recorded.end(), quantity) == recorded.end())
        return series;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const std::vector<StoredPoint> points = loadPoints(db, deviceId, {quantity}, fromUtcMs, toUtcMs, true);
    series.utcMs.reserve(qsizetype(points.size()));
    series.values.reserve(qsizetype(points.size()));
    series.minimum.reserve(qsizetype(points.size()));
    series.maximum.reserve(qsizetype(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const StoredPoint &p = points[i];
        if (i > 0 && apart(points[i - 1], p)) {
            // A break in the line, an interval after the last point.
            series.utcMs.append(points[i - 1].utcMs + points[i - 1].intervalMs);
            series.values.append(kNaN);
            series.minimum.append(kNaN);
            series.maximum.append(kNaN);
        }
        series.utcMs.append(p.utcMs);
        series.values.append(p.values.front());
        series.minimum.append(p.minimum.front());
        series.maximum.append(p.maximum.front());
    }
    return series;
}

QList<HistoryRow> HistoryReader::rows(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const
{
    QList<HistoryRow> rows;
    if (!m_open)
        return rows;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    std::vector<StoredPoint> points = loadPoints(db, deviceId, RecordedQuantities(), fromUtcMs, toUtcMs, false);
    rows.reserve(qsizetype(points.size()));
    for (StoredPoint &p : points) {
        HistoryRow row;
        row.utcMs = p.utcMs;
        row.intervalMs = p.intervalMs;
        row.minute = p.minute;
        if (p.answered)
            row.values = std::move(p.values);
        rows.append(std::move(row));
    }
    return rows;
}

qsizetype HistoryReader::rowCount(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const
{
    if (!m_open)
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT (SELECT count(*) FROM samples WHERE device = :device AND utc_ms >= :from AND utc_ms < :to)"
                             " + (SELECT count(*) FROM minutes WHERE device = :device AND utc_ms >= :from - %1 AND utc_ms < :to - %1)")
                  .arg(kMinuteMiddleMs));
    q.bindValue(QStringLiteral(":device"), deviceId);
    q.bindValue(QStringLiteral(":from"), fromUtcMs);
    q.bindValue(QStringLiteral(":to"), toUtcMs);
    if (!q.exec() || !q.next())
        return 0;
    return qsizetype(q.value(0).toLongLong());
}

QList<HistoryFault> HistoryReader::faults(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const
{
    QList<HistoryFault> events;
    if (!m_open)
        return events;
    const std::vector<const LiveQuantity *> codes{
        &LiveQuantities()[LiveSlot::InverterFault], &LiveQuantities()[LiveSlot::InverterWarning],
        &LiveQuantities()[LiveSlot::MpptFault], &LiveQuantities()[LiveSlot::MpptWarning]};
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const std::vector<StoredPoint> points = loadPoints(db, deviceId, codes, fromUtcMs, toUtcMs, true);
    for (std::size_t c = 0; c < codes.size(); ++c) {
        std::optional<HistoryFault> open;
        for (const StoredPoint &p : points) {
            // A silent device leaves a code as it was.
            if (!p.answered)
                continue;
            // Within a minute row, a code that was there at all counts.
            const auto code = qint32(p.minute ? p.maximum[c] : p.values[c]);
            if (open && open->code != code) {
                open->clearedUtcMs = p.utcMs;
                events.append(*open);
                open.reset();
            }
            if (!open && code != 0)
                open = HistoryFault{codes[c]->key, code, p.utcMs, std::nullopt};
        }
        if (open)
            events.append(*open);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const HistoryFault &a, const HistoryFault &b) { return a.appearedUtcMs < b.appearedUtcMs; });
    return events;
}

QList<DeviceDayEnergy> HistoryReader::dailyEnergy(qint64 deviceId, QDate first, QDate last, const QTimeZone &zone) const
{
    QList<DeviceDayEnergy> days;
    if (!first.isValid() || !last.isValid() || last < first)
        return days;
    const qint64 from = QDateTime(first, QTime(0, 0), zone).toMSecsSinceEpoch() - kEnergyMarginMs;
    const qint64 to = QDateTime(last.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch() + kEnergyMarginMs;
    std::vector<PowerPoint> solar;
    std::vector<PowerPoint> output;
    if (m_open) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        const std::vector<StoredPoint> points =
            loadPoints(db, deviceId,
                       {&LiveQuantities()[DerivedQuantity::SolarPower], &LiveQuantities()[DerivedQuantity::OutputPower]},
                       from, to, false);
        solar.reserve(points.size());
        output.reserve(points.size());
        for (const StoredPoint &p : points) {
            solar.push_back({p.utcMs, p.values[0], p.intervalMs});
            output.push_back({p.utcMs, p.values[1], p.intervalMs});
        }
    }
    // Both come from the same samples: the same gaps, the same days whole.
    const QList<DayEnergy> solarDays = DailyEnergy(solar, first, last, zone);
    const QList<DayEnergy> outputDays = DailyEnergy(output, first, last, zone);
    days.reserve(solarDays.size());
    for (qsizetype d = 0; d < solarDays.size(); ++d)
        days.append({solarDays[d].date, solarDays[d].kWh, outputDays[d].kWh, solarDays[d].complete && outputDays[d].complete});
    return days;
}
