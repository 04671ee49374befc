// How large the history file grows against the data it holds, on real
// files in a temporary folder. Devices sampled at an interval for a run of
// days, written as the recorder hands them over and flushed every simulated
// hour, with the store's maintenance (daily energy, then retention) every
// simulated hour too, as the writer runs it:
//
//   hourly      raw samples of 31 days, then minute rows: what retention
//               frees every hour is about what the next hour needs;
//   lowered     every sample kept raw for the run (RawDays above it), then
//               RawDays set back to 31, as an operator may: the first
//               maintenance folds all but a month at once, and frees most
//               of the file;
//   conversion  the hourly file laid out as before the store gave space
//               back (no auto_vacuum), opened by the store: how long its
//               one conversion takes, and the file after it; its data is
//               what a conversion copies, its free pages are left behind.
//
// Each with the file (and its log) against its data, the pages in use
// without the free ones, and per device-year.
//
//   history_space [--devices N] [--days N] [--interval S] [--parts LIST]
//       (default 8 devices, 365 days, 10 s, hourly,lowered,conversion)
//
// Plain lines, one figure each.

#include "bench_samples.h"
#include "history_reader.h"
#include "history_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <limits>

namespace {

using bench::kDay;
constexpr qint64 kHour = 3'600'000;

double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

struct FileFigures
{
    qint64 fileBytes = 0; // the file and its log
    qint64 logBytes = 0;
    qint64 pageSize = 0;
    qint64 pages = 0;
    qint64 freePages = 0;
    int autoVacuum = 0;
    qint64 dataBytes() const { return (pages - freePages) * pageSize; }
};

FileFigures figuresOf(const QString &path)
{
    FileFigures f;
    f.logBytes = QFileInfo(path + QLatin1String("-wal")).size();
    f.fileBytes = QFileInfo(path).size() + f.logBytes;
    const QString name = QStringLiteral("bench_space");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            const auto pragma = [&](const char *what) {
                return q.exec(QStringLiteral("PRAGMA ") + QLatin1String(what)) && q.next() ? q.value(0).toLongLong() : 0;
            };
            f.pageSize = pragma("page_size");
            f.pages = pragma("page_count");
            f.freePages = pragma("freelist_count");
            f.autoVacuum = int(pragma("auto_vacuum"));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return f;
}

void print(const char *what, const FileFigures &f, double deviceYears)
{
    std::printf("%s: file %.1f MB (log %.1f MB), data %.1f MB, free pages %.0f%%, file/data %.2f;"
                " %.1f MB a device-year (data %.1f MB); auto_vacuum %d\n",
                what, mb(f.fileBytes), mb(f.logBytes), mb(f.dataBytes()),
                f.pages ? 100.0 * double(f.freePages) / double(f.pages) : 0.0,
                f.dataBytes() ? double(f.fileBytes) / double(f.dataBytes()) : 0.0, mb(f.fileBytes) / deviceYears,
                mb(f.dataBytes()) / deviceYears, f.autoVacuum);
}

qint64 rowsOf(const QString &path)
{
    HistoryReader reader(path);
    qint64 rows = 0;
    for (const HistoryDevice &d : reader.devices())
        rows += reader.rowCount(d.id, 0, std::numeric_limits<qint64>::max());
    return rows;
}

// A copy of the file as a store without auto_vacuum would have it.
bool writeUnvacuumedCopy(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        return false;
    const QString name = QStringLiteral("bench_copy");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(to);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("PRAGMA auto_vacuum = NONE")) && q.exec(QStringLiteral("VACUUM"));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

struct Run
{
    int devices = 8;
    int days = 365;
    int intervalMs = 10'000;
    double deviceYears() const { return devices * days / 365.0; }
};

const qint64 kStart = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

HistorySettings settingsOn(const bench::Clock &clock, int rawDays)
{
    HistorySettings settings = clock.settings();
    settings.zone = QTimeZone("Europe/Berlin");
    settings.rawDays = rawDays;
    return settings;
}

// Writes the run into a store at path, keeping raw samples for rawDays,
// and leaves the clock at its end.
void writeRun(const Run &run, const QString &path, bench::Clock &clock, int rawDays, const char *part)
{
    const qint64 end = kStart + run.days * kDay;
    clock.now->store(kStart);
    QElapsedTimer timer;
    timer.start();
    HistoryStore store(path, settingsOn(clock, rawDays));
    qint64 nextHour = kStart + kHour;
    for (qint64 t = kStart; t < end; t += run.intervalMs) {
        for (int device = 0; device < run.devices; ++device)
            store.append(bench::sampleAt(t, device, run.intervalMs));
        if (t + run.intervalMs >= nextHour) {
            clock.now->store(nextHour);
            store.flush();
            store.maintainNow();
            nextHour += kHour;
        }
    }
    store.flush();
    std::printf("%s: %d devices at %d s for %d days (%.1f device-years), raw samples kept %d days, written in %.0f s\n",
                part, run.devices, run.intervalMs / 1000, run.days, run.deviceYears(), rawDays,
                double(timer.elapsed()) / 1000.0);
    print(QByteArray(part).append(": while the store is open").constData(), figuresOf(path), run.deviceYears());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Each figure as soon as it is known: the whole run takes minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser parser;
    parser.addOption({"devices", "Devices on the line (default 8).", "N", "8"});
    parser.addOption({"days", "Days recorded (default 365).", "N", "365"});
    parser.addOption({"interval", "Seconds between a device's samples (default 10).", "S", "10"});
    parser.addOption({"parts", "Which parts, comma separated (default hourly,lowered,conversion).", "LIST",
                      "hourly,lowered,conversion"});
    parser.process(app);
    Run run;
    run.devices = std::max(1, parser.value("devices").toInt());
    run.days = std::max(32, parser.value("days").toInt());
    run.intervalMs = int(std::clamp(parser.value("interval").toInt(), 2, 300)) * 1000;
    const QStringList parts = parser.value("parts").split(QLatin1Char(','));
    const double deviceYears = run.deviceYears();
    QTemporaryDir dir;
    bench::Clock clock;
    int failures = 0;

    const QString hourly = dir.filePath(QStringLiteral("hourly.sqlite"));
    if (parts.contains(QLatin1String("hourly")) || parts.contains(QLatin1String("conversion"))) {
        writeRun(run, hourly, clock, 31, "hourly");
        print("hourly: closed", figuresOf(hourly), deviceYears);
    }

    if (parts.contains(QLatin1String("lowered"))) {
        const QString path = dir.filePath(QStringLiteral("lowered.sqlite"));
        writeRun(run, path, clock, run.days + 1, "lowered");
        const qint64 rows = rowsOf(path);
        QElapsedTimer timer;
        timer.start();
        {
            HistoryStore store(path, settingsOn(clock, 31));
            store.maintainNow();
            std::printf("lowered: RawDays 31, the first maintenance done in %.0f s\n", double(timer.elapsed()) / 1000.0);
            print("lowered: while the store is open", figuresOf(path), deviceYears);
        }
        print("lowered: closed", figuresOf(path), deviceYears);
        std::printf("lowered: rows %lld before (raw), %lld after (raw and minute rows)\n", qlonglong(rows),
                    qlonglong(rowsOf(path)));
    }

    if (parts.contains(QLatin1String("conversion"))) {
        const QString old = dir.filePath(QStringLiteral("unvacuumed.sqlite"));
        if (!writeUnvacuumedCopy(hourly, old)) {
            std::printf("conversion: the copy without auto_vacuum could not be written\n");
            return 1;
        }
        const qint64 rowsBefore = rowsOf(old);
        print("conversion: before", figuresOf(old), deviceYears);
        for (const char *when : {"first open", "second open"}) {
            QElapsedTimer timer;
            timer.start();
            HistoryStore store(old, clock.settings());
            store.flush();
            std::printf("conversion: %s, the store ready in %.1f s\n", when, double(timer.elapsed()) / 1000.0);
            print("conversion: after", figuresOf(old), deviceYears);
        }
        const qint64 rowsAfter = rowsOf(old);
        std::printf("conversion: rows %lld before, %lld after\n", qlonglong(rowsBefore), qlonglong(rowsAfter));
        failures += rowsBefore != rowsAfter;
    }
    return failures ? 1 : 0;
}
