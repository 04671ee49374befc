// Daily energy as the store keeps it: worked out from the stored rows with
// energy.h's rules, and kept per device and finished local day in the
// `days` table, so that a month of days is a few rows to read rather than
// a month of samples. Internal to the store and its readers.
//
// A kept day holds the zone it was worked out in and its two midnights in
// UTC: it answers only for that zone, and only while the zone's rules give
// the same midnights. The writer keeps the days of its zone and forgets a
// day as soon as a row that reaches into it is written or removed (a
// sample stored late, minute rows past their years).
#pragma once

#include "energy.h"
#include "history_rows.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <optional>
#include <span>
#include <vector>

// Rows this far before a day's first midnight and after its last reach
// into it: farther than three of the longest interval (300 s).
inline constexpr qint64 kEnergyMarginMs = 3'600'000;

// The name a zone's days are kept under; empty for a zone whose days are
// not kept.
QByteArray DayEnergyZoneKey(const QTimeZone &zone);

// Days first, first + 1, ... laid out by their midnights (LocalMidnights),
// from rows loaded over them and their margins.
QList<DeviceDayEnergy> DayEnergyOf(const StoredRows &rows, QDate first, std::span<const qint64> midnights);
// The same, loading the rows of the device; the error where they could not
// all be read.
QList<DeviceDayEnergy> DayEnergyFromRows(QSqlDatabase &db, qint64 deviceId, QDate first,
                                         std::span<const qint64> midnights, QSqlError *error = nullptr);

// The `days` table through one connection.
class DayEnergyTable
{
public:
    explicit DayEnergyTable(const QSqlDatabase &db);

    // Entry d for day first + d of the days laid out by midnights: the kept
    // day where there is one for this zone with these midnights.
    std::vector<std::optional<DeviceDayEnergy>> find(qint64 deviceId, QDate first, std::span<const qint64> midnights,
                                                     const QByteArray &zoneKey);
    // Keeps days (of the zone, laid out by midnights), in place of any kept
    // day they overlap. In the caller's transaction.
    bool keep(qint64 deviceId, std::span<const qint64> midnights, const QList<DeviceDayEnergy> &days,
              const QByteArray &zoneKey, QSqlError *error);
    // Forgets every kept day that rows from fromUtcMs to toUtcMs (both
    // included) reach into. In the caller's transaction.
    bool forget(qint64 deviceId, qint64 fromUtcMs, qint64 toUtcMs, QSqlError *error);

private:
    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_forget;
};

// The writer's work on the table: every finished local day of every device
// that has rows, worked out once (from raw samples while the day has them)
// and again after it was forgotten. A pass works in bounded steps, each in
// a transaction of its own, like retention.
class DayEnergyPass
{
public:
    // A day is finished an energy margin after its last midnight; days of
    // rows from rawFromUtcMs on are worked out one at a time (a day of raw
    // samples), older ones a week at a time (minute rows).
    void start(qint64 nowUtcMs, const QTimeZone &zone, qint64 rawFromUtcMs);
    bool active() const { return m_active; }
    // False, with the error, when a step could not be written; the pass
    // then ends and the next one starts over.
    bool step(QSqlDatabase &db, QSqlError *error);

private:
    // The days of a device still to work out.
    struct Plan
    {
        qint64 device = 0;
        QDate first;
        std::vector<qint64> midnights;
        std::vector<std::size_t> missing;
        std::size_t next = 0;
    };
    bool planDevice(QSqlDatabase &db, qint64 device, QSqlError *error);

    qint64 m_nowUtcMs = 0;
    qint64 m_rawFromUtcMs = 0;
    QTimeZone m_zone;
    QByteArray m_zoneKey;
    bool m_active = false;
    bool m_devicesListed = false;
    QList<qint64> m_devices;
    std::optional<Plan> m_plan;
};
