#include "history_reader.h"

#include "history_sample.h"
#include "history_schema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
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

// Stored rows as read, raw and minute rows in one time order, with the
// quantities asked for in their units: `width` values a row, one after the
// other, so that a month of samples is a few flat arrays.
struct StoredRows
{
    explicit StoredRows(std::size_t quantities, bool withExtremes)
        : width(quantities)
        , extremes(withExtremes)
    {
    }

    std::size_t width;
    bool extremes;
    std::vector<qint64> utcMs;
    // For a minute row at least a minute, whatever its samples' spacing.
    std::vector<int> intervalMs;
    std::vector<bool> minute;
    std::vector<bool> answered;
    std::vector<double> values;
    // Only with extremes: a minute's lowest and highest, a sample's value.
    std::vector<double> minimum;
    std::vector<double> maximum;

    std::size_t size() const { return utcMs.size(); }
    double value(std::size_t row, std::size_t quantity) const { return values[row * width + quantity]; }
    double lowest(std::size_t row, std::size_t quantity) const { return minimum[row * width + quantity]; }
    double highest(std::size_t row, std::size_t quantity) const { return maximum[row * width + quantity]; }
    // The two rows are too far apart for a line between them.
    bool apart(std::size_t a, std::size_t b) const
    {
        return utcMs[b] - utcMs[a] > 3 * qint64(std::max(intervalMs[a], intervalMs[b]));
    }

    void appendRow(qint64 t, int interval, bool isMinute, bool hasAnswer)
    {
        utcMs.push_back(t);
        intervalMs.push_back(interval);
        minute.push_back(isMinute);
        answered.push_back(hasAnswer);
    }
    void appendFrom(const StoredRows &other, std::size_t row)
    {
        appendRow(other.utcMs[row], other.intervalMs[row], other.minute[row], other.answered[row]);
        const auto first = std::ptrdiff_t(row * width);
        const auto last = first + std::ptrdiff_t(width);
        values.insert(values.end(), other.values.begin() + first, other.values.begin() + last);
        if (extremes) {
            minimum.insert(minimum.end(), other.minimum.begin() + first, other.minimum.begin() + last);
            maximum.insert(maximum.end(), other.maximum.begin() + first, other.maximum.begin() + last);
        }
    }
    void reserve(std::size_t rows)
    {
        utcMs.reserve(rows);
        intervalMs.reserve(rows);
        values.reserve(rows * width);
        if (extremes) {
            minimum.reserve(rows * width);
            maximum.reserve(rows * width);
        }
    }
};

// What a stored number is divided by to give the quantity's units.
std::vector<double> divisorsOf(const std::vector<const LiveQuantity *> &quantities)
{
    std::vector<double> divisors;
    for (const LiveQuantity *q : quantities)
        divisors.push_back(std::pow(10.0, q->decimals));
    return divisors;
}

double inUnits(const QVariant &stored, double divisor)
{
    return stored.isNull() ? kNaN : stored.toDouble() / divisor;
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
StoredRows loadRows(QSqlDatabase &db, qint64 deviceId, const std::vector<const LiveQuantity *> &quantities,
                    qint64 fromUtcMs, qint64 toUtcMs, bool withExtremes)
{
    const QSet<QString> sampleColumns = columnsOf(db, QStringLiteral("samples"));
    const QSet<QString> minuteColumns = columnsOf(db, QStringLiteral("minutes"));
    const std::vector<double> divisors = divisorsOf(quantities);
    QStringList raw{QStringLiteral("utc_ms"), QStringLiteral("interval_ms")};
    QStringList folded{QStringLiteral("utc_ms"), QStringLiteral("interval_ms"), QStringLiteral("answered")};
    for (const LiveQuantity *q : quantities) {
        raw << columnOrNull(sampleColumns, sampleColumn(*q));
        folded << columnOrNull(minuteColumns, minuteSumColumn(*q));
        if (withExtremes)
            folded << columnOrNull(minuteColumns, minuteMinimumColumn(*q))
                   << columnOrNull(minuteColumns, minuteMaximumColumn(*q));
    }

    StoredRows minutes(quantities.size(), withExtremes);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM minutes WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(folded.join(QLatin1String(", "))));
    q.addBindValue(deviceId);
    q.addBindValue(fromUtcMs - kMinuteMiddleMs);
    q.addBindValue(toUtcMs - kMinuteMiddleMs);
    if (q.exec()) {
        while (q.next()) {
            const qint64 answered = q.value(2).toLongLong();
            minutes.appendRow(q.value(0).toLongLong() + kMinuteMiddleMs, std::max(int(kMinuteMs), q.value(1).toInt()), true,
                              answered > 0);
            int column = 3;
            for (std::size_t i = 0; i < quantities.size(); ++i) {
                const QVariant sum = q.value(column++);
                minutes.values.push_back(answered > 0 ? inUnits(sum, divisors[i]) / double(answered) : kNaN);
                if (withExtremes) {
                    minutes.minimum.push_back(answered > 0 ? inUnits(q.value(column), divisors[i]) : kNaN);
                    minutes.maximum.push_back(answered > 0 ? inUnits(q.value(column + 1), divisors[i]) : kNaN);
                    column += 2;
                }
            }
        }
    }

    StoredRows samples(quantities.size(), withExtremes);
    q.prepare(QStringLiteral("SELECT %1 FROM samples WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(raw.join(QLatin1String(", "))));
    q.addBindValue(deviceId);
    q.addBindValue(fromUtcMs);
    q.addBindValue(toUtcMs);
    if (q.exec()) {
        while (q.next()) {
            bool answered = false;
            for (std::size_t i = 0; i < quantities.size(); ++i) {
                samples.values.push_back(inUnits(q.value(int(i) + 2), divisors[i]));
                answered = answered || !std::isnan(samples.values.back());
            }
            // A gap's columns are all NULL, whichever are asked for.
            samples.appendRow(q.value(0).toLongLong(), q.value(1).toInt(), false, answered);
        }
        if (withExtremes) {
            samples.minimum = samples.values;
            samples.maximum = samples.values;
        }
    }

    // Minute rows are older than raw ones but for a sample stored late.
    if (minutes.size() == 0 || (samples.size() > 0 && minutes.utcMs.back() <= samples.utcMs.front())) {
        if (samples.size() == 0)
            return minutes;
        if (minutes.size() == 0)
            return samples;
    }
    StoredRows merged(quantities.size(), withExtremes);
    merged.reserve(minutes.size() + samples.size());
    std::size_t m = 0;
    std::size_t s = 0;
    while (m < minutes.size() || s < samples.size()) {
        if (s == samples.size() || (m < minutes.size() && minutes.utcMs[m] <= samples.utcMs[s]))
            merged.appendFrom(minutes, m++);
        else
            merged.appendFrom(samples, s++);
    }
    return merged;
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
    Inspection found = inspect(db, false);
    if (found.state == FileState::Unreadable && found.code == kSqliteReadOnly
        && !QFileInfo::exists(filePath + QLatin1String("-wal"))) {
        // A store in a folder this user may not write, and no writer at it
        // (a writer keeps its log beside it): SQLite cannot make the
        // shared-memory file a reader of a WAL file needs, so the file is
        // read as one that nothing changes meanwhile.
        db.close();
        db.setDatabaseName(QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded) + QLatin1String("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open())
            found = inspect(db, false);
    }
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
    const StoredRows points = loadRows(db, deviceId, {quantity}, fromUtcMs, toUtcMs, true);
    series.utcMs.reserve(qsizetype(points.size()));
    series.values.reserve(qsizetype(points.size()));
    series.minimum.reserve(qsizetype(points.size()));
    series.maximum.reserve(qsizetype(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && points.apart(i - 1, i)) {
            // A break in the line, an interval after the last point.
            series.utcMs.append(points.utcMs[i - 1] + points.intervalMs[i - 1]);
            series.values.append(kNaN);
            series.minimum.append(kNaN);
            series.maximum.append(kNaN);
        }
        series.utcMs.append(points.utcMs[i]);
        series.values.append(points.value(i, 0));
        series.minimum.append(points.lowest(i, 0));
        series.maximum.append(points.highest(i, 0));
    }
    return series;
}

QList<HistoryRow> HistoryReader::rows(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const
{
    QList<HistoryRow> rows;
    if (!m_open)
        return rows;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const StoredRows points = loadRows(db, deviceId, RecordedQuantities(), fromUtcMs, toUtcMs, false);
    rows.reserve(qsizetype(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        HistoryRow row;
        row.utcMs = points.utcMs[i];
        row.intervalMs = points.intervalMs[i];
        row.minute = points.minute[i];
        if (points.answered[i]) {
            const auto first = points.values.begin() + std::ptrdiff_t(i * points.width);
            row.values.assign(first, first + std::ptrdiff_t(points.width));
        }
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
    const StoredRows points = loadRows(db, deviceId, codes, fromUtcMs, toUtcMs, true);
    for (std::size_t c = 0; c < codes.size(); ++c) {
        std::optional<HistoryFault> open;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A silent device leaves a code as it was.
            if (!points.answered[i])
                continue;
            // Within a minute row, a code that was there at all counts.
            const auto code = qint32(points.minute[i] ? points.highest(i, c) : points.value(i, c));
            if (open && open->code != code) {
                open->clearedUtcMs = points.utcMs[i];
                events.append(*open);
                open.reset();
            }
            if (!open && code != 0)
                open = HistoryFault{codes[c]->key, code, points.utcMs[i], std::nullopt};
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
        const StoredRows points =
            loadRows(db, deviceId,
                     {&LiveQuantities()[DerivedQuantity::SolarPower], &LiveQuantities()[DerivedQuantity::OutputPower]},
                     from, to, false);
        solar.reserve(points.size());
        output.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            solar.push_back({points.utcMs[i], points.value(i, 0), points.intervalMs[i]});
            output.push_back({points.utcMs[i], points.value(i, 1), points.intervalMs[i]});
        }
    }
    // Both come from the same samples: the same gaps, the same days whole.
    const std::vector<qint64> midnights = LocalMidnights(first, last, zone);
    const QList<DayEnergy> solarDays = DailyEnergy(solar, first, midnights);
    const QList<DayEnergy> outputDays = DailyEnergy(output, first, midnights);
    days.reserve(solarDays.size());
    for (qsizetype d = 0; d < solarDays.size(); ++d)
        days.append({solarDays[d].date, solarDays[d].kWh, outputDays[d].kWh, solarDays[d].complete && outputDays[d].complete});
    return days;
}
