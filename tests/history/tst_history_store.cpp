// The history store on real files: what goes in comes out, batches,
// retention on a stepped clock, and every kind of bad file or folder it may
// meet (kept aside, started anew, or recording off or paused, told once).

#include "history_reader.h"
#include "history_samples.h"
#include "history_schema.h"
#include "history_store.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

const QString kRoof = QStringLiteral("Roof");
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
// A day of exactly 24 hours, good for stepping the UTC clock. The ends of a calendar day in Berlin
// are taken from QDateTime instead, since a local day has 23 or 25 hours when summer time starts
// or ends.
constexpr qint64 kDay = 24 * 60 * kMinute;

// A store's file in a fresh folder.
class StoreFolder
{
public:
    // The folder goes when this object is destroyed, so a test declares its StoreFolder before the
    // store and the readers: locals are destroyed in reverse order, and the file is closed before
    // its folder is removed.
    QString path() const { return m_dir.filePath(QLatin1String(kHistoryFileName)); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Sets the clock alone; raw days, size limit and zone keep their defaults unless a test changes
// them afterwards. Tests step the clock after the store is built and expect the store to follow,
// so the clock has to outlive it and is declared first.
HistorySettings settingsOn(const VirtualUtcClock &clock)
{
    HistorySettings s;
    s.nowUtcMs = clock.function();
    return s;
}

// The number is the raw register in tenths: pvVoltage(2623) reads back as 262.3 V and
// pvVoltage(100) as 10.0 V.
LiveRegisters pvVoltage(qint32 tenthsOfAVolt)
{
    return RegistersWith({{LiveSlot::PvVoltage, tenthsOfAVolt}});
}

// A pragma of the file, through a connection of the test's own.
QVariant pragmaOf(const QString &path, const QString &pragma)
{
    // The connection lives in an inner block so that the query and the QSqlDatabase handle are
    // gone before removeDatabase(); Qt warns of a connection still in use otherwise. The other
    // helpers with a connection of their own follow the same pattern, each under its own name.
    const QString name = QStringLiteral("test_pragma");
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA ") + pragma) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QStringList columnsOf(const QString &path, const QString &table)
{
    const QString name = QStringLiteral("test_columns");
    QStringList columns;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            // A table that does not exist gives an empty record, hence an empty list. A check that
            // a column is absent would pass on such a list too, so it says something only beside
            // checks that the table is there.
            const QSqlRecord record = db.record(table);
            for (int i = 0; i < record.count(); ++i)
                columns << record.fieldName(i);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return columns;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, just like a file of zero bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here returns from this helper only, and the calling test runs on. A caller that
// depends on the file asks QTest::currentTestFailed() afterwards, as badFile() does.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An SQLite file of some other program.
void writeForeignDatabase(const QString &path, qint32 applicationId)
{
    const QString name = QStringLiteral("test_foreign");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE recipes (name TEXT, grams INTEGER)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO recipes VALUES ('bread', 500)")));
        // An id of 0 is what SQLite reports for a file that never set one, so with 0 the file
        // looks like any ordinary database, and with another number like one claimed by some other
        // program.
        QVERIFY(q.exec(QStringLiteral("PRAGMA application_id = %1").arg(applicationId)));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A history file of ours with samples in it, closed.
void writeStoreWithSamples(const QString &path, int samples)
{
    // The clock stands still while the samples run ahead of it, 10 s apart: 3000 of them cover
    // 30,000 s, or 8 h 20 min. Sample i holds i tenths of a volt.
    VirtualUtcClock clock(UtcMs("2026-05-01T00:00:00Z"));
    HistoryStore store(path, settingsOn(clock));
    for (int i = 0; i < samples; ++i)
        store.append(SampleAt(clock.now() + i * 10 * kSecond, kRoof, pvVoltage(i)));
    // Waits until the samples are written. The store is then closed by its destructor at the end
    // of the function, so callers may read or alter the file's bytes directly.
    store.flush();
}

qsizetype storedRows(const QString &path, const QString &device)
{
    // A new reader for each call, so a caller that polls sees what has been written since. A store
    // that is not there yet has no devices and counts as 0 rows, which lets writtenWithoutFlush()
    // start asking before the worker has made the file.
    HistoryReader reader(path);
    for (const HistoryDevice &d : reader.devices()) {
        if (d.name == device)
            return reader.rowCount(d.id, 0, std::numeric_limits<qint64>::max());
    }
    return 0;
}

// Returns a copy of the entry, so the id stays usable after the reader's list is gone. Tests look
// the id up by name because the store gives out the ids.
std::optional<HistoryDevice> deviceNamed(const HistoryReader &reader, const QString &name)
{
    for (const HistoryDevice &d : reader.devices()) {
        if (d.name == name)
            return d;
    }
    return std::nullopt;
}

// Whether this process can create a file in a folder whose permissions say
// it may not (root can): then that case cannot be shown here.
bool permissionsHold(const QString &folder)
{
    // Tried by really creating a file, because the permission bits read the same for root, who is
    // not bound by them. Call it after the permissions are set and before the store is opened; the
    // probe is removed so that the folder is left as it was.
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

// A history file as the first version of the store wrote it, made here
// with that version's own statements: one device, "Roof", with minute rows
// over one day and raw samples over another, both at 500 W from the solar
// charger and 230 W out.
struct VersionOneFile
{
    // Stays invalid in the default object that writeVersionOneFile() returns on failure; the test
    // checks this date before it uses the rest.
    QDate minuteDay;
    QDate rawDay;
    // The start of the minute at 12:00 Berlin time on minuteDay, whose row holds the fault. A
    // reader gives the row's time as the middle of the minute, 30 s later.
    qint64 noonMinute = 0;
    // The start of a minute in which the device did not answer, at 23:55 on the evening before
    // minuteDay. It lies outside that day so that the day itself stays complete.
    qint64 silentMinute = 0;
};

// The zone that decides where a day begins and ends. In summer Berlin is two hours ahead of UTC,
// so 10 June 2026 runs from 22:00 UTC on the 9th to 22:00 UTC on the 10th.
const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

VersionOneFile writeVersionOneFile(const QString &path)
{
    // Spelled out instead of taken from RecordedQuantities(), so that a quantity added to the live
    // table leaves this old layout as it was. Each key makes one column in samples and three in
    // minutes: 21 keys give 21 and 63 columns.
    static const char *const keys[] = {
        "status_word_0", "status_word_1", "status_word_2",
        "inverter_fault_code", "inverter_warning_code", "mppt_fault_code", "mppt_warning_code",
        "output_current", "output_voltage", "grid_voltage", "mppt_current", "dc_bus_voltage",
        "battery_voltage", "pv_voltage", "pv_current", "inverter_temperature", "mppt_temperature",
        "load_percent", "battery_level", "output_power", "solar_power"};
    // A sample's stored numbers (raw, in units of the last decimal).
    const QHash<QString, qint64> sample{{"mppt_current", 100}, {"battery_voltage", 500}, {"output_current", 10},
                                        {"output_voltage", 230}, {"output_power", 230}, {"solar_power", 50'000},
                                        {"pv_voltage", 2000}};
    // Both days lie in summer time from end to end, so each is 24 hours long and noon is 12 hours
    // after midnight. The sums in the test, 500 W for 24 h, depend on that.
    VersionOneFile file{QDate(2026, 5, 10), QDate(2026, 6, 10), 0, 0};
    // Ten minutes are added at each end so that the rows reach across both midnights; a day
    // covered up to its edges is what makes it count as complete. The neighbouring days get just
    // those ten minutes.
    const qint64 minuteFrom = QDateTime(file.minuteDay, QTime(0, 0), berlin()).toMSecsSinceEpoch() - 10 * kMinute;
    const qint64 minuteTo = QDateTime(file.minuteDay.addDays(1), QTime(0, 0), berlin()).toMSecsSinceEpoch() + 10 * kMinute;
    // Adding the ten minutes back gives midnight, and twelve hours more give noon.
    file.noonMinute = minuteFrom + 10 * kMinute + 12 * 60 * kMinute;
    file.silentMinute = minuteFrom + 5 * kMinute;
    const qint64 rawFrom = QDateTime(file.rawDay, QTime(0, 0), berlin()).toMSecsSinceEpoch() - 10 * kMinute;
    const qint64 rawTo = QDateTime(file.rawDay.addDays(1), QTime(0, 0), berlin()).toMSecsSinceEpoch() + 10 * kMinute;

    const QString name = QStringLiteral("test_version_one");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            return {};
        QSqlQuery q(db);
        QStringList sampleColumns;
        QStringList minuteColumns;
        for (const char *key : keys) {
            sampleColumns << QString::fromLatin1(key) + QLatin1String(" INTEGER");
            for (const char *part : {"_sum", "_min", "_max"})
                minuteColumns << QString::fromLatin1(key) + QLatin1String(part) + QLatin1String(" INTEGER");
        }
        // The chain stops at the first statement that fails, and the caller gets the default
        // object. The application id marks the file as ours, and user_version 1 says which layout
        // it has.
        const bool made =
            q.exec(QStringLiteral("CREATE TABLE devices (id INTEGER PRIMARY KEY, station INTEGER NOT NULL,"
                                  " name TEXT NOT NULL, UNIQUE (station, name))"))
            && q.exec(QStringLiteral("CREATE TABLE samples (device INTEGER NOT NULL REFERENCES devices (id),"
                                     " utc_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL, %1,"
                                     " PRIMARY KEY (device, utc_ms)) WITHOUT ROWID")
                          .arg(sampleColumns.join(QLatin1String(", "))))
            && q.exec(QStringLiteral("CREATE TABLE minutes (device INTEGER NOT NULL REFERENCES devices (id),"
                                     " utc_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL,"
                                     " answered INTEGER NOT NULL, %1, PRIMARY KEY (device, utc_ms)) WITHOUT ROWID")
                          .arg(minuteColumns.join(QLatin1String(", "))))
            && q.exec(QStringLiteral("PRAGMA application_id = %1").arg(HistorySchema::kApplicationId))
            && q.exec(QStringLiteral("PRAGMA user_version = 1"))
            && q.exec(QStringLiteral("INSERT INTO devices (id, station, name) VALUES (1, 1, 'Roof')"));
        if (!made)
            return {};
        // One transaction for both tables: 24 h 20 min at 10 s make 8,760 samples, and the same
        // span makes 1,460 minute rows. Outside a transaction SQLite would commit each insert by
        // itself, which is far slower.
        db.transaction();
        QStringList names;
        QStringList marks;
        for (const char *key : keys) {
            names << QString::fromLatin1(key);
            marks << QStringLiteral("?");
        }
        // Device 1 and the 10 s interval are written into the statement. The open places are the
        // time first and then one for each key, in the order of keys.
        q.prepare(QStringLiteral("INSERT INTO samples (device, utc_ms, interval_ms, %1) VALUES (1, ?, 10000, %2)")
                      .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
        for (qint64 t = rawFrom; t < rawTo; t += 10 * kSecond) {
            q.addBindValue(t);
            // Values are bound by position, so this loop must run in the same order as the list of
            // names above. A key missing from the sample table binds 0, a measured zero and not a
            // gap.
            for (const char *key : keys)
                q.addBindValue(sample.value(QString::fromLatin1(key)));
            q.exec();
        }
        // Six samples a minute; pv_voltage between 190 and 210 V, and an
        // inverter fault 5 in one of the noon minute's samples.
        QStringList minuteNames;
        for (const char *key : keys) {
            for (const char *part : {"_sum", "_min", "_max"})
                minuteNames << QString::fromLatin1(key) + QLatin1String(part);
        }
        QStringList minuteMarks;
        minuteMarks.fill(QStringLiteral("?"), minuteNames.size());
        // The open places are the time, the number of samples that answered, and then sum, lowest
        // and highest for each key in turn. The binding loop below has to keep that order.
        q.prepare(QStringLiteral("INSERT INTO minutes (device, utc_ms, interval_ms, answered, %1) VALUES (1, ?, 10000, ?, %2)")
                      .arg(minuteNames.join(QLatin1String(", ")), minuteMarks.join(QLatin1String(", "))));
        // The end is left out, here as for the samples, so the last row is the minute that begins
        // at 00:09 on the day after.
        for (qint64 t = minuteFrom; t < minuteTo; t += kMinute) {
            const bool silent = t == file.silentMinute;
            q.addBindValue(t);
            q.addBindValue(silent ? 0 : 6);
            for (const char *key : keys) {
                const QString k = QString::fromLatin1(key);
                const qint64 v = sample.value(k);
                const bool fault = t == file.noonMinute && k == QLatin1String("inverter_fault_code");
                const bool pv = k == QLatin1String("pv_voltage");
                // A typed but null QVariant is bound as SQL NULL. The silent minute thus has a row
                // with 0 answers and no values, which reads back as a gap and not as zeros.
                const QVariant none(QMetaType::fromType<qint64>());
                // The sum covers six equal samples: for pv_voltage 6 x 2000 = 12,000, and 12,000 /
                // 6 gives back 200.0 V. In the noon minute one sample of six has fault 5 and the
                // others 0, so the sum is 5 and not 30.
                q.addBindValue(silent ? none : QVariant(fault ? 5 : 6 * v));
                // For pv_voltage the lowest is 1900 and the highest 2100, which read as 190.0 and
                // 210.0 V around the average of 200.0. The fault code keeps 0 as its lowest in the
                // noon minute too, and only its sum and highest show the 5.
                q.addBindValue(silent ? none : QVariant(pv ? v - 100 : v));
                q.addBindValue(silent ? none : QVariant(fault ? 5 : pv ? v + 100 : v));
            }
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return file;
}

// The file's pages: how many, how many of them free, and its layout.
struct FilePages
{
    qint64 pages = 0;
    qint64 free = 0;
    int autoVacuum = 0;
    int schemaVersion = 0;
    double freeShare() const { return pages ? double(free) / double(pages) : 1.0; }
};

FilePages pagesOf(const QString &path)
{
    return {pragmaOf(path, QStringLiteral("page_count")).toLongLong(),
            pragmaOf(path, QStringLiteral("freelist_count")).toLongLong(),
            pragmaOf(path, QStringLiteral("auto_vacuum")).toInt(),
            pragmaOf(path, QStringLiteral("schema_version")).toInt()};
}

// Days of samples of three devices at 10 s, as the recorder hands them
// over, every value different.
void appendDays(HistoryStore &store, qint64 from, int days)
{
    const QStringList devices{kRoof, QStringLiteral("Shed"), QStringLiteral("Barn")};
    for (qint64 t = from; t < from + days * kDay; t += 10 * kSecond) {
        for (int d = 0; d < devices.size(); ++d) {
            LiveRegisters r;
            for (int slot = 0; slot < LiveRegisters::kSlotCount; ++slot)
                r[slot] = int((t / 10'000 * 7919 + slot * 104729 + d) % 4000);
            store.append(SampleAt(t, devices[d], r, 10'000, qint16(d + 1)));
        }
        if (t % (6 * 3600 * kSecond) == 0)
            store.flush();
    }
    store.flush();
}

// Every row of every device, as the reader gives them.
QList<HistoryRow> everyRow(const QString &path)
{
    HistoryReader reader(path);
    QList<HistoryRow> rows;
    for (const HistoryDevice &d : reader.devices())
        rows += reader.rows(d.id, 0, std::numeric_limits<qint64>::max());
    return rows;
}

// A store's file as the store wrote it before it gave space back: the
// same tables, without auto_vacuum.
void withoutAutoVacuum(const QString &path)
{
    const QString name = QStringLiteral("test_layout");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA auto_vacuum = NONE")));
        QVERIFY(q.exec(QStringLiteral("VACUUM")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QCOMPARE(pragmaOf(path, QStringLiteral("auto_vacuum")).toInt(), 0);
}

// count(*), and sums over every column the test fills, of the samples.
QList<qint64> samplesDigest(const QString &path)
{
    const QString name = QStringLiteral("test_digest");
    QList<qint64> digest;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*), sum(device), sum(utc_ms), sum(pv_voltage), sum(battery_voltage)"
                                      " FROM samples"))
                && q.next()) {
                for (int i = 0; i < 5; ++i)
                    digest << q.value(i).toLongLong();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return digest;
}

// The states in which badFile() leaves the path before a store is opened on it. The two foreign
// kinds hold the same recipes table and differ only in their application id: 0 for the one, a
// number that is not ours for the other.
enum class BadFile { Garbage, GarbageBesideEarlierCopy, GarbageWithLog, ZeroBytes, ForeignDatabase, ForeignEmptyWithId,
                     DamagedStore };

} // namespace

// Lets QTest carry a BadFile in a data column. The macro specializes a template of Qt's and has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(BadFile)

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    // Samples of two devices, one with a gap, in their units; kept when
    // the store is opened again; the file is marked as ours and in WAL.
    void roundTrip()
    {
        StoreFolder folder;
        VirtualUtcClock clock(UtcMs("2026-06-01T10:00:00Z"));
        const qint64 t0 = clock.now();
        // Temperatures are signed 16-bit numbers: 0xFFFB is 65,531, and 65,531 - 65,536 = -5.
        // Solar power has no register in this list; it is worked out as 10.5 A x 53.2 V = 558.6 W.
        LiveRegisters roof = RegistersWith({
            {LiveSlot::PvVoltage, 2623},          // 262.3 V
            {LiveSlot::MpptCurrent, 105},         // 10.5 A
            {LiveSlot::BatteryVoltage, 532},      // 53.2 V: 558.6 W
            {LiveSlot::OutputCurrent, 23},        // 2.3 A
            {LiveSlot::OutputVoltage, 229},       // 230 V: 529 W
            {LiveSlot::InverterTemperature, 0xFFFB}, // -5 degrees
            {LiveSlot::StatusWord1, 0x8001},
        });
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            QSignalSpy notices(&store, &HistoryStore::notice);
            store.append(SampleAt(t0, kRoof, roof));
            // A sample without registers is stored as a row of its own. It gives the NaN between
            // the two readings below and is counted among the four rows at the end.
            store.append(SilenceAt(t0 + 10 * kSecond, kRoof));
            store.append(SampleAt(t0 + 20 * kSecond, kRoof, roof));
            // Belongs to station 2, with an earlier time than the last two Roof samples though it
            // is appended after them. Each device keeps its own series, so the order between
            // devices does not matter.
            store.append(SampleAt(t0 + 5 * kSecond, QStringLiteral("Shed"), pvVoltage(1000), 10'000, 2));
            // append() only hands the sample over; the reader opens the file separately and sees
            // the samples once flush() has returned.
            store.flush();
            QCOMPARE(notices.count(), 0);
            QVERIFY(store.recording());
            QCOMPARE(store.status(), QString());

            HistoryReader reader(folder.path());
            QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
            const QList<HistoryDevice> devices = reader.devices();
            QCOMPARE(devices.size(), 2);
            QCOMPARE(devices[0].name, kRoof);
            QCOMPARE(devices[0].station, qint16(1));
            QCOMPARE(devices[0].firstUtcMs, t0);
            QCOMPARE(devices[0].lastUtcMs, t0 + 20 * kSecond);
            QCOMPARE(devices[1].name, QStringLiteral("Shed"));
            QCOMPARE(devices[1].station, qint16(2));

            const qint64 id = devices[0].id;
            const auto valuesOf = [&](const char *key) {
                return reader.series(id, QLatin1StringView(key), t0, t0 + kMinute).values;
            };
            const QList<double> pv = valuesOf("pv_voltage");
            // The samples are 10 s apart, within three intervals, so no line break is added: the
            // NaN in the middle is the silent sample itself.
            QCOMPARE(pv.size(), 3);
            QCOMPARE(pv[0], 262.3);
            QVERIFY(std::isnan(pv[1]));
            QCOMPARE(pv[2], 262.3);
            QCOMPARE(valuesOf("solar_power")[0], 558.6);
            QCOMPARE(valuesOf("output_power")[0], 529.0);
            QCOMPARE(valuesOf("inverter_temperature")[0], -5.0);
            QCOMPARE(valuesOf("status_word_1")[0], double(0x8001));
            // A reserved register and an unknown key both give an empty series, not an error and
            // not a row of NaN.
            QVERIFY(valuesOf("reserved_3").isEmpty());
            QVERIFY(valuesOf("no_such_key").isEmpty());
            // The end of a range is not in it.
            QCOMPARE(reader.series(id, u"pv_voltage", t0, t0 + 20 * kSecond).values.size(), 2);
        }

        // Read after the store has closed, through another connection, so these are marks kept in
        // the file. SQLite remembers WAL mode in the file itself, unlike most of its other journal
        // settings.
        QCOMPARE(pragmaOf(folder.path(), QStringLiteral("application_id")).toInt(), HistorySchema::kApplicationId);
        QCOMPARE(pragmaOf(folder.path(), QStringLiteral("user_version")).toInt(), HistorySchema::currentVersion());
        QCOMPARE(pragmaOf(folder.path(), QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));

        // Opened again: the same file, one more sample, no notice.
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            QSignalSpy notices(&store, &HistoryStore::notice);
            store.append(SampleAt(t0 + 30 * kSecond, kRoof, roof));
            store.flush();
            QCOMPARE(notices.count(), 0);
        }
        // Three rows from the first run, the silent one included, and one from the second. Had the
        // second run started a new store, only one would be left.
        QCOMPARE(storedRows(folder.path(), kRoof), 4);
        QVERIFY(!QFile::exists(folder.path() + QLatin1String(".damaged-1")));
    }

    // Every quantity the history records has its sample column (the
    // reserved registers none), and a minute row keeps it: its average, and
    // its lowest and highest where the History window uses them. A
    // quantity added to the live table without a column and a place in the
    // minute rows fails here.
    void everyRecordedQuantityIsKept()
    {
        StoreFolder folder;
        const qint64 t0 = UtcMs("2026-01-01T00:00:00Z");
        VirtualUtcClock clock(t0);
        HistoryStore store(folder.path(), settingsOn(clock));
        // There is nothing to write yet, but after this flush the file and its tables exist, and
        // columnsOf() can read them.
        store.flush();
        const QStringList samples = columnsOf(folder.path(), QStringLiteral("samples"));
        for (const LiveQuantity &q : LiveQuantities())
            QCOMPARE(samples.contains(QString(q.key)), q.kind != LiveQuantityKind::Reserved);
        // The three reserved registers are the only difference between the two lists. A change in
        // their number has to be followed here.
        QCOMPARE(RecordedQuantities().size(), LiveQuantities().size() - 3);

        // Three samples of one minute, every register different in each.
        std::vector<LiveRegisters> minute(3);
        // The k * k term spaces the samples unevenly, at +0, +5 and +20. Their average is then
        // about 8.3 above the first, distinct from the middle sample (5) and from the midpoint of
        // the extremes (10), so neither can pass for the average.
        for (std::size_t k = 0; k < minute.size(); ++k) {
            for (int slot = 0; slot < LiveRegisters::kSlotCount; ++slot)
                minute[k][slot] = 100 + 7 * slot + int(k * k) * 5;
            // Below zero, and near the registers' top (a solar power of
            // some 39 million hundredths of a watt).
            minute[k][LiveSlot::InverterTemperature] = 0x10000 - 5 - int(k);
            // The solar power multiplies these two registers: 60,000 x 65,000 is 3,900,000,000 in
            // hundredths of a watt, more than a signed 32-bit number holds. The product has to be
            // carried through folding in a wider type.
            minute[k][LiveSlot::MpptCurrent] = 60'000 + int(k);
            minute[k][LiveSlot::BatteryVoltage] = 65'000 - int(k);
            store.append(SampleAt(t0 + qint64(k) * 20 * kSecond, kRoof, minute[k], 20'000));
        }
        store.flush();
        // Forty days on, the samples are past the raw days, and maintainNow() folds the three into
        // one minute row.
        clock.set(t0 + 40 * kDay);
        store.maintainNow();

        HistoryReader reader(folder.path());
        const qint64 id = deviceNamed(reader, kRoof)->id;
        const QList<HistoryRow> rows = reader.rows(id, t0, t0 + kMinute);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].minute);
        // The values of a row stand in the order of RecordedQuantities(), and the loop below
        // relies on that to pair each value with its quantity.
        QCOMPARE(rows[0].values.size(), RecordedQuantities().size());
        for (std::size_t i = 0; i < RecordedQuantities().size(); ++i) {
            const LiveQuantity &q = *RecordedQuantities()[i];
            double sum = 0;
            double lowest = std::numeric_limits<double>::infinity();
            double highest = -lowest;
            for (const LiveRegisters &r : minute) {
                sum += r.value(q);
                lowest = std::min(lowest, r.value(q));
                highest = std::max(highest, r.value(q));
            }
            // The allowed error grows with the sum, because dividing and scaling a large solar
            // power loses more in absolute terms than a small voltage does. The floor of 1.0 keeps
            // the limit from shrinking to nothing for values near zero.
            QVERIFY2(std::abs(rows[0].values[i] - sum / 3) <= 1e-12 * std::max(1.0, std::abs(sum)),
                     qPrintable(QStringLiteral("%1: %2, expected %3").arg(q.key).arg(rows[0].values[i], 0, 'f', 6).arg(sum / 3, 0, 'f', 6)));
            const HistorySeries s = reader.series(id, q.key, t0, t0 + kMinute);
            QCOMPARE(s.values.size(), 1);
            // The kind of a quantity decides which extremes its minute row keeps. An extreme that
            // is not kept reads as NaN, so a caller cannot take it for a real zero.
            switch (q.kind) {
            case LiveQuantityKind::StatusBits:
                // A lowest or highest word of bits means nothing.
                QVERIFY2(std::isnan(s.minimum[0]) && std::isnan(s.maximum[0]), q.key.data());
                break;
            case LiveQuantityKind::Code:
                // The fault timeline reads a minute by its highest code.
                QVERIFY2(std::isnan(s.minimum[0]), q.key.data());
                QCOMPARE(s.maximum[0], highest);
                break;
            default:
                QCOMPARE(s.minimum[0], lowest);
                QCOMPARE(s.maximum[0], highest);
            }
        }
    }

    // A file of the first version opens, is brought up to date (its minute
    // rows packed, values as they were), and its days are worked out.
    void versionOneFileIsBroughtUpToDate()
    {
        StoreFolder folder;
        const VersionOneFile v1 = writeVersionOneFile(folder.path());
        QVERIFY(v1.minuteDay.isValid());
        qsizetype minuteRows = 0;
        {
            // This reader comes before any store has opened the file, so it meets the old layout.
            // It is closed again before the store starts to rewrite the tables.
            HistoryReader reader(folder.path());
            QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
            // Counted over the whole time range before the upgrade; the same count is asked for
            // afterwards, so a row lost or doubled on the way shows up.
            minuteRows = reader.rowCount(1, 0, std::numeric_limits<qint64>::max());
            // Read as it is too, until a writer brings it up to date (an
            // export before the program ran again).
            const HistorySeries pv = reader.series(1, u"pv_voltage", v1.noonMinute, v1.noonMinute + kMinute);
            QCOMPARE(pv.values, QList<double>{200.0});
            QCOMPARE(pv.minimum, QList<double>{190.0});
            QCOMPARE(reader.dailyEnergy(1, v1.minuteDay, v1.minuteDay, berlin()).front().complete, true);
        }

        // Midnight at the start of 12 June, a full day after rawDay ended. Both recorded days are
        // over by then, so their energy can be worked out for good.
        VirtualUtcClock clock(QDateTime(v1.rawDay.addDays(2), QTime(0, 0), berlin()).toMSecsSinceEpoch());
        HistorySettings settings = settingsOn(clock);
        // The store keeps its daily totals by local date, so it needs the zone in which the file's
        // days were laid out. In another zone the days would be cut at other hours and the
        // recorded span would no longer cover them.
        settings.zone = berlin();
        {
            HistoryStore store(folder.path(), settings);
            QSignalSpy notices(&store, &HistoryStore::notice);
            store.maintainNow();
            QCOMPARE(notices.count(), 0);
            QVERIFY(store.recording());
        }
        QCOMPARE(pragmaOf(folder.path(), QStringLiteral("user_version")).toInt(), HistorySchema::currentVersion());
        // The old layout had a column for each sum, lowest and highest; once the rows are packed
        // this one is gone.
        QVERIFY(!columnsOf(folder.path(), QStringLiteral("minutes")).contains(QStringLiteral("pv_voltage_sum")));

        HistoryReader reader(folder.path());
        QVERIFY(reader.isOpen());
        const qint64 id = deviceNamed(reader, kRoof)->id;
        QCOMPARE(reader.rowCount(id, 0, std::numeric_limits<qint64>::max()), minuteRows);
        const HistorySeries pv = reader.series(id, u"pv_voltage", v1.noonMinute, v1.noonMinute + kMinute);
        QCOMPARE(pv.values, QList<double>{200.0});
        QCOMPARE(pv.minimum, QList<double>{190.0});
        QCOMPARE(pv.maximum, QList<double>{210.0});
        // The silent minute must survive the packing as a row without values. Dropped, it would no
        // longer show that the device was asked and did not answer; filled with zeros, it would
        // look like a reading.
        QVERIFY(reader.rows(id, v1.silentMinute, v1.silentMinute + kMinute).front().values.empty());
        // The minutes around noon have code 0, so the noon row gives a single event. Its code
        // comes from the highest value, 5, and its time is the middle of the minute, since the row
        // no longer tells which sample had it.
        const QList<HistoryFault> faults = reader.faults(id, v1.noonMinute - kMinute, v1.noonMinute + 2 * kMinute);
        QCOMPARE(faults.size(), 1);
        QCOMPARE(faults[0].code, 5);
        QCOMPARE(faults[0].appearedUtcMs, v1.noonMinute + 30 * kSecond);

        // One day is read from minute rows and the other from raw samples, with the same result:
        // 0.5 kW x 24 h = 12 kWh from the sun and 0.23 kW x 24 h = 5.52 kWh out.
        for (const QDate day : {v1.minuteDay, v1.rawDay}) {
            const QList<DeviceDayEnergy> energy = reader.dailyEnergy(id, day, day, berlin());
            QVERIFY2(std::abs(energy[0].solarKWh - 12.0) < 1e-9, qPrintable(day.toString(Qt::ISODate)));
            QVERIFY2(std::abs(energy[0].outputKWh - 5.52) < 1e-9, qPrintable(day.toString(Qt::ISODate)));
            QVERIFY(energy[0].complete);
        }
        QStringList kept;
        {
            const QString name = QStringLiteral("test_kept");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(folder.path());
                QVERIFY(db.open());
                QSqlQuery q(db);
                // Looks at the days the store itself has kept, not at what a reader would work
                // out. The days next to the two recorded ones have only ten minutes of data each
                // and must not be marked complete.
                QVERIFY(q.exec(QStringLiteral("SELECT day FROM days WHERE complete = 1 ORDER BY from_ms")));
                while (q.next())
                    kept << q.value(0).toString();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QCOMPARE(kept, (QStringList{v1.minuteDay.toString(Qt::ISODate), v1.rawDay.toString(Qt::ISODate)}));
    }

    // Many appends without waiting, one flush: every sample there, in
    // order, with its value.
    void manyAppendsOneFlush()
    {
        StoreFolder folder;
        VirtualUtcClock clock(UtcMs("2026-06-01T00:00:00Z"));
        const qint64 t0 = clock.now();
        // At 2 s apart this is 6000 s, or 100 minutes, for each device: 6000 samples handed over
        // before anything waits for the worker.
        constexpr int kCount = 3000;
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            for (int i = 0; i < kCount; ++i) {
                store.append(SampleAt(t0 + i * 2 * kSecond, kRoof, pvVoltage(i), 2000, 1));
                // Shed counts down from 300.0 V while Roof counts up from 0.0 V, so samples mixed
                // up between the two devices would show in the values.
                store.append(SampleAt(t0 + i * 2 * kSecond, QStringLiteral("Shed"), pvVoltage(kCount - i), 2000, 2));
            }
            store.flush();
            HistoryReader reader(folder.path());
            const HistorySeries roof = reader.series(deviceNamed(reader, kRoof)->id, u"pv_voltage", t0, t0 + kDay);
            // Neighbours are one interval apart, so the series has no added NaN and its size is
            // the number of samples.
            QCOMPARE(roof.values.size(), kCount);
            for (int i = 0; i < kCount; ++i) {
                QCOMPARE(roof.utcMs[i], t0 + i * 2 * kSecond);
                QCOMPARE(roof.values[i], i / 10.0);
            }
            const HistorySeries shed = reader.series(deviceNamed(reader, QStringLiteral("Shed"))->id, u"pv_voltage", t0, t0 + kDay);
            QCOMPARE(shed.values.size(), kCount);
            QCOMPARE(shed.values.front(), kCount / 10.0);
        }
    }

    // Without a flush the worker writes on its own, within about a second.
    void writtenWithoutFlush()
    {
        StoreFolder folder;
        VirtualUtcClock clock(UtcMs("2026-06-01T00:00:00Z"));
        HistoryStore store(folder.path(), settingsOn(clock));
        store.append(SampleAt(clock.now(), kRoof, pvVoltage(1)));
        // Asks again and again until the row is there. The 10 s are only the limit for a slow
        // machine. The test's clock stands still meanwhile, so the write cannot be waiting for
        // that clock to move.
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(folder.path(), kRoof), 1, 10'000);
    }

    // Raw samples past the raw days become minute rows with their average,
    // lowest and highest (a minute of silence stays a gap); newer samples
    // stay raw; minute rows past the aggregate years go.
    void retention()
    {
        StoreFolder folder;
        const qint64 t0 = UtcMs("2026-01-01T00:00:00Z");
        VirtualUtcClock clock(t0);
        HistoryStore store(folder.path(), settingsOn(clock));
        // Minute 0: 10.0 .. 15.0 V; minute 1: the same but one sample
        // silent; minute 2: silent throughout.
        for (int k = 0; k < 6; ++k) {
            // Minute 0 gets 100, 110 .. 150 tenths, and (100 + 150) / 2 = 125 gives the average of
            // 12.5 V expected below.
            store.append(SampleAt(t0 + k * 10 * kSecond, kRoof, pvVoltage(100 + 10 * k)));
            const qint64 t1 = t0 + kMinute + k * 10 * kSecond;
            store.append(k == 2 ? SilenceAt(t1, kRoof) : SampleAt(t1, kRoof, pvVoltage(100 + 10 * k)));
            store.append(SilenceAt(t0 + 2 * kMinute + k * 10 * kSecond, kRoof));
        }
        // When the clock is set just below, this sample is 30 minutes old while the first minutes
        // are 31 days old, so one run of maintenance meets both sides of the raw limit.
        const qint64 recent = t0 + 31 * kDay + 90 * kMinute;
        store.append(SampleAt(recent, kRoof, pvVoltage(500)));
        store.flush();

        clock.set(t0 + 31 * kDay + 2 * 60 * kMinute);
        store.maintainNow();
        {
            HistoryReader reader(folder.path());
            const qint64 id = deviceNamed(reader, kRoof)->id;
            const QList<HistoryRow> rows = reader.rows(id, t0, t0 + 40 * kDay);
            // Three minute rows and one raw sample, in order of time. The minute that was silent
            // throughout is still a row, only without values.
            QCOMPARE(rows.size(), 4);
            for (int m = 0; m < 3; ++m) {
                QVERIFY(rows[m].minute);
                QCOMPARE(rows[m].utcMs, t0 + m * kMinute + 30 * kSecond);
                QCOMPARE(rows[m].intervalMs, 60'000);
            }
            QVERIFY(!rows[3].minute);
            QCOMPARE(rows[3].utcMs, recent);
            QVERIFY(rows[2].values.empty());

            const HistorySeries pv = reader.series(id, u"pv_voltage", t0, t0 + 3 * kMinute);
            QCOMPARE(pv.values.size(), 3);
            QCOMPARE(pv.values[0], 12.5);
            QCOMPARE(pv.minimum[0], 10.0);
            QCOMPARE(pv.maximum[0], 15.0);
            // 100 110 130 140 150: the silent one is not a zero.
            QCOMPARE(pv.values[1], 12.6);
            // Without the silent sample the sum is 630 over 5 samples, or 126. Divided by 6, or
            // with a zero counted in, it would come to 105, and the lowest would be 0.
            QCOMPARE(pv.minimum[1], 10.0);
            QVERIFY(std::isnan(pv.values[2]));
            QVERIFY(std::isnan(pv.minimum[2]));
        }

        // Five years after the first minutes: they are gone; the recent
        // sample is a minute row by now, still within the years.
        clock.set(UtcMs("2031-01-01T00:00:00Z") + kDay);
        // On 2 January 2031 the first minutes are five years and a day old, while the later
        // sample, from 1 February 2026, is a month short of five years.
        store.maintainNow();
        {
            HistoryReader reader(folder.path());
            const QList<HistoryRow> rows = reader.rows(deviceNamed(reader, kRoof)->id, t0, t0 + 40 * kDay);
            QCOMPARE(rows.size(), 1);
            QVERIFY(rows[0].minute);
            // The remainder is cut off to find the start of the minute, and 30 s lead to its
            // middle, where a minute row stands.
            QCOMPARE(rows[0].utcMs, recent - recent % kMinute + 30 * kSecond);
        }
    }

    // A sample stored late, for a minute already folded, joins that minute:
    // the averages weighted by their samples.
    void lateSampleJoinsItsMinute()
    {
        StoreFolder folder;
        const qint64 t0 = UtcMs("2026-01-01T00:00:00Z");
        // The clock starts 40 days after the samples, so they are past the raw days as soon as
        // they are stored and the first maintenance folds them.
        VirtualUtcClock clock(t0 + 40 * kDay);
        HistoryStore store(folder.path(), settingsOn(clock));
        store.append(SampleAt(t0, kRoof, pvVoltage(100)));
        store.append(SampleAt(t0 + 10 * kSecond, kRoof, pvVoltage(200)));
        store.flush();
        store.maintainNow();
        store.append(SampleAt(t0 + 20 * kSecond, kRoof, pvVoltage(600)));
        store.flush();
        // The first fold left an average of 150 over 2 samples. Joining 600 gives (2 x 150 + 600)
        // / 3 = 300, or 30.0 V; a plain average of 150 and 600 would give 37.5 V. So a minute row
        // has to keep how many samples it stands for.
        store.maintainNow();

        HistoryReader reader(folder.path());
        const HistorySeries pv = reader.series(deviceNamed(reader, kRoof)->id, u"pv_voltage", t0, t0 + kMinute);
        QCOMPARE(pv.values.size(), 1);
        QCOMPARE(pv.values[0], 30.0);
        QCOMPARE(pv.minimum[0], 10.0);
        QCOMPARE(pv.maximum[0], 60.0);
    }

    // What retention frees goes back to the file system after each pass:
    // the free pages stay a small part of the file, and the file shrinks
    // to about its data, whether raw samples are folded into minute rows
    // (RawDays lowered: all but a day at once) or minute rows expire.
    void freedSpaceGoesBack_data()
    {
        QTest::addColumn<int>("rawDays");
        QTest::addColumn<qint64>("maintainedAt"); // days after the first sample
        QTest::newRow("raw samples folded") << 1 << qint64(4);
        QTest::newRow("minute rows expired") << 1 << qint64(6 * 366);
    }

    void freedSpaceGoesBack()
    {
        QFETCH(int, rawDays);
        QFETCH(qint64, maintainedAt);
        StoreFolder folder;
        const qint64 t0 = UtcMs("2026-01-01T00:00:00Z");
        VirtualUtcClock clock(t0);
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            appendDays(store, t0, 4);
        }
        const FilePages written = pagesOf(folder.path());
        QCOMPARE(written.autoVacuum, 2);

        clock.set(t0 + maintainedAt * kDay);
        HistorySettings settings = settingsOn(clock);
        settings.rawDays = rawDays;
        {
            HistoryStore store(folder.path(), settings);
            store.maintainNow();
            const FilePages open = pagesOf(folder.path());
            QVERIFY2(open.freeShare() < 0.02, qPrintable(QStringLiteral("%1 of %2 pages free").arg(open.free).arg(open.pages)));
        }
        const FilePages maintained = pagesOf(folder.path());
        QVERIFY2(maintained.freeShare() < 0.02,
                 qPrintable(QStringLiteral("%1 of %2 pages free").arg(maintained.free).arg(maintained.pages)));
        // Most of the raw rows went: so did most of the file.
        QVERIFY2(maintained.pages * 2 < written.pages,
                 qPrintable(QStringLiteral("%1 pages after, %2 before").arg(maintained.pages).arg(written.pages)));
        QCOMPARE(QFileInfo(folder.path()).size(), maintained.pages * pragmaOf(folder.path(), QStringLiteral("page_size")).toLongLong());
    }

    // A file written before the store gave space back is rewritten once,
    // at its first open, with every row as it was; later opens leave it.
    void olderFileIsConvertedOnce()
    {
        StoreFolder folder;
        const qint64 t0 = UtcMs("2026-01-01T00:00:00Z");
        VirtualUtcClock clock(t0 + 2 * kDay);
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            appendDays(store, t0, 2);
            store.append(SilenceAt(t0 + 2 * kDay, kRoof));
            store.flush();
            // Minute rows too, and the room their samples left.
            clock.set(t0 + 33 * kDay);
            store.maintainNow();
        }
        withoutAutoVacuum(folder.path());
        if (QTest::currentTestFailed())
            return;
        const QList<HistoryRow> before = everyRow(folder.path());
        QVERIFY(before.size() > 3 * 2 * 1440);
        QVERIFY(std::any_of(before.cbegin(), before.cend(), [](const HistoryRow &r) { return r.minute; }));
        QVERIFY(std::any_of(before.cbegin(), before.cend(), [](const HistoryRow &r) { return r.values.empty(); }));
        const int schemaBefore = pagesOf(folder.path()).schemaVersion;

        const auto sameRows = [&] {
            const QList<HistoryRow> after = everyRow(folder.path());
            QCOMPARE(after.size(), before.size());
            for (qsizetype i = 0; i < before.size(); ++i) {
                QCOMPARE(after[i].utcMs, before[i].utcMs);
                QCOMPARE(after[i].minute, before[i].minute);
                QCOMPARE(after[i].values, before[i].values);
            }
        };
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            QSignalSpy notices(&store, &HistoryStore::notice);
            store.flush();
            QCOMPARE(notices.count(), 0);
            QVERIFY(store.recording());
        }
        const FilePages converted = pagesOf(folder.path());
        QCOMPARE(converted.autoVacuum, 2);
        // A rewrite is what changes the schema's counter (SQLite's VACUUM
        // adds one), as no write of rows does.
        QVERIFY(converted.schemaVersion > schemaBefore);
        sameRows();
        if (QTest::currentTestFailed())
            return;

        {
            HistoryStore store(folder.path(), settingsOn(clock));
            store.append(SampleAt(clock.now(), kRoof, pvVoltage(1)));
            store.flush();
        }
        QCOMPARE(pagesOf(folder.path()).schemaVersion, converted.schemaVersion);
        QCOMPARE(pagesOf(folder.path()).autoVacuum, 2);
    }

    // The rewrite of a file of the earlier layout killed midway (the
    // writer's process, while the rewritten pages go into the log): the
    // file is as it was, every row there, and the next open rewrites it.
    void conversionKilledMidway()
    {
        StoreFolder folder;
        // Recent samples, for the child's retention by the system clock.
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 20 * kDay;
        {
            VirtualUtcClock clock(t0);
            HistoryStore store(folder.path(), settingsOn(clock));
            for (int d = 1; d <= 4; ++d)
                store.append(SampleAt(t0, QStringLiteral("Device %1").arg(d), pvVoltage(1), 1000, qint16(d)));
            store.flush();
        }
        // Some 50 MB of rows, written by SQLite itself: the rewrite takes
        // long enough to be caught in the middle.
        {
            const QString name = QStringLiteral("test_fill");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(folder.path());
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.prepare(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 300000)"
                                                 " INSERT OR REPLACE INTO samples (device, utc_ms, interval_ms, pv_voltage,"
                                                 " battery_voltage, grid_voltage)"
                                                 " SELECT d.id, ? + k * 1000, 1000, abs(random()) % 4000, k % 600, randomblob(8)"
                                                 " FROM n, devices AS d")));
                q.addBindValue(t0);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        withoutAutoVacuum(folder.path());
        if (QTest::currentTestFailed())
            return;
        const QList<qint64> before = samplesDigest(folder.path());
        QCOMPARE(before.value(0), 4 * 300'001);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral(HISTORY_STORE_CHILD), {folder.path()});
        QVERIFY(child.waitForStarted());
        // The rewritten file goes through the log: once a good part of it
        // is there, the rewrite is under way and not done.
        const QString log = folder.path() + QLatin1String("-wal");
        QElapsedTimer waited;
        waited.start();
        while (child.state() == QProcess::Running && QFileInfo(log).size() < 16 * 1024 * 1024 && waited.elapsed() < 60'000)
            QThread::usleep(200);
        if (child.state() != QProcess::Running)
            QSKIP("the rewrite ended before it could be stopped");
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(samplesDigest(folder.path()), before);
        QCOMPARE(pagesOf(folder.path()).autoVacuum, 0);
        {
            VirtualUtcClock clock(t0 + 10 * kDay);
            HistoryStore store(folder.path(), settingsOn(clock));
            QSignalSpy notices(&store, &HistoryStore::notice);
            store.flush();
            QCOMPARE(notices.count(), 0);
        }
        QCOMPARE(pagesOf(folder.path()).autoVacuum, 2);
        QCOMPARE(samplesDigest(folder.path()), before);
    }

    // A file that is not a store of ours, or damaged, is kept as the next
    // free numbered copy (with its log) and a new store is started; told
    // once. A zero-byte file has nothing to keep: the store starts in it.
    void badFile_data()
    {
        QTest::addColumn<BadFile>("bad");
        QTest::addColumn<QString>("keptAs"); // empty: nothing kept
        QTest::newRow("garbage bytes") << BadFile::Garbage << QStringLiteral("QMV_HISTORY.sqlite.damaged-1");
        // The name ending in 1 is taken here, so the file must go to 2 and leave the first copy as
        // it was.
        QTest::newRow("garbage beside an earlier copy") << BadFile::GarbageBesideEarlierCopy
                                                        << QStringLiteral("QMV_HISTORY.sqlite.damaged-2");
        QTest::newRow("garbage with its log") << BadFile::GarbageWithLog << QStringLiteral("QMV_HISTORY.sqlite.damaged-1");
        QTest::newRow("zero bytes") << BadFile::ZeroBytes << QString();
        QTest::newRow("foreign SQLite file") << BadFile::ForeignDatabase << QStringLiteral("QMV_HISTORY.sqlite.damaged-1");
        QTest::newRow("foreign application id") << BadFile::ForeignEmptyWithId
                                                << QStringLiteral("QMV_HISTORY.sqlite.damaged-1");
        QTest::newRow("damaged store") << BadFile::DamagedStore << QStringLiteral("QMV_HISTORY.sqlite.damaged-1");
    }

    void badFile()
    {
        QFETCH(BadFile, bad);
        QFETCH(QString, keptAs);
        StoreFolder folder;
        const QString path = folder.path();
        // Random bytes, different in each run. They will in practice not begin with the fixed
        // 16-byte text that opens an SQLite file, so this is no database at all.
        QByteArray garbage(8192, '\0');
        for (char &c : garbage)
            c = char(QRandomGenerator::global()->bounded(256));
        const QByteArray earlierCopy("an earlier copy, not to be overwritten");
        const QByteArray log("the log of the damaged file");

        switch (bad) {
        case BadFile::Garbage:
            writeFile(path, garbage);
            break;
        case BadFile::GarbageBesideEarlierCopy:
            writeFile(path, garbage);
            writeFile(path + QLatin1String(".damaged-1"), earlierCopy);
            break;
        case BadFile::GarbageWithLog:
            writeFile(path, garbage);
            // SQLite looks for its log and shared memory under these two names beside the file.
            // They have to move along with the file: left behind, they would lie next to the new
            // store as if they were its own.
            writeFile(path + QLatin1String("-wal"), log);
            writeFile(path + QLatin1String("-shm"), log);
            break;
        case BadFile::ZeroBytes:
            writeFile(path, QByteArray());
            break;
        case BadFile::ForeignDatabase:
            writeForeignDatabase(path, 0);
            break;
        case BadFile::ForeignEmptyWithId:
            writeForeignDatabase(path, 0x12345678);
            break;
        case BadFile::DamagedStore: {
            writeStoreWithSamples(path, 3000);
            // The store was closed, and SQLite moves its log into the main file when the last
            // connection closes, so these bytes hold all the samples.
            QByteArray bytes = contentOf(path);
            QVERIFY(bytes.size() > 8 * 4096);
            // A page in the middle of the samples' tree, overwritten.
            bytes.replace(5 * 4096, 4096, QByteArray(4096, '\xA5'));
            writeFile(path, bytes);
            break;
        }
        }
        // The files are written by helpers whose failed checks return only from the helper.
        // Without this stop the test would go on with a file other than the one the case is about.
        if (QTest::currentTestFailed())
            return;
        // Taken before the store sees the file, so that the kept copy can be compared byte for
        // byte.
        const QByteArray before = contentOf(path);

        VirtualUtcClock clock(UtcMs("2026-06-01T00:00:00Z"));
        HistoryStore store(path, settingsOn(clock));
        QSignalSpy notices(&store, &HistoryStore::notice);
        // This sample arrives before the bad file has been dealt with, and it must end up in the
        // new store: together with the one added at the end it makes the two rows counted there.
        store.append(SampleAt(clock.now(), kRoof, pvVoltage(1)));
        store.flush();

        QVERIFY(store.recording());
        QCOMPARE(store.status(), QString());
        if (keptAs.isEmpty()) {
            QCOMPARE(notices.count(), 0);
            QVERIFY(!QFile::exists(path + QLatin1String(".damaged-1")));
        } else {
            QCOMPARE(notices.count(), 1);
            // The notice has to name the copy, so that the user can find the old file.
            QVERIFY2(notices[0][0].toString().contains(keptAs), qPrintable(notices[0][0].toString()));
            QCOMPARE(contentOf(folder.filePath(keptAs)), before);
        }
        if (bad == BadFile::GarbageBesideEarlierCopy)
            QCOMPARE(contentOf(path + QLatin1String(".damaged-1")), earlierCopy);
        if (bad == BadFile::GarbageWithLog) {
            QCOMPARE(contentOf(folder.filePath(keptAs + QLatin1String("-wal"))), log);
            QCOMPARE(contentOf(folder.filePath(keptAs + QLatin1String("-shm"))), log);
        }

        // The new store records.
        store.append(SampleAt(clock.now() + 10 * kSecond, kRoof, pvVoltage(2)));
        store.flush();
        QCOMPARE(storedRows(path, kRoof), 2);
        // Recording on in the new store adds no second notice.
        QCOMPARE(notices.count(), keptAs.isEmpty() ? 0 : 1);
    }

    // A store written by a later version is neither changed nor moved:
    // recording is off, told once.
    void newerStoreIsLeftAlone()
    {
        StoreFolder folder;
        writeStoreWithSamples(folder.path(), 10);
        {
            const QString name = QStringLiteral("test_newer");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(folder.path());
                QVERIFY(db.open());
                QSqlQuery q(db);
                // One above the version this program writes is enough to make the file a later
                // one, and it stays so when the current version goes up.
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(HistorySchema::currentVersion() + 1)));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        const QByteArray before = contentOf(folder.path());

        VirtualUtcClock clock(UtcMs("2026-06-01T00:00:00Z"));
        {
            HistoryStore store(folder.path(), settingsOn(clock));
            QSignalSpy notices(&store, &HistoryStore::notice);
            store.append(SampleAt(clock.now(), kRoof, pvVoltage(1)));
            store.flush();
            // A second round, to show that a store that is off stays silent and does not tell the
            // user again with each write.
            store.append(SampleAt(clock.now() + 10 * kSecond, kRoof, pvVoltage(1)));
            store.flush();
            QVERIFY(!store.recording());
            QCOMPARE(notices.count(), 1);
            QVERIFY(store.status().startsWith(QLatin1String("History off")));
        }
        // Compared after the store has closed, so a change made on closing would be found as well.
        QCOMPARE(contentOf(folder.path()), before);
        QVERIFY(!QFile::exists(folder.path() + QLatin1String(".damaged-1")));
        HistoryReader reader(folder.path());
        // The reader refuses the later version too, since it cannot know what the tables mean
        // there.
        QVERIFY(!reader.isOpen());
    }

    // Where the store cannot be written: recording off for the run, told
    // once, appends dropped, nothing else happens.
    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder inside a file") << QStringLiteral("inside a file");
        QTest::newRow("folder without write permission") << QStringLiteral("no permission");
        QTest::newRow("store in a folder that became read-only") << QStringLiteral("store, then no permission");
    }

    void unwritableFolder()
    {
        QFETCH(QString, how);
        StoreFolder folder;
        QString path;
        const QString locked = folder.filePath(QStringLiteral("locked"));
        if (how == QLatin1String("inside a file")) {
            // A plain file stands where a folder would be needed, so the path cannot be made by
            // any user, root included. That is why this case is not skipped below.
            writeFile(folder.filePath(QStringLiteral("plain")), "a file");
            path = folder.filePath(QStringLiteral("plain/QMV_HISTORY.sqlite"));
        } else {
            QVERIFY(QDir(folder.folder()).mkdir(QStringLiteral("locked")));
            path = QDir(locked).filePath(QLatin1String(kHistoryFileName));
            if (how.startsWith(QLatin1String("store")))
                writeStoreWithSamples(path, 5);
            // The owner may list and enter the folder but not create anything in it. In the third
            // case the store file is already there, yet SQLite still cannot make the log it needs
            // beside it.
            QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        }
        // QTemporaryDir can remove the folder only if it may write there. The guard is declared
        // after the StoreFolder and so runs before its cleanup, and before the skip, so that it
        // covers that way out too. In the first case there is no such folder and the call has no
        // effect.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (how != QLatin1String("inside a file") && !permissionsHold(locked))
            QSKIP("this user may write where the permissions say no (root)");

        VirtualUtcClock clock(UtcMs("2026-06-01T00:00:00Z"));
        HistoryStore store(path, settingsOn(clock));
        QSignalSpy notices(&store, &HistoryStore::notice);
        QSignalSpy status(&store, &HistoryStore::statusChanged);
        store.flush();
        // A hundred samples after the failure: they are dropped, and the counts of one notice and
        // one change of status below show that they cause no further messages.
        for (int i = 0; i < 100; ++i)
            store.append(SampleAt(clock.now() + i * 10 * kSecond, kRoof, pvVoltage(i)));
        store.flush();
        QVERIFY(!store.recording());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(status.count(), 1);
        QVERIFY2(store.status().startsWith(QLatin1String("History off")), qPrintable(store.status()));
        QVERIFY(!QFile::exists(path + QLatin1String(".damaged-1")));
    }

    // A full disk (a size limit here): recording pauses and says so once,
    // the samples of the pause are dropped, and once there is room again a
    // write a minute later resumes by itself.
    void fullDiskPausesAndResumes()
    {
        StoreFolder folder;
        const qint64 t0 = UtcMs("2026-01-01T00:00:00Z");
        VirtualUtcClock clock(t0);
        HistorySettings settings = settingsOn(clock);
        // Room for 24 pages of 4096 bytes, so the limit is met after a short run of samples
        // instead of a full disk.
        settings.maxBytes = 96 * 1024;
        HistoryStore store(folder.path(), settings);
        QSignalSpy status(&store, &HistoryStore::statusChanged);
        QSignalSpy notices(&store, &HistoryStore::notice);

        int written = 0;
        // The loop ends when the store reports a status. The upper bound only makes the test fail,
        // instead of running forever, should the limit not take hold.
        for (; written < 100'000 && store.status().isEmpty(); ++written) {
            // The clock moves along with the samples because the store measures its pause on it.
            clock.advance(10 * kSecond);
            store.append(SampleAt(clock.now(), kRoof, pvVoltage(written % 1000)));
            // The limit shows only when something is written. Waiting for the worker every 20
            // samples keeps the loop from running far ahead of the status it looks at.
            if (written % 20 == 0)
                store.flush();
        }
        store.flush();
        QVERIFY2(store.status().contains(QLatin1String("disk full")), qPrintable(store.status()));
        QVERIFY(store.status().contains(QLatin1String("dropped")));
        // A pause is not the same as recording being off: the store still counts as recording and
        // will try again, whereas in an unwritable folder it is off for the run.
        QVERIFY(store.recording());
        QCOMPARE(status.count(), 1);
        QCOMPARE(notices.count(), 0);
        QVERIFY(QFileInfo(folder.path()).size() <= settings.maxBytes);

        // Within the minute: dropped, and told no more.
        clock.advance(10 * kSecond);
        // Kept to look for this very sample at the end, where it must not be found: samples of the
        // pause are dropped, not held back and written later.
        const qint64 duringPause = clock.now();
        store.append(SampleAt(duringPause, kRoof, pvVoltage(7)));
        store.flush();
        QCOMPARE(status.count(), 1);

        // Room again (retention frees it, years later), and a minute on.
        clock.set(t0 + 6 * 365 * kDay);
        // Six years on, the stored samples are past the years for which even minute rows are kept,
        // so this run deletes them and leaves free pages within the limit.
        store.maintainNow();
        // One second more than the minute, so that the next write is tried again.
        clock.advance(61 * kSecond);
        store.append(SampleAt(clock.now(), kRoof, pvVoltage(9)));
        store.flush();
        QCOMPARE(store.status(), QString());
        // The two changes are the pause and its end.
        QCOMPARE(status.count(), 2);

        HistoryReader reader(folder.path());
        const qint64 id = deviceNamed(reader, kRoof)->id;
        QCOMPARE(reader.rowCount(id, duringPause, duringPause + 1), 0);
        // A range of one millisecond holds exactly the sample just written: the end is not part of
        // it, and 9 tenths read as 0.9 V.
        const HistorySeries after = reader.series(id, u"pv_voltage", clock.now(), clock.now() + 1);
        QCOMPARE(after.values, QList<double>{0.9});
    }
};

// Runs the tests with a QCoreApplication and no window system. The .moc file is included after it
// because the test class, with its Q_OBJECT, is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
