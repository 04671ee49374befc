// The history store's costs, on real files in a temporary folder:
//
//   insert      what a sample costs from append() to its commit, as the
//               median over batches of the writer's transaction size;
//   size        the file after a year of one device at 10 s, retention
//               running on a stepped clock as it would every hour: 31 days
//               of raw samples, the rest as minute rows; the same minute
//               rows as the first version of the file kept them (a column
//               per value), for comparison;
//   day         loading one day of one quantity through the reader, raw
//               samples and minute rows, and a day of 8 devices;
//   energy      30 days of daily energy for each of 8 devices: the days the
//               writer keeps and today from the rows, as the History window
//               asks; and every day worked out from the rows, as for a zone
//               whose days are not kept.
//
//   history_store [--year-days N] [--runs N]
//
// Times are medians over the runs; plain lines, one figure each.

#include "bench_samples.h"
#include "history_minute.h"
#include "history_reader.h"
#include "history_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::kDay;
constexpr int kInterval = 10'000;
constexpr int kSamplesADay = int(kDay / kInterval);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

HistorySample sampleAt(qint64 utcMs, int device)
{
    return bench::sampleAt(utcMs, device, kInterval);
}

using bench::Clock;

qint64 fileBytes(const QString &path)
{
    qint64 bytes = 0;
    for (const char *suffix : {"", "-wal"})
        bytes += QFileInfo(path + QLatin1String(suffix)).size();
    return bytes;
}

// Bytes of a table's pages; 0 when SQLite has no dbstat table.
qint64 tableBytes(const QString &path, const QString &table)
{
    const QString name = QStringLiteral("bench_dbstat");
    qint64 bytes = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name = ?"));
            q.addBindValue(table);
            if (q.exec() && q.next())
                bytes = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return bytes;
}

// The minute rows of a file copied into a table laid out as the first
// version kept them, a column per value (sum, lowest, highest of every
// quantity; an extreme the rows no longer keep is taken as the average,
// which for this benchmark's constant status words and zero codes is what
// it was). Bytes of that table's pages.
qint64 columnPerValueBytes(const QString &path)
{
    const QString name = QStringLiteral("bench_columns");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            return 0;
        QStringList columns;
        QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
        for (const MinuteField &field : MinuteLayout()) {
            for (const char *part : {"_sum", "_min", "_max"}) {
                columns << QString(field.key) + QLatin1String(part) + QLatin1String(" INTEGER");
                marks << QStringLiteral("?");
            }
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE column_minutes (device INTEGER NOT NULL, utc_ms INTEGER NOT NULL,"
                              " interval_ms INTEGER NOT NULL, answered INTEGER NOT NULL, %1,"
                              " PRIMARY KEY (device, utc_ms)) WITHOUT ROWID")
                   .arg(columns.join(QLatin1String(", "))));
        db.transaction();
        QSqlQuery read(db);
        read.setForwardOnly(true);
        read.exec(QStringLiteral("SELECT device, utc_ms, interval_ms, answered, quantities FROM minutes ORDER BY device, utc_ms"));
        q.prepare(QStringLiteral("INSERT INTO column_minutes VALUES (%1)").arg(marks.join(QLatin1String(", "))));
        const QVariant none(QMetaType::fromType<qint64>());
        while (read.next()) {
            const qint64 answered = read.value(3).toLongLong();
            const std::vector<MinuteValue> values = UnpackMinute(read.value(4).toByteArray(), answered);
            int column = 0;
            for (int i = 0; i < 4; ++i)
                q.bindValue(column++, read.value(i));
            for (std::size_t i = 0; i < MinuteLayout().size(); ++i) {
                const bool has = i < values.size();
                const qint64 average = has ? values[i].sum / answered : 0;
                q.bindValue(column++, has ? QVariant(values[i].sum) : none);
                q.bindValue(column++, has ? QVariant(values[i].lowest.value_or(average)) : none);
                q.bindValue(column++, has ? QVariant(values[i].highest.value_or(average)) : none);
            }
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return tableBytes(path, QStringLiteral("column_minutes"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Each figure as soon as it is known: the whole run takes minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser parser;
    parser.addOption({"year-days", "Days of the one-device year (default 365).", "N", "365"});
    parser.addOption({"runs", "Runs of each timed read (default 15).", "N", "15"});
    parser.process(app);
    const int yearDays = std::max(40, parser.value("year-days").toInt());
    const int runs = std::max(1, parser.value("runs").toInt());
    QTemporaryDir dir;
    const QTimeZone zone("Europe/Berlin");
    const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

    // Insert: batches as the writer makes them (one transaction each): a
    // second of 8 devices at the shortest interval is small, so larger
    // batches as a busy bus or a late worker gives them.
    {
        Clock clock;
        clock.now->store(start);
        const QString path = dir.filePath(QStringLiteral("insert.sqlite"));
        HistoryStore store(path, clock.settings());
        store.flush();
        for (const int batch : {8, 1000}) {
            std::vector<double> perSample;
            qint64 t = start;
            for (int b = 0; b < std::max(30, 20'000 / batch); ++b) {
                QElapsedTimer timer;
                timer.start();
                for (int k = 0; k < batch; ++k, t += kInterval / 8)
                    store.append(sampleAt(t, k % 8));
                store.flush();
                perSample.push_back(msSince(timer) * 1000.0 / batch);
            }
            std::printf("insert: batches of %d samples: median %.1f us a sample\n", batch, median(perSample));
        }
    }

    // Size: a year of one device, retention as every hour (here once a
    // simulated day, which leaves the same file).
    const QString yearPath = dir.filePath(QStringLiteral("year.sqlite"));
    {
        Clock clock;
        clock.now->store(start);
        QElapsedTimer timer;
        timer.start();
        HistoryStore store(yearPath, clock.settings());
        qint64 t = start;
        for (int day = 0; day < yearDays; ++day) {
            for (int k = 0; k < kSamplesADay; ++k, t += kInterval)
                store.append(sampleAt(t, 0));
            clock.now->store(t);
            store.flush();
            store.maintainNow();
        }
        std::printf("size:   %d days of one device at 10 s, retention running: file %.1f MB (made in %.0f s)\n", yearDays,
                    double(fileBytes(yearPath)) / 1e6, msSince(timer) / 1000.0);
    }
    const double rawMb = double(tableBytes(yearPath, QStringLiteral("samples"))) / 1e6;
    const double minuteMb = double(tableBytes(yearPath, QStringLiteral("minutes"))) / 1e6;
    if (rawMb > 0) {
        // The raw days are a constant part; the minute rows grow.
        const double minutesAYear = minuteMb / (yearDays - 31) * 365.0;
        std::printf("size:   raw samples of 31 days %.1f MB; minute rows %.1f MB, %.1f MB a device-year\n", rawMb,
                    minuteMb, minutesAYear);
        std::printf("size:   a device at steady state (31 days raw, 5 years of minute rows): about %.0f MB\n",
                    rawMb + 5 * minutesAYear);
        const double columnsMb = double(columnPerValueBytes(yearPath)) / 1e6;
        std::printf("size:   the same minute rows with a column per value (the first version's layout): %.1f MB, "
                    "%.1f MB a device-year\n",
                    columnsMb, columnsMb / (yearDays - 31) * 365.0);
    }

    // Day: one quantity, a recent day (raw) and an old one (minute rows).
    {
        HistoryReader reader(yearPath);
        const qint64 device = reader.devices().front().id;
        const qint64 last = reader.devices().front().lastUtcMs;
        for (const auto &[what, from] : {std::pair{"raw samples", last - 2 * kDay}, std::pair{"minute rows", start + kDay}}) {
            std::vector<double> ms;
            qsizetype points = 0;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                points = reader.series(device, u"pv_voltage", from, from + kDay).values.size();
                ms.push_back(msSince(timer));
            }
            std::printf("day:    one quantity, a day of %s (%lld points): median %.2f ms\n", what, qlonglong(points),
                        median(ms));
        }
    }

    // Energy and a day of 8 devices: 31 days of raw samples each, up to
    // 22:00 of the last day.
    {
        Clock clock;
        const qint64 from = start + 200 * kDay;
        const QString path = dir.filePath(QStringLiteral("eight.sqlite"));
        const qint64 end = from + 31 * kDay + 20 * 3'600'000;
        HistorySettings settings = clock.settings();
        settings.zone = zone;
        clock.now->store(end);
        {
            HistoryStore store(path, settings);
            // Flushed every simulated hour: the store's queue holds a few
            // hours of a busy bus, no more.
            for (qint64 k = 0; from + k * kInterval < end; ++k) {
                for (int device = 0; device < 8; ++device)
                    store.append(sampleAt(from + k * kInterval, device));
                if (k % 360 == 359)
                    store.flush();
            }
            store.flush();
            // The writer's daily energy, as its maintenance at open or in
            // the hour after midnight works it out.
            QElapsedTimer timer;
            timer.start();
            store.maintainNow();
            std::printf("energy: the writer works out 31 days of 8 devices in %.0f ms\n", msSince(timer));
        }
        HistoryReader reader(path);
        const QList<HistoryDevice> devices = reader.devices();
        const QDate today = QDateTime::fromMSecsSinceEpoch(end - 1, zone).date();

        {
            std::vector<double> ms;
            qsizetype points = 0;
            const qint64 dayFrom = QDateTime(today.addDays(-1), QTime(0, 0), zone).toMSecsSinceEpoch();
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                points = 0;
                for (const HistoryDevice &d : devices)
                    points += reader.series(d.id, u"solar_power", dayFrom, dayFrom + kDay).values.size();
                ms.push_back(msSince(timer));
            }
            std::printf("day:    one quantity, a day of raw samples of %lld devices (%lld points): median %.2f ms\n",
                        qlonglong(devices.size()), qlonglong(points), median(ms));
        }

        const QTimeZone unkept("Asia/Tokyo");
        for (const auto &[what, asked] : {std::pair{"kept days and today", zone}, std::pair{"worked out from the rows", unkept}}) {
            const QDate last = QDateTime::fromMSecsSinceEpoch(end - 1, asked).date();
            std::vector<double> ms;
            int complete = 0;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                complete = 0;
                for (const HistoryDevice &d : devices) {
                    for (const DeviceDayEnergy &e : reader.dailyEnergy(d.id, last.addDays(-29), last, asked))
                        complete += e.complete;
                }
                ms.push_back(msSince(timer));
            }
            std::printf("energy: 30 days of daily energy for %lld devices, %s (%d complete days): median %.1f ms\n",
                        qlonglong(devices.size()), what, complete, median(ms));
        }
    }

    return 0;
}
