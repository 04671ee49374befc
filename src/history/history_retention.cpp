#include "history_retention.h"

#include "history_day_energy.h"
#include "history_minute.h"
#include "history_schema.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;
// The most one step takes on: six hours of raw samples (10 800 at the
// shortest interval) or a week of minute rows (10 080).
constexpr qint64 kRawStepMs = 6 * 60 * kMinuteMs;
constexpr qint64 kMinuteStepMs = 7 * kDayMs;

qint64 minuteStart(qint64 utcMs)
{
    return utcMs - ((utcMs % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

// What a minute of raw samples leaves: the minute's start, the longest
// interval of its samples, how many answered, and each quantity's values.
struct Minute
{
    qint64 startMs = 0;
    int intervalMs = 0;
    qint64 answered = 0;
    std::vector<MinuteValue> values;
};

// Two parts of the same minute (a sample stored late, after its minute was
// folded): the counts and sums added, the lower lowest and the higher
// highest kept.
void mergeInto(Minute &into, const Minute &part)
{
    into.intervalMs = std::max(into.intervalMs, part.intervalMs);
    if (part.answered > 0) {
        if (into.answered == 0) {
            into.values = part.values;
        } else {
            // Both have every value; were one to end sooner, the values it
            // lacks are not summed with the other's alone.
            into.values.resize(std::min(into.values.size(), part.values.size()));
            for (std::size_t i = 0; i < into.values.size(); ++i)
                into.values[i].merge(part.values[i]);
        }
    }
    into.answered += part.answered;
}

// Minute rows from the raw samples of one device in [from, to), merged
// into any row a minute already has.
bool fold(QSqlDatabase &db, qint64 device, qint64 from, qint64 to, QSqlError *error)
{
    using namespace HistorySchema;
    const auto fail = [&](const QSqlQuery &q) {
        *error = q.lastError();
        return false;
    };
    // The samples' columns in the minute rows' order.
    QStringList columns{QStringLiteral("utc_ms"), QStringLiteral("interval_ms")};
    for (const MinuteField &field : MinuteLayout())
        columns << QString(field.key);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM samples WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(columns.join(QLatin1String(", "))));
    q.addBindValue(device);
    q.addBindValue(from);
    q.addBindValue(to);
    if (!q.exec())
        return fail(q);
    std::vector<Minute> minutes;
    const int fields = int(MinuteLayout().size());
    while (q.next()) {
        const qint64 start = minuteStart(q.value(0).toLongLong());
        if (minutes.empty() || minutes.back().startMs != start)
            minutes.push_back({start, 0, 0, std::vector<MinuteValue>(std::size_t(fields))});
        Minute &m = minutes.back();
        m.intervalMs = std::max(m.intervalMs, q.value(1).toInt());
        // A sample the device did not answer has no values at all.
        if (q.value(2).isNull())
            continue;
        ++m.answered;
        for (int i = 0; i < fields; ++i) {
            const QVariant v = q.value(i + 2);
            if (!v.isNull())
                m.values[std::size_t(i)].add(v.toLongLong());
        }
    }
    if (q.lastError().type() != QSqlError::NoError)
        return fail(q);
    if (minutes.empty())
        return true;
    for (Minute &m : minutes) {
        // Values start at the first sample; a value no answered sample had
        // (which the writer never leaves) ends the row there.
        const auto none = std::find_if(m.values.begin(), m.values.end(), [](const MinuteValue &v) { return !v.lowest; });
        m.values.erase(none, m.values.end());
    }

    q.prepare(QStringLiteral("SELECT utc_ms, interval_ms, answered, quantities FROM minutes"
                             " WHERE device = ? AND utc_ms >= ? AND utc_ms < ?"));
    q.addBindValue(device);
    q.addBindValue(minutes.front().startMs);
    q.addBindValue(minutes.back().startMs + kMinuteMs);
    if (!q.exec())
        return fail(q);
    while (q.next()) {
        const qint64 start = q.value(0).toLongLong();
        const auto found = std::lower_bound(minutes.begin(), minutes.end(), start,
                                            [](const Minute &m, qint64 t) { return m.startMs < t; });
        if (found == minutes.end() || found->startMs != start)
            continue;
        const qint64 answered = q.value(2).toLongLong();
        Minute stored{start, q.value(1).toInt(), answered, UnpackMinute(q.value(3).toByteArray(), answered)};
        mergeInto(stored, *found);
        *found = std::move(stored);
    }
    if (q.lastError().type() != QSqlError::NoError)
        return fail(q);

    q.prepare(QStringLiteral("INSERT OR REPLACE INTO minutes (device, utc_ms, interval_ms, answered, quantities)"
                             " VALUES (?, ?, ?, ?, ?)"));
    for (const Minute &m : minutes) {
        q.bindValue(0, device);
        q.bindValue(1, m.startMs);
        q.bindValue(2, m.intervalMs);
        q.bindValue(3, m.answered);
        // NULL for a minute of silence, as a gap should be.
        q.bindValue(4, m.answered > 0 ? QVariant(PackMinute(m.values, m.answered)) : QVariant(QMetaType::fromType<QByteArray>()));
        if (!q.exec())
            return fail(q);
    }
    return true;
}

// The oldest time of a device in a table; nothing when it has none.
std::optional<qint64> oldest(QSqlDatabase &db, const QString &table, qint64 device, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT MIN(utc_ms) FROM %1 WHERE device = ?").arg(table));
    q.addBindValue(device);
    if (!q.exec() || !q.next()) {
        *error = q.lastError();
        return std::nullopt;
    }
    if (q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool execBound(QSqlDatabase &db, const QString &sql, qint64 device, qint64 from, qint64 to, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        *error = q.lastError();
        return false;
    }
    q.bindValue(QStringLiteral(":device"), device);
    q.bindValue(QStringLiteral(":from"), from);
    q.bindValue(QStringLiteral(":to"), to);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

} // namespace

HistoryRetention::HistoryRetention(int rawDays, int aggregateYears)
    : m_rawDays(rawDays)
    , m_aggregateYears(aggregateYears)
{
}

void HistoryRetention::start(qint64 nowUtcMs)
{
    // Whole minutes stay raw, so that no minute is partly folded.
    m_rawCutoffMs = minuteStart(nowUtcMs - qint64(m_rawDays) * kDayMs);
    m_aggregateCutoffMs =
        QDateTime::fromMSecsSinceEpoch(nowUtcMs, QTimeZone::utc()).addYears(-m_aggregateYears).toMSecsSinceEpoch();
    m_devices.clear();
    m_active = true;
}

bool HistoryRetention::step(QSqlDatabase &db, QSqlError *error)
{
    if (!m_active)
        return true;
    if (m_devices.isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT id FROM devices ORDER BY id DESC"))) {
            *error = q.lastError();
            m_active = false;
            return false;
        }
        while (q.next())
            m_devices << q.value(0).toLongLong();
        if (m_devices.isEmpty()) {
            m_active = false;
            return true;
        }
    }
    // Each device until it has nothing left; the list runs from its end.
    bool didWork = false;
    while (!m_devices.isEmpty()) {
        if (!stepDevice(db, m_devices.last(), &didWork, error)) {
            m_active = false;
            return false;
        }
        if (didWork)
            return true;
        m_devices.removeLast();
    }
    m_active = false;
    return true;
}

bool HistoryRetention::stepDevice(QSqlDatabase &db, qint64 device, bool *didWork, QSqlError *error)
{
    using HistorySchema::exec;
    *didWork = false;
    QSqlError readError;
    const std::optional<qint64> oldestMinute = oldest(db, QStringLiteral("minutes"), device, &readError);
    if (readError.isValid()) {
        *error = readError;
        return false;
    }
    const std::optional<qint64> oldestSample = oldest(db, QStringLiteral("samples"), device, &readError);
    if (readError.isValid()) {
        *error = readError;
        return false;
    }

    const auto inTransaction = [&](auto &&work) {
        if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
            return false;
        if (work() && exec(db, QStringLiteral("COMMIT"), error)) {
            *didWork = true;
            return true;
        }
        exec(db, QStringLiteral("ROLLBACK"));
        return false;
    };

    // Expired minute rows first: they free room for the ones to come.
    if (oldestMinute && *oldestMinute < m_aggregateCutoffMs) {
        const qint64 to = qMin(m_aggregateCutoffMs, *oldestMinute + kMinuteStepMs);
        return inTransaction([&] {
            // The days these rows were part of are worked out again from
            // what is left, as a reader would find them.
            return execBound(db, QStringLiteral("DELETE FROM minutes WHERE device = :device AND utc_ms >= :from AND utc_ms < :to"),
                             device, *oldestMinute, to, error)
                && DayEnergyTable(db).forget(device, *oldestMinute, to + kMinuteMs, error);
        });
    }
    if (oldestSample && *oldestSample < m_rawCutoffMs) {
        const qint64 from = minuteStart(*oldestSample);
        const qint64 to = qMin(m_rawCutoffMs, from + kRawStepMs);
        return inTransaction([&] {
            // Samples past the aggregate years are not worth a minute row,
            // and the days they were part of go with them.
            const bool worthFolding = to > m_aggregateCutoffMs;
            if (worthFolding ? !fold(db, device, from, to, error) : !DayEnergyTable(db).forget(device, from, to, error))
                return false;
            return execBound(db, QStringLiteral("DELETE FROM samples WHERE device = :device AND utc_ms >= :from AND utc_ms < :to"),
                             device, from, to, error);
        });
    }
    return true;
}
