#include "history_retention.h"

#include "history_schema.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <optional>

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;
// The most one step takes on: six hours of raw samples (10 800 at the
// shortest interval) or a week of minute rows (10 080).
constexpr qint64 kRawStepMs = 6 * 60 * kMinuteMs;
constexpr qint64 kMinuteStepMs = 7 * kDayMs;

qint64 minuteStart(qint64 utcMs)
{
    return utcMs - ((utcMs % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

// Minute rows from the raw samples of one device in [from, to). A minute
// that already has a row (a sample stored late, after its minute was
// folded) is merged into it: the sums and counts added, the lower lowest
// and the higher highest kept.
QString buildFoldStatement()
{
    using namespace HistorySchema;
    QStringList columns{QStringLiteral("device"), QStringLiteral("utc_ms"), QStringLiteral("interval_ms"),
                        QStringLiteral("answered")};
    const QString first = sampleColumn(*RecordedQuantities().front());
    QStringList selected{QStringLiteral("device"), QStringLiteral("(utc_ms / 60000) * 60000 AS minute"),
                         QStringLiteral("MAX(interval_ms)"), QStringLiteral("COUNT(%1)").arg(first)};
    QStringList merged{QStringLiteral("interval_ms = MAX(interval_ms, excluded.interval_ms)"),
                       QStringLiteral("answered = answered + excluded.answered")};
    // NULL where either side has none: the other side's value.
    const QString either = QStringLiteral("%1 = CASE WHEN excluded.%1 IS NULL THEN %1 WHEN %1 IS NULL THEN excluded.%1"
                                          " ELSE %2 END");
    for (const LiveQuantity *q : RecordedQuantities()) {
        const QString s = sampleColumn(*q);
        const QString sum = minuteSumColumn(*q);
        const QString min = minuteMinimumColumn(*q);
        const QString max = minuteMaximumColumn(*q);
        columns << sum << min << max;
        // SUM over no answered sample is NULL, as a gap should be.
        selected << QStringLiteral("SUM(%1)").arg(s) << QStringLiteral("MIN(%1)").arg(s)
                 << QStringLiteral("MAX(%1)").arg(s);
        merged << either.arg(sum, QStringLiteral("%1 + excluded.%1").arg(sum))
               << either.arg(min, QStringLiteral("MIN(%1, excluded.%1)").arg(min))
               << either.arg(max, QStringLiteral("MAX(%1, excluded.%1)").arg(max));
    }
    return QStringLiteral("INSERT INTO minutes (%1) SELECT %2 FROM samples"
                          " WHERE device = :device AND utc_ms >= :from AND utc_ms < :to GROUP BY minute"
                          " ON CONFLICT (device, utc_ms) DO UPDATE SET %3")
        .arg(columns.join(QLatin1String(", ")), selected.join(QLatin1String(", ")), merged.join(QLatin1String(", ")));
}

const QString &foldStatement()
{
    static const QString statement = buildFoldStatement();
    return statement;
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
            return execBound(db, QStringLiteral("DELETE FROM minutes WHERE device = :device AND utc_ms >= :from AND utc_ms < :to"),
                             device, *oldestMinute, to, error);
        });
    }
    if (oldestSample && *oldestSample < m_rawCutoffMs) {
        const qint64 from = minuteStart(*oldestSample);
        const qint64 to = qMin(m_rawCutoffMs, from + kRawStepMs);
        return inTransaction([&] {
            // Samples past the aggregate years are not worth a minute row.
            if (to > m_aggregateCutoffMs && !execBound(db, foldStatement(), device, from, to, error))
                return false;
            return execBound(db, QStringLiteral("DELETE FROM samples WHERE device = :device AND utc_ms >= :from AND utc_ms < :to"),
                             device, from, to, error);
        });
    }
    return true;
}
