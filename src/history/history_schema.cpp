#include "history_schema.h"

#include "history_minute.h"

#include <QSqlQuery>
#include <QVariant>

#include <array>

namespace HistorySchema {
namespace {

// The quantities version 1 has columns for. Frozen: a quantity added to
// the live table later comes with a step of its own that adds its columns,
// so that a file says by its version alone what it holds.
constexpr std::array<const char *, 21> kVersion1Keys{
    "status_word_0", "status_word_1", "status_word_2",
    "inverter_fault_code", "inverter_warning_code", "mppt_fault_code", "mppt_warning_code",
    "output_current", "output_voltage", "grid_voltage", "mppt_current", "dc_bus_voltage",
    "battery_voltage", "pv_voltage", "pv_current", "inverter_temperature", "mppt_temperature",
    "load_percent", "battery_level",
    "output_power", "solar_power",
};

bool createVersion1(QSqlDatabase &db, QSqlError *error)
{
    QStringList sampleColumns;
    QStringList minuteColumns;
    for (const char *key : kVersion1Keys) {
        const QString k = QString::fromLatin1(key);
        sampleColumns << k + QLatin1String(" INTEGER");
        minuteColumns << k + QLatin1String("_sum INTEGER") << k + QLatin1String("_min INTEGER")
                      << k + QLatin1String("_max INTEGER");
    }
    // A device is what the recorder names it by: station and name. Rows are
    // kept in (device, time) order, which is how every reader asks for
    // them; a sample's quantities are all NULL when the device did not
    // answer. A minute row is keyed by the start of its minute; `answered`
    // counts the samples behind it that had an answer, 0 for a minute of
    // silence. It keeps each quantity's sum rather than its average: an
    // integer, exact, half the size of a REAL on disk, and a sample folded
    // late just adds to it. The average is the sum over `answered`.
    return exec(db,
                QStringLiteral("CREATE TABLE devices (id INTEGER PRIMARY KEY, station INTEGER NOT NULL,"
                               " name TEXT NOT NULL, UNIQUE (station, name))"),
                error)
        && exec(db,
                QStringLiteral("CREATE TABLE samples (device INTEGER NOT NULL REFERENCES devices (id),"
                               " utc_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL, %1,"
                               " PRIMARY KEY (device, utc_ms)) WITHOUT ROWID")
                    .arg(sampleColumns.join(QLatin1String(", "))),
                error)
        && exec(db,
                QStringLiteral("CREATE TABLE minutes (device INTEGER NOT NULL REFERENCES devices (id),"
                               " utc_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL,"
                               " answered INTEGER NOT NULL, %1,"
                               " PRIMARY KEY (device, utc_ms)) WITHOUT ROWID")
                    .arg(minuteColumns.join(QLatin1String(", "))),
                error);
}

// Version 2 keeps each device's energy of every finished local day (see
// history_day_energy.h), and packs a minute row's quantities into one
// column (history_minute.h): the minute rows of a version-1 file are
// packed here, values as they were.
bool createVersion2(QSqlDatabase &db, QSqlError *error)
{
    if (!exec(db,
              QStringLiteral("CREATE TABLE days (device INTEGER NOT NULL REFERENCES devices (id),"
                             " from_ms INTEGER NOT NULL, to_ms INTEGER NOT NULL, day TEXT NOT NULL, zone TEXT NOT NULL,"
                             " solar_kwh REAL NOT NULL, output_kwh REAL NOT NULL, complete INTEGER NOT NULL,"
                             " PRIMARY KEY (device, from_ms)) WITHOUT ROWID"),
              error)
        || !exec(db,
                 QStringLiteral("CREATE TABLE packed_minutes (device INTEGER NOT NULL REFERENCES devices (id),"
                                " utc_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL, answered INTEGER NOT NULL,"
                                " quantities BLOB, PRIMARY KEY (device, utc_ms)) WITHOUT ROWID"),
                 error))
        return false;

    QStringList columns{QStringLiteral("device"), QStringLiteral("utc_ms"), QStringLiteral("interval_ms"),
                        QStringLiteral("answered")};
    for (const MinuteField &field : MinuteLayout()) {
        const QString key(field.key);
        columns << key + QLatin1String("_sum") << key + QLatin1String("_min") << key + QLatin1String("_max");
    }
    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery write(db);
    if (!read.exec(QStringLiteral("SELECT %1 FROM minutes ORDER BY device, utc_ms").arg(columns.join(QLatin1String(", "))))
        || !write.prepare(QStringLiteral("INSERT INTO packed_minutes (device, utc_ms, interval_ms, answered, quantities)"
                                         " VALUES (?, ?, ?, ?, ?)"))) {
        *error = read.lastError().isValid() ? read.lastError() : write.lastError();
        return false;
    }
    std::vector<MinuteValue> values;
    while (read.next()) {
        const qint64 answered = read.value(3).toLongLong();
        values.clear();
        // A minute with samples has every value; should one be missing, the
        // packed row ends before it rather than make it a zero.
        for (int column = 4; column + 2 < int(columns.size()); column += 3) {
            if (answered <= 0 || read.value(column).isNull())
                break;
            MinuteValue v;
            v.sum = read.value(column).toLongLong();
            if (!read.value(column + 1).isNull())
                v.lowest = read.value(column + 1).toLongLong();
            if (!read.value(column + 2).isNull())
                v.highest = read.value(column + 2).toLongLong();
            values.push_back(v);
        }
        write.bindValue(0, read.value(0));
        write.bindValue(1, read.value(1));
        write.bindValue(2, read.value(2));
        write.bindValue(3, answered);
        write.bindValue(4, answered > 0 ? QVariant(PackMinute(values, answered)) : QVariant(QMetaType::fromType<QByteArray>()));
        if (!write.exec()) {
            *error = write.lastError();
            return false;
        }
    }
    if (read.lastError().type() != QSqlError::NoError) {
        *error = read.lastError();
        return false;
    }
    read.finish();
    return exec(db, QStringLiteral("DROP TABLE minutes"), error)
        && exec(db, QStringLiteral("ALTER TABLE packed_minutes RENAME TO minutes"), error);
}

using Step = bool (*)(QSqlDatabase &, QSqlError *);
// Step i brings version i to version i + 1.
constexpr std::array<Step, 2> kSteps{createVersion1, createVersion2};

} // namespace

int currentVersion()
{
    return int(kSteps.size());
}

QString sampleColumn(const LiveQuantity &quantity)
{
    return QString(quantity.key);
}

QVariant pragmaValue(QSqlDatabase &db, const QString &pragma, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA ") + pragma) || !q.next()) {
        if (error)
            *error = q.lastError();
        return {};
    }
    return q.value(0);
}

bool exec(QSqlDatabase &db, const QString &sql, QSqlError *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError();
    return false;
}

int sqliteCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // Extended codes carry the primary one in their low byte.
    return ok ? (code & 0xFF) : 0;
}

bool isDamage(const QSqlError &error)
{
    const int code = sqliteCode(error);
    return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

Inspection inspect(QSqlDatabase &db, bool quickCheck)
{
    Inspection result;
    QSqlError error;
    const auto failed = [&] {
        result.state = isDamage(error) ? FileState::Damaged : FileState::Unreadable;
        result.detail = error.text();
        result.code = sqliteCode(error);
        return result;
    };
    // Reading the schema is the first read of the file: a file that is not
    // SQLite's fails here.
    const QVariant tables = pragmaValue(db, QStringLiteral("schema_version"), &error);
    if (!tables.isValid())
        return failed();
    bool empty = false;
    {
        QSqlQuery count(db);
        if (!count.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) || !count.next()) {
            error = count.lastError();
            return failed();
        }
        empty = count.value(0).toInt() == 0;
    }
    const QVariant applicationId = pragmaValue(db, QStringLiteral("application_id"), &error);
    const QVariant version = applicationId.isValid() ? pragmaValue(db, QStringLiteral("user_version"), &error) : QVariant();
    if (!version.isValid())
        return failed();
    result.version = version.toInt();

    if (applicationId.toInt() != kApplicationId) {
        result.state = empty && applicationId.toInt() == 0 ? FileState::Empty : FileState::Foreign;
        return result;
    }
    if (quickCheck) {
        const QVariant check = pragmaValue(db, QStringLiteral("quick_check"), &error);
        if (!check.isValid())
            return failed();
        if (check.toString() != QLatin1String("ok")) {
            result.state = FileState::Damaged;
            result.detail = check.toString();
            return result;
        }
    }
    if (result.version > currentVersion())
        result.state = FileState::Newer;
    else
        result.state = result.version == 0 && empty ? FileState::Empty : FileState::Ours;
    return result;
}

bool migrate(QSqlDatabase &db, int from, QSqlError *error)
{
    if (from >= currentVersion())
        return true;
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    bool ok = true;
    for (int version = from; ok && version < currentVersion(); ++version)
        ok = kSteps[std::size_t(version)](db, error);
    ok = ok && exec(db, QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId), error)
        && exec(db, QStringLiteral("PRAGMA user_version = %1").arg(currentVersion()), error)
        && exec(db, QStringLiteral("COMMIT"), error);
    if (!ok)
        exec(db, QStringLiteral("ROLLBACK"));
    return ok;
}

} // namespace HistorySchema
