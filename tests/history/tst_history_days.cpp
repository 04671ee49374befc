// The daily energy the store keeps: the same as worked out from the rows
// (steady, a gap, the days the clocks change, after the raw days), read
// only for the zone it was worked out in, worked out again after a sample
// stored late or a change of zone, and gone with the rows it came from.

#include "history_reader.h"
#include "history_samples.h"
#include "history_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString kRoof = QStringLiteral("Roof");
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

qint64 midnight(QDate day, const QTimeZone &zone = berlin())
{
    return QDateTime(day, QTime(0, 0), zone).toMSecsSinceEpoch();
}

// Solar power from the MPPT current (0.1 A) at 50.0 V; 230 W out.
LiveRegisters power(int mpptTenthsOfAmpere)
{
    return RegistersWith({{LiveSlot::MpptCurrent, mpptTenthsOfAmpere},
                          {LiveSlot::BatteryVoltage, 500},
                          {LiveSlot::OutputCurrent, 10},
                          {LiveSlot::OutputVoltage, 230}});
}

// A store on a stepped clock that keeps the days of one zone, opened and
// closed again as the test needs.
class StoreBench
{
public:
    explicit StoreBench(qint64 startUtcMs)
        : clock(startUtcMs)
    {
    }

    QString path() const { return m_dir.filePath(QLatin1String(kHistoryFileName)); }
    HistoryStore &open(const QTimeZone &zone = berlin())
    {
        HistorySettings s;
        s.nowUtcMs = clock.function();
        s.zone = zone;
        m_store = std::make_unique<HistoryStore>(path(), s);
        return *m_store;
    }
    void close() { m_store.reset(); }
    HistoryStore &store() { return *m_store; }

    // Samples every 10 s from `from` up to `to`; silent where asked.
    void record(qint64 from, qint64 to, const std::function<int(qint64)> &mppt,
                const std::function<bool(qint64)> &silent = [](qint64) { return false; })
    {
        for (qint64 t = from; t < to; t += 10 * kSecond)
            m_store->append(silent(t) ? SilenceAt(t, kRoof) : SampleAt(t, kRoof, power(mppt(t))));
        m_store->flush();
    }

    QList<DeviceDayEnergy> energy(QDate first, QDate last, const QTimeZone &zone = berlin()) const
    {
        HistoryReader reader(path());
        return reader.dailyEnergy(reader.devices().front().id, first, last, zone);
    }

    // The kept days' local dates and zones, through a connection of the
    // test's own.
    QList<QPair<QString, QString>> keptDays() const
    {
        QList<QPair<QString, QString>> days;
        query(QStringLiteral("SELECT day, zone FROM days ORDER BY from_ms"), [&](QSqlQuery &q) {
            days.append({q.value(0).toString(), q.value(1).toString()});
        });
        return days;
    }
    void exec(const QString &sql) const
    {
        query(sql, [](QSqlQuery &) {});
    }

    VirtualUtcClock clock;

private:
    void query(const QString &sql, const std::function<void(QSqlQuery &)> &row) const
    {
        const QString name = QStringLiteral("test_days");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            while (q.next())
                row(q);
        }
        QSqlDatabase::removeDatabase(name);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<HistoryStore> m_store;
};

// The same days, to the last bit.
void compareDays(const QList<DeviceDayEnergy> &actual, const QList<DeviceDayEnergy> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype d = 0; d < actual.size(); ++d) {
        const QString what = expected[d].date.toString(Qt::ISODate);
        QCOMPARE(actual[d].date, expected[d].date);
        QVERIFY2(actual[d].solarKWh == expected[d].solarKWh,
                 qPrintable(QStringLiteral("%1: solar %2, worked out %3").arg(what).arg(actual[d].solarKWh, 0, 'g', 17).arg(expected[d].solarKWh, 0, 'g', 17)));
        QVERIFY2(actual[d].outputKWh == expected[d].outputKWh, qPrintable(what));
        QVERIFY2(actual[d].complete == expected[d].complete, qPrintable(what));
    }
}

enum class Recording { Steady, Varying, SilentHour };

} // namespace

Q_DECLARE_METATYPE(Recording)

class TestHistoryDays : public QObject
{
    Q_OBJECT

private slots:
    // Three days recorded with their edges; the writer's maintenance a day
    // later, or after the raw days, when the samples have become minute
    // rows: the kept days are those a reader worked out from the samples.
    void keptAsWorkedOut_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<qint64>("maintainedAfter");
        QTest::newRow("steady") << QDate(2026, 6, 9) << Recording::Steady << 2 * kDay;
        QTest::newRow("varying") << QDate(2026, 6, 9) << Recording::Varying << 2 * kDay;
        QTest::newRow("an hour of silence") << QDate(2026, 6, 9) << Recording::SilentHour << 2 * kDay;
        QTest::newRow("clocks forward") << QDate(2026, 3, 28) << Recording::Varying << 2 * kDay;
        QTest::newRow("clocks back") << QDate(2026, 10, 24) << Recording::Varying << 2 * kDay;
        QTest::newRow("after the raw days") << QDate(2026, 6, 9) << Recording::Varying << 40 * kDay;
    }

    void keptAsWorkedOut()
    {
        QFETCH(QDate, first);
        QFETCH(Recording, recording);
        QFETCH(qint64, maintainedAfter);
        const QDate last = first.addDays(2);
        const qint64 from = midnight(first) - 10 * kMinute;
        const qint64 to = midnight(last.addDays(1)) + 10 * kMinute;
        StoreBench bench(from);
        bench.open();
        const qint64 noon = midnight(first.addDays(1)) + 12 * kHour;
        bench.record(
            from, to,
            [&](qint64 t) { return recording == Recording::Varying ? 100 + int((t / (10 * kSecond)) % 37) * 3 : 100; },
            [&](qint64 t) { return recording == Recording::SilentHour && t >= noon && t < noon + kHour; });
        QVERIFY(bench.keptDays().isEmpty());
        const QList<DeviceDayEnergy> workedOut = bench.energy(first.addDays(-1), last.addDays(1));

        bench.clock.set(to + maintainedAfter);
        bench.store().maintainNow();
        // Every day with rows, the edges' too.
        QCOMPARE(bench.keptDays().size(), 5);
        compareDays(bench.energy(first.addDays(-1), last.addDays(1)), workedOut);
        if (recording == Recording::SilentHour)
            QVERIFY(!workedOut[2].complete);
        else
            QVERIFY(workedOut[1].complete && workedOut[2].complete && workedOut[3].complete);
    }

    // A day is kept once it is over, an hour past its midnight, for the
    // samples across midnight: not before.
    void onlyFinishedDaysAreKept()
    {
        const QDate day(2026, 6, 10);
        StoreBench bench(midnight(day));
        bench.open();
        bench.record(midnight(day), midnight(day.addDays(1)) + 30 * kMinute, [](qint64) { return 100; });
        bench.clock.set(midnight(day.addDays(1)) + 59 * kMinute);
        bench.store().maintainNow();
        QVERIFY(bench.keptDays().isEmpty());
        bench.clock.set(midnight(day.addDays(1)) + 61 * kMinute);
        bench.store().maintainNow();
        QCOMPARE(bench.keptDays(), (QList<QPair<QString, QString>>{{QStringLiteral("2026-06-10"), QStringLiteral("Europe/Berlin")}}));
    }

    // A kept day answers only for its zone: a reader in another zone (even
    // one with the same midnights) works the day out from the rows.
    void keptOnlyForItsZone()
    {
        const QDate day(2026, 6, 10);
        StoreBench bench(midnight(day));
        bench.open();
        bench.record(midnight(day) - kHour, midnight(day.addDays(1)) + kHour, [](qint64) { return 100; });
        bench.clock.set(midnight(day.addDays(3)));
        bench.store().maintainNow();
        // Marked, so that a kept day read shows.
        bench.exec(QStringLiteral("UPDATE days SET solar_kwh = 1000 WHERE day = '2026-06-10'"));

        QCOMPARE(bench.energy(day, day).front().solarKWh, 1000.0);
        for (const char *other : {"Europe/Paris", "Asia/Tokyo"}) {
            const QList<DeviceDayEnergy> days = bench.energy(day, day, QTimeZone(other));
            QVERIFY2(days.front().solarKWh < 13.0, other);
        }
        QVERIFY(std::abs(bench.energy(day, day, QTimeZone("Europe/Paris")).front().solarKWh - 12.0) < 1e-9);
    }

    // A sample stored after its day was kept (a late sample, a queue that
    // fell behind): the day reads from the rows at once, and is kept again
    // by the next maintenance; days it does not reach stay kept.
    void lateSampleWorksTheDayOutAgain()
    {
        const QDate day(2026, 6, 10);
        const qint64 noon = midnight(day) + 12 * kHour;
        StoreBench bench(midnight(day));
        bench.open();
        bench.record(midnight(day.addDays(-2)), midnight(day.addDays(2)), [](qint64) { return 100; },
                     [&](qint64 t) { return t >= noon && t < noon + kHour; });
        bench.clock.set(midnight(day.addDays(3)));
        bench.store().maintainNow();
        QCOMPARE(bench.keptDays().size(), 4);
        QVERIFY(!bench.energy(day, day).front().complete);

        // The silent hour's samples, as the device had them after all.
        bench.record(noon, noon + kHour, [](qint64) { return 100; });
        const QList<DeviceDayEnergy> now = bench.energy(day, day);
        QVERIFY(now.front().complete);
        QVERIFY(std::abs(now.front().solarKWh - 12.0) < 1e-9);
        QCOMPARE(bench.keptDays().size(), 3);

        bench.store().maintainNow();
        QCOMPARE(bench.keptDays().size(), 4);
        compareDays(bench.energy(day, day), now);
    }

    // The store opened in another zone: the days are worked out again in
    // it; a reader in the first zone gets the same days as before, from
    // the rows.
    void anotherZoneWorksTheDaysOutAgain()
    {
        const QDate first(2026, 6, 9);
        StoreBench bench(midnight(first));
        bench.open();
        bench.record(midnight(first) - kDay, midnight(first.addDays(3)) + kDay,
                     [](qint64 t) { return 100 + int((t / (10 * kSecond)) % 29); });
        bench.clock.set(midnight(first.addDays(6)));
        bench.store().maintainNow();
        const QList<DeviceDayEnergy> inBerlin = bench.energy(first, first.addDays(2));
        bench.close();

        const QTimeZone newYork("America/New_York");
        bench.open(newYork).maintainNow();
        const QList<QPair<QString, QString>> kept = bench.keptDays();
        QVERIFY(!kept.isEmpty());
        for (const auto &[day, zone] : kept)
            QCOMPARE(zone, QStringLiteral("America/New_York"));
        compareDays(bench.energy(first, first.addDays(2)), inBerlin);
        const QList<DeviceDayEnergy> inNewYork = bench.energy(first, first.addDays(2), newYork);
        QVERIFY(inNewYork[1].complete);
        QVERIFY(inNewYork[1].solarKWh != inBerlin[1].solarKWh);
    }

    // Minute rows past the aggregate years go, and the days they made with
    // them: a reader gets what the rows left, as it would without the table.
    void daysGoWithTheirRows()
    {
        const QDate day(2026, 6, 10);
        StoreBench bench(midnight(day));
        bench.open();
        bench.record(midnight(day) - kHour, midnight(day.addDays(2)) + kHour, [](qint64) { return 100; });
        bench.clock.set(midnight(day.addDays(40)));
        bench.store().maintainNow();
        QCOMPARE(bench.keptDays().size(), 4);

        // Five years on, the first day's rows are past the years.
        bench.clock.set(midnight(day.addDays(1).addYears(5)) + 6 * kHour);
        bench.store().maintainNow();
        const QList<DeviceDayEnergy> days = bench.energy(day, day.addDays(1));
        QCOMPARE(days[0].solarKWh, 0.0);
        QVERIFY(!days[0].complete);
        // The second day has lost its first six hours (and the stretch
        // into them).
        QVERIFY(!days[1].complete);
        QVERIFY(days[1].solarKWh > 8.9 && days[1].solarKWh < 9.0);
        for (const auto &[kept, zone] : bench.keptDays())
            QVERIFY2(kept > QStringLiteral("2026-06-10"), qPrintable(kept));
    }
};

QTEST_GUILESS_MAIN(TestHistoryDays)
#include "tst_history_days.moc"
