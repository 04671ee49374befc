/*
 * Works out solar and output energy per local day from stored rows and keeps the results in the
 * days table. DayEnergyFromRows loads and integrates; DayEnergyTable finds, replaces and drops
 * kept days; DayEnergyPass fills in the missing ones. A pass begins with start(), and each step()
 * then handles at most one run of days in its own transaction. A kept day is used only for the
 * zone and the exact midnights it was worked out with.
 */
#include "history_day_energy.h"

#include "history_schema.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <algorithm>

namespace {

// The most days one step works out: a week of minute rows is about as
// many rows (10 080) as a retention step takes on; a day of raw samples at
// the shortest interval is 43 200.
constexpr std::size_t kMinuteDaysAStep = 7;

QDate localDate(qint64 utcMs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, zone).date();
}

} // namespace

// An empty key means that days cannot be kept: find() then gives no day and a pass does not become
// active.
QByteArray DayEnergyZoneKey(const QTimeZone &zone)
{
    return zone.isValid() ? zone.id() : QByteArray();
}

QList<DeviceDayEnergy> DayEnergyOf(const StoredRows &rows, QDate first, std::span<const qint64> midnights)
{
    std::vector<PowerPoint> solar;
    std::vector<PowerPoint> output;
    solar.reserve(rows.size());
    output.reserve(rows.size());
    // Column 0 is solar and column 1 output, in the order in which DayEnergyFromRows asks for
    // them; the two places must change together.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        solar.push_back({rows.utcMs[i], rows.value(i, 0), rows.intervalMs[i]});
        output.push_back({rows.utcMs[i], rows.value(i, 1), rows.intervalMs[i]});
    }
    // Both come from the same samples: the same gaps, the same days whole.
    const QList<DayEnergy> solarDays = DailyEnergy(solar, first, midnights);
    const QList<DayEnergy> outputDays = DailyEnergy(output, first, midnights);
    QList<DeviceDayEnergy> days;
    days.reserve(solarDays.size());
    // Both lists come from the same midnights, so they are equally long and entry d is the same
    // day in each.
    for (qsizetype d = 0; d < solarDays.size(); ++d)
        days.append({solarDays[d].date, solarDays[d].kWh, outputDays[d].kWh, solarDays[d].complete && outputDays[d].complete});
    return days;
}

QList<DeviceDayEnergy> DayEnergyFromRows(QSqlDatabase &db, qint64 deviceId, QDate first, std::span<const qint64> midnights,
                                         QSqlError *error)
{
    // Two midnights bound one day; with fewer there is nothing to read, and front() and back()
    // below need at least one.
    if (midnights.size() < 2)
        return {};
    // Rows beyond both ends are read as well. A stretch across the first or last midnight needs
    // its point on the far side; without it the outer days would lose that piece and count as
    // incomplete.
    const StoredRows rows =
        LoadRows(db, deviceId, {&LiveQuantities()[DerivedQuantity::SolarPower], &LiveQuantities()[DerivedQuantity::OutputPower]},
                 midnights.front() - kEnergyMarginMs, midnights.back() + kEnergyMarginMs, false, error);
    return DayEnergyOf(rows, first, midnights);
}

DayEnergyTable::DayEnergyTable(const QSqlDatabase &db)
    : m_db(db)
{
}

std::vector<std::optional<DeviceDayEnergy>> DayEnergyTable::find(qint64 deviceId, QDate first,
                                                                 std::span<const qint64> midnights,
                                                                 const QByteArray &zoneKey)
{
    // One place for each day asked for; a place left empty tells the caller that no usable day is
    // kept.
    std::vector<std::optional<DeviceDayEnergy>> days(midnights.size() < 2 ? 0 : midnights.size() - 1);
    if (days.empty() || zoneKey.isEmpty())
        return days;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT from_ms, to_ms, solar_kwh, output_kwh, complete FROM days"
                             " WHERE device = ? AND from_ms >= ? AND from_ms < ? AND zone = ?"));
    q.addBindValue(deviceId);
    q.addBindValue(midnights.front());
    q.addBindValue(midnights.back());
    q.addBindValue(QString::fromLatin1(zoneKey));
    // A file without the table (an older one no writer has brought up to
    // date yet) keeps no days.
    if (!q.exec())
        return days;
    while (q.next()) {
        const qint64 from = q.value(0).toLongLong();
        // Both ends must match neighbouring midnights. A day kept under other clock rules may
        // share its start but not its end, and is passed over.
        const auto at = std::lower_bound(midnights.begin(), midnights.end(), from);
        if (at == midnights.end() || *at != from || at + 1 == midnights.end() || *(at + 1) != q.value(1).toLongLong())
            continue;
        const auto d = at - midnights.begin();
        days[std::size_t(d)] =
            DeviceDayEnergy{first.addDays(d), q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toBool()};
    }
    return days;
}

// Replaces whatever is kept in the range by the days given. The delete and the inserts are
// separate statements, so the transaction around them in step() is what brings the old days back
// when an insert fails.
bool DayEnergyTable::keep(qint64 deviceId, std::span<const qint64> midnights, const QList<DeviceDayEnergy> &days,
                          const QByteArray &zoneKey, QSqlError *error)
{
    // n midnights go with n - 1 days; with other numbers the table is left alone and the result is
    // still true.
    if (midnights.size() < 2 || qsizetype(midnights.size()) - 1 != days.size())
        return true;
    QSqlQuery q(m_db);
    // Days of another zone, or of this one under other rules, give way.
    q.prepare(QStringLiteral("DELETE FROM days WHERE device = ? AND from_ms < ? AND to_ms > ?"));
    q.addBindValue(deviceId);
    // A kept day overlaps when it begins before the last midnight and ends after the first. One
    // that only touches the range at either end stays.
    q.addBindValue(midnights.back());
    q.addBindValue(midnights.front());
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    q.prepare(QStringLiteral("INSERT INTO days (device, from_ms, to_ms, day, zone, solar_kwh, output_kwh, complete)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (qsizetype d = 0; d < days.size(); ++d) {
        const auto i = std::size_t(d);
        q.bindValue(0, deviceId);
        q.bindValue(1, midnights[i]);
        q.bindValue(2, midnights[i + 1]);
        q.bindValue(3, days[d].date.toString(Qt::ISODate));
        q.bindValue(4, QString::fromLatin1(zoneKey));
        q.bindValue(5, days[d].solarKWh);
        q.bindValue(6, days[d].outputKWh);
        q.bindValue(7, days[d].complete ? 1 : 0);
        if (!q.exec()) {
            *error = q.lastError();
            return false;
        }
    }
    return true;
}

// Drops the kept days that rows between the two times may affect. The margin on both sides is
// needed because a row shortly after midnight also changes the stretch that reaches back into the
// day before.
bool DayEnergyTable::forget(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs, QSqlError *error)
{
    // Prepared on the first call and used again by later ones. After a failed prepare it is reset,
    // so that the next call tries afresh.
    if (!m_forget) {
        m_forget.emplace(m_db);
        // Kept days do not overlap: the one that holds the earliest moment
        // reached is the first to look at, found through the key, so that
        // a batch of today's samples costs two short searches.
        if (!m_forget->prepare(QStringLiteral(
                "DELETE FROM days WHERE device = :device AND from_ms <= :to AND to_ms > :from"
                " AND from_ms >= COALESCE((SELECT MAX(from_ms) FROM days WHERE device = :device AND from_ms <= :from), :from)"))) {
            *error = m_forget->lastError();
            m_forget.reset();
            return false;
        }
    }
    m_forget->bindValue(QStringLiteral(":device"), deviceId);
    // With days beginning at 0, 100 and 200, from 150 to 180 (margins included) the search starts
    // at 100 and drops only that day. When no day begins at or before the start, COALESCE falls
    // back to the start itself.
    m_forget->bindValue(QStringLiteral(":from"), fromUtcMs - kEnergyMarginMs);
    m_forget->bindValue(QStringLiteral(":to"), toUtcMs + kEnergyMarginMs);
    if (!m_forget->exec()) {
        *error = m_forget->lastError();
        return false;
    }
    return true;
}

// Reads nothing yet: the devices are listed in the first step. The time, the zone and the raw
// limit given here hold for the whole pass, and whatever an earlier pass had left is dropped.
void DayEnergyPass::start(qint64 nowUtcMs, const QTimeZone &zone, qint64 rawFromUtcMs)
{
    m_nowUtcMs = nowUtcMs;
    m_rawFromUtcMs = rawFromUtcMs;
    m_zone = zone;
    m_zoneKey = DayEnergyZoneKey(zone);
    m_devices.clear();
    m_devicesListed = false;
    m_plan.reset();
    m_active = !m_zoneKey.isEmpty();
}

// Plans the days of one device that are not kept yet. True without a plan means that there is
// nothing to do; false means a database error.
bool DayEnergyPass::planDevice(QSqlDatabase &db, qint64 device, QSqlError *error)
{
    m_plan.reset();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT (SELECT MIN(utc_ms) FROM minutes WHERE device = :device),"
                             " (SELECT MAX(utc_ms) FROM minutes WHERE device = :device),"
                             " (SELECT MIN(utc_ms) FROM samples WHERE device = :device),"
                             " (SELECT MAX(utc_ms) FROM samples WHERE device = :device)"));
    q.bindValue(QStringLiteral(":device"), device);
    if (!q.exec() || !q.next()) {
        *error = q.lastError();
        return false;
    }
    std::optional<qint64> oldest;
    std::optional<qint64> newest;
    // MIN and MAX over no rows are NULL, so a table without rows of this device leaves the span as
    // it is. The shift moves minute rows to the middle of their minute, and raw samples take none.
    const auto reach = [&](const QVariant &first, const QVariant &last, qint64 shift) {
        if (first.isNull())
            return;
        oldest = std::min(oldest.value_or(first.toLongLong() + shift), first.toLongLong() + shift);
        newest = std::max(newest.value_or(last.toLongLong() + shift), last.toLongLong() + shift);
    };
    reach(q.value(0), q.value(1), kMinuteMiddleMs);
    reach(q.value(2), q.value(3), 0);
    if (!oldest)
        return true;
    const QDate first = localDate(*oldest, m_zone);
    // The last day whose rows can no longer change but for a late sample.
    const QDate last = std::min(localDate(*newest, m_zone), localDate(m_nowUtcMs - kEnergyMarginMs, m_zone).addDays(-1));
    // A device whose rows all lie in today ends up here, since its last finished day comes before
    // its first.
    if (!first.isValid() || !last.isValid() || last < first)
        return true;

    Plan plan;
    plan.device = device;
    plan.first = first;
    plan.midnights = LocalMidnights(first, last, m_zone);
    QHash<qint64, qint64> kept;
    q.prepare(QStringLiteral("SELECT from_ms, to_ms FROM days WHERE device = ? AND zone = ?"));
    q.addBindValue(device);
    q.addBindValue(QString::fromLatin1(m_zoneKey));
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    while (q.next())
        kept.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    // A day counts as kept only when its end matches too; otherwise keep() replaces it later. The
    // indexes are added in rising order, which step() relies on to join neighbours.
    for (std::size_t d = 0; d + 1 < plan.midnights.size(); ++d) {
        if (kept.value(plan.midnights[d], -1) != plan.midnights[d + 1])
            plan.missing.push_back(d);
    }
    if (!plan.missing.empty())
        m_plan = std::move(plan);
    return true;
}

// Does one piece of the pass and returns true also when nothing is left. After an error the pass
// is over, and further calls do nothing until start() is called again.
bool DayEnergyPass::step(QSqlDatabase &db, QSqlError *error)
{
    using HistorySchema::exec;
    if (!m_active)
        return true;
    const auto fail = [&] {
        m_active = false;
        return false;
    };
    if (!m_devicesListed) {
        QSqlQuery q(db);
        // Sorted from the highest id down because takeLast() takes from the end: the devices are
        // handled from the lowest id up.
        if (!q.exec(QStringLiteral("SELECT id FROM devices ORDER BY id DESC"))) {
            *error = q.lastError();
            return fail();
        }
        while (q.next())
            m_devices << q.value(0).toLongLong();
        m_devicesListed = true;
    }
    // A device with nothing to do costs a few searches: the next is
    // looked at in the same step.
    while (!m_plan || m_plan->next >= m_plan->missing.size()) {
        if (m_devices.isEmpty()) {
            m_active = false;
            return true;
        }
        if (!planDevice(db, m_devices.takeLast(), error))
            return fail();
    }

    Plan &plan = *m_plan;
    const std::size_t a = plan.missing[plan.next];
    // The first day of the run decides: if it ends after the raw limit it is taken alone,
    // otherwise up to seven days go together.
    const std::size_t most = plan.midnights[a + 1] > m_rawFromUtcMs ? 1 : kMinuteDaysAStep;
    std::size_t b = a;
    // Joins missing days that follow each other, so that one read serves them all. With 2, 3, 4
    // and 9 missing and seven allowed, this step takes 2 to 4 and the next one 9.
    while (plan.next + 1 < plan.missing.size() && plan.missing[plan.next + 1] == b + 1 && b + 1 - a < most) {
        ++b;
        ++plan.next;
    }
    ++plan.next;

    // The write lock is taken before the rows are read, so no other connection can change them
    // between the reading and the keeping of the days.
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return fail();
    // A run of days needs one midnight more than it has days: days 2 to 4 take the four midnights
    // 2 to 5.
    const std::span<const qint64> midnights = std::span<const qint64>(plan.midnights).subspan(a, b - a + 2);
    // The list returned does not tell whether the read failed, so the error is caught apart and
    // checked before anything is kept.
    QSqlError readError;
    const QList<DeviceDayEnergy> days =
        DayEnergyFromRows(db, plan.device, plan.first.addDays(qint64(a)), midnights, &readError);
    DayEnergyTable table(db);
    // A day read in part is not kept as if it were whole.
    if (readError.isValid())
        *error = readError;
    if (readError.isValid() || !table.keep(plan.device, midnights, days, m_zoneKey, error) || !exec(db, QStringLiteral("COMMIT"), error)) {
        // This also undoes the delete inside keep(). No error is collected here, so the caller
        // sees the first cause.
        exec(db, QStringLiteral("ROLLBACK"));
        return fail();
    }
    return true;
}
