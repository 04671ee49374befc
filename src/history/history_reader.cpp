/*
 * Opens a history store read-only and answers questions about it. The constructor decides once
 * whether the file can be used and leaves the outcome in m_open and m_error; the reading methods
 * check m_open first and fetch the connection again by its name. Series, rows and faults are all
 * shaped from what LoadRows gives, raw samples and minute rows in one sequence. Daily energy takes
 * the days already kept in the store and works out the others from rows.
 */
#include "history_reader.h"

#include "history_day_energy.h"
#include "history_rows.h"
#include "history_sample.h"
#include "history_schema.h"

#include <QCoreApplication>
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

} // namespace

HistoryReader::HistoryReader(const QString &filePath)
{
    // Qt keeps connections in one list for the whole process, and adding a name twice would
    // replace the earlier connection. The counter is atomic because readers may be made on several
    // threads at once.
    static std::atomic<int> serial{0};
    m_connectionName = QStringLiteral("qmv_history_reader_%1").arg(++serial);
    if (!QFileInfo(filePath).isFile()) {
        m_error = QCoreApplication::translate("HistoryReader", "there is no history file %1").arg(filePath);
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(filePath);
    // Options take effect only when set before open(). The timeout lets a query wait up to five
    // seconds for a lock instead of failing at once.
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
        // immutable=1 makes SQLite skip locking and change detection, which is why it is used only
        // when no log lies beside the file. It is read as a parameter only with the URI option
        // below, and the path is encoded so that a "?" or "#" in a folder name does not end it
        // early.
        db.setDatabaseName(QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded) + QLatin1String("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        // If this open fails as well, found keeps the first finding and the switch reports that
        // one.
        if (db.open())
            found = inspect(db, false);
    }
    // Only Ours opens the reader; the other states listed each leave a message for errorString().
    switch (found.state) {
    case FileState::Ours:
        m_open = true;
        break;
    case FileState::Empty:
        m_error = QCoreApplication::translate("HistoryReader", "the history file %1 holds nothing yet").arg(filePath);
        break;
    case FileState::Newer:
        m_error = QCoreApplication::translate("HistoryReader", "the history file %1 was written by a newer version of this program").arg(filePath);
        break;
    case FileState::Foreign:
        m_error = QCoreApplication::translate("HistoryReader", "%1 is not a history file of this program").arg(filePath);
        break;
    case FileState::Damaged:
    case FileState::Unreadable:
        m_error = QCoreApplication::translate("HistoryReader", "the history file %1 cannot be read: %2").arg(filePath, found.detail);
        break;
    }
    if (!m_open)
        db.close();
}

// The inner block matters: the QSqlDatabase handle must be gone before removeDatabase(), or Qt
// warns that the connection is still in use. For the same reason the methods keep their handles
// and queries local. After an early return from the constructor the name is unknown, and both
// steps do nothing.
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
        // Raw samples set the last time whenever there are any, but the first time only when there
        // are no minute rows. MIN and MAX over no rows are NULL, so a device without any rows
        // keeps 0 for both.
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
    // The list form gives one entry per key even for an unknown key or a store that is not open,
    // so first() always has something to take.
    const QList<HistorySeries> one = series(deviceId, QList<QAnyStringView>{key}, fromUtcMs, toUtcMs);
    return one.first();
}

QList<HistorySeries> HistoryReader::series(qint64 deviceId, const QList<QAnyStringView> &keys, qint64 fromUtcMs,
                                           qint64 toUtcMs) const
{
    QList<HistorySeries> all(keys.size());
    // Only the recorded quantities among those asked are read; the others
    // stay empty.
    std::vector<const LiveQuantity *> quantities;
    // place[q] is the position in keys of quantities[q]. For an unknown key followed by
    // pv_voltage, quantities has one entry and place holds 1, so the result lands second and the
    // first series stays empty.
    std::vector<qsizetype> place;
    const auto &recorded = RecordedQuantities();
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const LiveQuantity *quantity = FindLiveQuantity(keys[k].toString());
        if (quantity && std::find(recorded.begin(), recorded.end(), quantity) != recorded.end()) {
            quantities.push_back(quantity);
            place.push_back(k);
        }
    }
    if (!m_open || quantities.empty())
        return all;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // One query for all of them: the rows are read and unpacked once.
    const StoredRows points = LoadRows(db, deviceId, quantities, fromUtcMs, toUtcMs, true);
    for (std::size_t q = 0; q < quantities.size(); ++q) {
        HistorySeries &series = all[place[q]];
        series.utcMs.reserve(qsizetype(points.size()));
        series.values.reserve(qsizetype(points.size()));
        series.minimum.reserve(qsizetype(points.size()));
        series.maximum.reserve(qsizetype(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The gap point goes in before the later point, which keeps the times ascending: with
            // an interval of 10 s and points at 0 and 60 s, NaN stands at 10 s. All four lists get
            // an entry, since they are read by a common index.
            if (i > 0 && points.apart(i - 1, i)) {
                // A break in the line, an interval after the last point.
                series.utcMs.append(points.utcMs[i - 1] + points.intervalMs[i - 1]);
                series.values.append(kNaN);
                series.minimum.append(kNaN);
                series.maximum.append(kNaN);
            }
            series.utcMs.append(points.utcMs[i]);
            series.values.append(points.value(i, q));
            series.minimum.append(points.lowest(i, q));
            series.maximum.append(points.highest(i, q));
        }
    }
    return all;
}

QList<HistoryRow> HistoryReader::rows(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs) const
{
    QList<HistoryRow> rows;
    if (!m_open)
        return rows;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const StoredRows points = LoadRows(db, deviceId, RecordedQuantities(), fromUtcMs, toUtcMs, false);
    rows.reserve(qsizetype(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        HistoryRow row;
        row.utcMs = points.utcMs[i];
        row.intervalMs = points.intervalMs[i];
        row.minute = points.minute[i];
        if (points.answered[i]) {
            // values is one flat array, width numbers per row: with a width of 3, row 2 starts at
            // 6. An unanswered row skips this and keeps its values empty.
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
    // Minute rows are stored under their start but reported at their middle, so their bounds are
    // moved back by that half minute to count the same rows as rows(). Shifting the bounds rather
    // than the column leaves utc_ms usable for an index.
    q.prepare(QStringLiteral("SELECT (SELECT count(*) FROM samples WHERE device = :device AND utc_ms >= :from AND utc_ms < :to)"
                             " + (SELECT count(*) FROM minutes WHERE device = :device AND utc_ms >= :from - %1 AND utc_ms < :to - %1)")
                  .arg(kMinuteMiddleMs));
    q.bindValue(QStringLiteral(":device"), deviceId);
    q.bindValue(QStringLiteral(":from"), fromUtcMs);
    q.bindValue(QStringLiteral(":to"), toUtcMs);
    // A failed query counts as 0 rows, and the caller cannot tell it from an empty range.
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
    const StoredRows points = LoadRows(db, deviceId, codes, fromUtcMs, toUtcMs, true);
    // Each code has its own timeline over the same loaded rows, with at most one event open at a
    // time. Codes 0, 3, 3, 5, 0 at times t0 to t4 give code 3 from t1 to t3 and code 5 from t3 to
    // t4.
    for (std::size_t c = 0; c < codes.size(); ++c) {
        std::optional<HistoryFault> open;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A silent device leaves a code as it was.
            if (!points.answered[i])
                continue;
            // Within a minute row, a code that was there at all counts.
            const auto code = qint32(points.minute[i] ? points.highest(i, c) : points.value(i, c));
            // Closing comes before opening, so that a change straight from one code to another
            // ends the old event and starts the new one at the same row.
            if (open && open->code != code) {
                open->clearedUtcMs = points.utcMs[i];
                events.append(*open);
                open.reset();
            }
            if (!open && code != 0)
                open = HistoryFault{codes[c]->key, code, points.utcMs[i], std::nullopt};
        }
        // Still there at the last answered row: the event is kept without a cleared time.
        if (open)
            events.append(*open);
    }
    // Events were gathered code by code, so they need sorting by time. The stable sort keeps the
    // order of codes for those that appeared together.
    std::stable_sort(events.begin(), events.end(),
                     [](const HistoryFault &a, const HistoryFault &b) { return a.appearedUtcMs < b.appearedUtcMs; });
    return events;
}

QList<DeviceDayEnergy> HistoryReader::dailyEnergy(qint64 deviceId, QDate first, QDate last, const QTimeZone &zone) const
{
    // One midnight more than there are days: day d runs from midnights[d] to midnights[d + 1].
    // Fewer than two means that there is no day to report.
    const std::vector<qint64> midnights = LocalMidnights(first, last, zone);
    if (midnights.size() < 2)
        return {};
    // Without a store the days are still laid out, worked out from no rows at all.
    if (!m_open)
        return DayEnergyOf(StoredRows(2, false), first, midnights);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Days the writer keeps for this zone are read as kept; the rest (today,
    // days not yet worked out, another zone's) from the rows, a run of
    // days at a time.
    const std::vector<std::optional<DeviceDayEnergy>> kept =
        DayEnergyTable(db).find(deviceId, first, midnights, DayEnergyZoneKey(zone));
    QList<DeviceDayEnergy> days;
    days.reserve(qsizetype(kept.size()));
    for (std::size_t d = 0; d < kept.size();) {
        if (kept[d]) {
            days.append(*kept[d++]);
            continue;
        }
        // Neighbouring days that are not kept are joined into one run, so that their rows are
        // loaded together rather than day by day.
        std::size_t end = d + 1;
        while (end < kept.size() && !kept[end])
            ++end;
        // The extra midnight closes the last day of the run. If days 2 and 3 are not kept, d is 2
        // and end is 4, and the three midnights from index 2 bound those two days.
        days.append(DayEnergyFromRows(db, deviceId, first.addDays(qint64(d)),
                                      std::span<const qint64>(midnights).subspan(d, end - d + 1)));
        d = end;
    }
    return days;
}
