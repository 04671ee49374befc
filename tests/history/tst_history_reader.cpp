// Reading the history back: where a plot must break its line, fault events
// from the code registers, and daily energy from raw samples and from
// minute rows alike.

#include "history_reader.h"
#include "history_samples.h"
#include "history_store.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

const QString kRoof = QStringLiteral("Roof");
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kDay = 24 * 60 * kMinute;

const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// A store in a fresh folder on a stepped clock, and a reader of it.
class StoreBench
{
public:
    explicit StoreBench(qint64 startUtcMs)
        : clock(startUtcMs)
        , store(m_dir.filePath(QLatin1String(kHistoryFileName)), settings(clock))
    {
    }

    QString path() const { return m_dir.filePath(QLatin1String(kHistoryFileName)); }
    qint64 deviceId(const QString &name)
    {
        HistoryReader reader(path());
        for (const HistoryDevice &d : reader.devices()) {
            if (d.name == name)
                return d.id;
        }
        return -1;
    }

private:
    static HistorySettings settings(const VirtualUtcClock &clock)
    {
        HistorySettings s;
        s.nowUtcMs = clock.function();
        return s;
    }
    QTemporaryDir m_dir;

public:
    VirtualUtcClock clock;
    HistoryStore store;
};

LiveRegisters codes(qint32 inverterFault, qint32 mpptWarning = 0)
{
    return RegistersWith({{LiveSlot::InverterFault, inverterFault}, {LiveSlot::MpptWarning, mpptWarning}});
}

// 500 W from the solar charger (10.0 A at 50.0 V) and 230 W out (1.0 A
// at 230 V).
LiveRegisters steadyPower()
{
    return RegistersWith({{LiveSlot::MpptCurrent, 100},
                          {LiveSlot::BatteryVoltage, 500},
                          {LiveSlot::OutputCurrent, 10},
                          {LiveSlot::OutputVoltage, 230}});
}

} // namespace

class TestHistoryReader : public QObject
{
    Q_OBJECT

private slots:
    void missingFile()
    {
        QTemporaryDir dir;
        HistoryReader reader(dir.filePath(QStringLiteral("nothing.sqlite")));
        QVERIFY(!reader.isOpen());
        QVERIFY(!reader.errorString().isEmpty());
        QVERIFY(reader.devices().isEmpty());
    }

    // A store where this user may not write (a backup, another user's
    // folder) is read all the same once nothing writes it.
    void storeInAReadOnlyFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QLatin1String(kHistoryFileName));
        const qint64 t0 = UtcMs("2026-06-01T12:00:00Z");
        {
            VirtualUtcClock clock(t0);
            HistorySettings settings;
            settings.nowUtcMs = clock.function();
            HistoryStore store(path, settings);
            store.append(SampleAt(t0, kRoof, RegistersWith({{LiveSlot::PvVoltage, 123}})));
        }
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user may write where the permissions say no (root)");
        }
        HistoryReader reader(path);
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        QCOMPARE(reader.series(reader.devices().front().id, u"pv_voltage", t0, t0 + 1).values, QList<double>{12.3});
    }

    // Two samples more than three intervals apart (the larger of their
    // two) get a NaN between them, an interval after the first.
    void lineBreaks_data()
    {
        QTest::addColumn<int>("firstInterval");
        QTest::addColumn<int>("secondInterval");
        QTest::addColumn<int>("apartSeconds");
        QTest::addColumn<bool>("broken");
        QTest::newRow("next interval") << 10 << 10 << 10 << false;
        QTest::newRow("three intervals") << 10 << 10 << 30 << false;
        QTest::newRow("just over three") << 10 << 10 << 31 << true;
        QTest::newRow("interval lengthened") << 10 << 300 << 300 << false;
        QTest::newRow("interval shortened") << 300 << 10 << 300 << false;
        QTest::newRow("long interval, long silence") << 300 << 300 << 901 << true;
    }

    void lineBreaks()
    {
        QFETCH(int, firstInterval);
        QFETCH(int, secondInterval);
        QFETCH(int, apartSeconds);
        QFETCH(bool, broken);
        const qint64 t0 = UtcMs("2026-06-01T12:00:00Z");
        StoreBench bench(t0);
        const qint64 t1 = t0 + apartSeconds * kSecond;
        bench.store.append(SampleAt(t0, kRoof, RegistersWith({{LiveSlot::PvVoltage, 100}}), firstInterval * 1000));
        bench.store.append(SampleAt(t1, kRoof, RegistersWith({{LiveSlot::PvVoltage, 200}}), secondInterval * 1000));
        bench.store.flush();

        HistoryReader reader(bench.path());
        const HistorySeries s = reader.series(bench.deviceId(kRoof), u"pv_voltage", t0, t1 + 1);
        if (!broken) {
            QCOMPARE(s.utcMs, (QList<qint64>{t0, t1}));
            QCOMPARE(s.values, (QList<double>{10.0, 20.0}));
            return;
        }
        QCOMPARE(s.utcMs, (QList<qint64>{t0, t0 + firstInterval * kSecond, t1}));
        QCOMPARE(s.values[0], 10.0);
        QVERIFY(std::isnan(s.values[1]));
        QVERIFY(std::isnan(s.minimum[1]));
        QCOMPARE(s.values[2], 20.0);
    }

    // The day view reads all its quantities of a device at once: each comes
    // out as it would alone, gaps included, in the order asked, and a key
    // that is not recorded leaves its place empty.
    void severalQuantitiesInOneRead()
    {
        const qint64 t0 = UtcMs("2026-06-01T12:00:00Z");
        StoreBench bench(t0);
        const qint64 t1 = t0 + 10 * kSecond;
        const qint64 t2 = t0 + 100 * kSecond;
        bench.store.append(SampleAt(t0, kRoof, RegistersWith({{LiveSlot::PvVoltage, 100}, {LiveSlot::BatteryVoltage, 512}}), 10000));
        bench.store.append(SampleAt(t1, kRoof, RegistersWith({{LiveSlot::PvVoltage, 110}, {LiveSlot::BatteryVoltage, 515}}), 10000));
        bench.store.append(SampleAt(t2, kRoof, RegistersWith({{LiveSlot::PvVoltage, 120}, {LiveSlot::BatteryVoltage, 520}}), 10000));
        bench.store.flush();

        HistoryReader reader(bench.path());
        const qint64 id = bench.deviceId(kRoof);
        const QList<HistorySeries> read =
            reader.series(id, QList<QAnyStringView>{u"battery_voltage", u"no_such_thing", u"pv_voltage"}, t0, t2 + 1);
        QCOMPARE(read.size(), 3);
        for (const auto &[place, key] : {std::pair{0, u"battery_voltage"}, std::pair{2, u"pv_voltage"}}) {
            const HistorySeries alone = reader.series(id, key, t0, t2 + 1);
            QCOMPARE(read[place].utcMs, alone.utcMs);
            QCOMPARE(read[place].utcMs.size(), 4); // three samples and the break before the last
            for (qsizetype i = 0; i < alone.values.size(); ++i) {
                QCOMPARE(std::isnan(read[place].values[i]), std::isnan(alone.values[i]));
                if (!std::isnan(alone.values[i]))
                    QCOMPARE(read[place].values[i], alone.values[i]);
            }
        }
        QCOMPARE(read[0].values[0], 51.2);
        QCOMPARE(read[2].values[3], 12.0);
        QVERIFY(read[1].utcMs.isEmpty());
    }

    // A code that is not zero is an event from when it is first seen to
    // when it changes; silence leaves it as it was; one still there at the
    // end stays open.
    void faults()
    {
        const qint64 t0 = UtcMs("2026-06-01T12:00:00Z");
        StoreBench bench(t0);
        const auto at = [&](int k) { return t0 + k * 10 * kSecond; };
        const QList<std::optional<LiveRegisters>> sequence{
            codes(0), codes(5), codes(5, 3), std::nullopt, codes(5), codes(0), codes(7), codes(9), codes(9)};
        for (int k = 0; k < sequence.size(); ++k)
            bench.store.append(SampleAt(at(k), kRoof, sequence[k]));
        bench.store.flush();

        HistoryReader reader(bench.path());
        const QList<HistoryFault> events = reader.faults(bench.deviceId(kRoof), t0, at(100));
        QCOMPARE(events.size(), 4);
        const auto check = [&](const HistoryFault &e, const char *key, int code, qint64 appeared,
                               std::optional<qint64> cleared) {
            QCOMPARE(e.key, QLatin1StringView(key));
            QCOMPARE(e.code, code);
            QCOMPARE(e.appearedUtcMs, appeared);
            QCOMPARE(e.clearedUtcMs, cleared);
        };
        check(events[0], "inverter_fault_code", 5, at(1), at(5));
        check(events[1], "mppt_warning_code", 3, at(2), at(4));
        check(events[2], "inverter_fault_code", 7, at(6), at(7));
        check(events[3], "inverter_fault_code", 9, at(7), std::nullopt);

        // Only what the range holds.
        const QList<HistoryFault> late = reader.faults(bench.deviceId(kRoof), at(5), at(7));
        QCOMPARE(late.size(), 1);
        check(late[0], "inverter_fault_code", 7, at(6), std::nullopt);
    }

    // A day recorded throughout at a steady power, with its neighbours'
    // edges: the same energy from raw samples as from the minute rows they
    // become after the raw days.
    void dailyEnergyRawAndFolded()
    {
        const QDate day(2026, 6, 10);
        const qint64 dayStart = QDateTime(day, QTime(0, 0), berlin()).toMSecsSinceEpoch();
        const qint64 dayEnd = QDateTime(day.addDays(1), QTime(0, 0), berlin()).toMSecsSinceEpoch();
        StoreBench bench(dayStart);
        for (qint64 t = dayStart - 10 * kMinute; t <= dayEnd + 10 * kMinute; t += 10 * kSecond)
            bench.store.append(SampleAt(t, kRoof, steadyPower()));
        bench.store.flush();
        const qint64 id = bench.deviceId(kRoof);

        const auto check = [&](const char *what, double dayBeforeKWh) {
            HistoryReader reader(bench.path());
            const QList<DeviceDayEnergy> days = reader.dailyEnergy(id, day.addDays(-1), day.addDays(1), berlin());
            QCOMPARE(days.size(), 3);
            QVERIFY2(std::abs(days[1].solarKWh - 12.0) < 1e-9, what);
            QVERIFY2(std::abs(days[1].outputKWh - 5.52) < 1e-9, what);
            QVERIFY2(days[1].complete, what);
            QVERIFY2(!days[0].complete && !days[2].complete, what);
            QVERIFY2(std::abs(days[0].solarKWh - dayBeforeKWh) < 1e-9, what);
        };
        // The day before has its last ten minutes.
        check("raw samples", 0.5 * 10 / 60);
        if (QTest::currentTestFailed())
            return;

        bench.clock.set(dayEnd + 40 * kDay);
        bench.store.maintainNow();
        {
            HistoryReader reader(bench.path());
            const QList<HistoryRow> rows = reader.rows(id, dayStart, dayEnd);
            QCOMPARE(rows.size(), 24 * 60);
            QVERIFY(rows.front().minute);
        }
        // Minute rows stand at their middles: the first is at 23:50:30.
        check("minute rows", 0.5 * 9.5 / 60);
    }

    // A device that does not answer for part of the day leaves the day
    // incomplete, with the energy of the rest.
    void dailyEnergyWithSilence()
    {
        const QDate day(2026, 6, 10);
        const qint64 dayStart = QDateTime(day, QTime(0, 0), berlin()).toMSecsSinceEpoch();
        const qint64 dayEnd = QDateTime(day.addDays(1), QTime(0, 0), berlin()).toMSecsSinceEpoch();
        const qint64 noon = dayStart + 12 * 60 * kMinute;
        StoreBench bench(dayStart);
        for (qint64 t = dayStart - kMinute; t <= dayEnd + kMinute; t += 10 * kSecond) {
            const bool silent = t >= noon && t < noon + 60 * kMinute;
            bench.store.append(silent ? SilenceAt(t, kRoof) : SampleAt(t, kRoof, steadyPower()));
        }
        bench.store.flush();
        HistoryReader reader(bench.path());
        const QList<DeviceDayEnergy> days = reader.dailyEnergy(bench.deviceId(kRoof), day, day, berlin());
        QCOMPARE(days.size(), 1);
        QVERIFY(!days[0].complete);
        // The silent hour is missing, and the stretch into it from the
        // sample before.
        QVERIFY(std::abs(days[0].solarKWh - 0.5 * (24.0 - 3610.0 / 3600.0)) < 1e-9);
    }
};

QTEST_GUILESS_MAIN(TestHistoryReader)
#include "tst_history_reader.moc"
