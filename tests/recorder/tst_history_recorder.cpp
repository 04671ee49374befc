// The recorder on the in-process wire, on a virtual clock: a window's poll
// of station 1 runs beside it, as the main window's does.

#include "bus_client.h"
#include "history_recorder.h"
#include "in_process_wire.h"
#include "modbus_bus.h"
#include "register_map.h"
#include "wire_register_devices.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>

namespace {

constexpr quint16 kPort = 6;
constexpr int kIntervalMs = 10'000;

// A window's poll: station 1's live blocks in turn, one every 200 ms.
class WindowPoll
{
public:
    explicit WindowPoll(std::shared_ptr<ModbusBus> bus)
        : m_client(std::move(bus), BusPriority::Poll)
    {
    }
    void tick()
    {
        const RegisterBlock &b = kLiveBlocks[std::size_t(m_next)];
        if (m_client.ask(BusRequest::read(1, b.start, b.count))) {
            m_next = (m_next + 1) % int(kLiveBlocks.size());
            ++asked;
        }
    }
    int asked = 0;

private:
    BusClient m_client;
    int m_next = 0;
};

} // namespace

class TestHistoryRecorder : public QObject
{
    Q_OBJECT

private:
    InProcessWire *m_wire = nullptr;
    WireRegisterDevices *m_devices = nullptr;
    std::shared_ptr<ModbusBus> m_bus;
    qint64 m_nowMs = 0;
    QList<HistorySample> m_samples;

    // Runs the line, the window's poll and the recorder's intervals for the
    // time given, in steps of 10 ms.
    void run(HistoryRecorder &recorder, WindowPoll *poll, qint64 forMs)
    {
        for (const qint64 end = m_nowMs + forMs; m_nowMs < end;) {
            m_nowMs += 10;
            QCoreApplication::sendPostedEvents();
            m_bus->update();
            if (poll && m_nowMs % 200 == 0)
                poll->tick();
            if (m_nowMs % kIntervalMs == 0)
                recorder.endInterval();
        }
    }

    std::unique_ptr<HistoryRecorder> makeRecorder(const QList<RecordedDevice> &devices)
    {
        auto recorder = std::make_unique<HistoryRecorder>(
            m_bus, [this](const HistorySample &sample) { m_samples << sample; });
        recorder->setDevices(devices);
        recorder->setIntervalMs(kIntervalMs);
        recorder->setWallClock([this] { return 1'800'000'000'000 + m_nowMs; });
        return recorder;
    }

    QList<HistorySample> samplesOf(qint16 station) const
    {
        QList<HistorySample> out;
        for (const HistorySample &s : m_samples)
            if (s.station == station)
                out << s;
        return out;
    }

    int requestsTo(int station) const
    {
        const QString prefix = QStringLiteral("%1:").arg(station);
        return int(std::count_if(m_devices->requests.cbegin(), m_devices->requests.cend(),
                                 [&prefix](const QString &r) { return r.startsWith(prefix); }));
    }

private slots:
    void init()
    {
        m_wire = new InProcessWire(this);
        m_wire->install(kPort);
        m_devices = new WireRegisterDevices(*m_wire);
        for (int station = 1; station <= 3; ++station) {
            m_devices->values[station][105] = 480 + station; // battery voltage, 0.1 V
            m_devices->values[station][103] = 100 * station;  // MPPT current, 0.1 A
            m_devices->values[station][111] = 60;             // battery level
            m_devices->values[station][6] = station == 2 ? 7 : 0; // inverter fault code
        }
        m_bus = ModbusBus::forPort(kPort);
        m_nowMs = 0;
        m_bus->setClock([this] { return m_nowMs; });
        QVERIFY(m_bus->open());
        m_samples.clear();
    }

    void cleanup()
    {
        m_bus.reset();
        delete m_devices;
        delete m_wire;
        InProcessWire::uninstallAll();
    }

    // The polled device is sampled from the window's own answers and costs
    // no request; the others are read by the recorder from the end of its
    // first interval on. Each sample holds what the device answered.
    void everyDeviceSampledTheSelectedOneFromThePoll()
    {
        auto recorder = makeRecorder({{1, "Roof"}, {2, "Garage"}, {3, "Barn, west"}});
        WindowPoll poll(m_bus);
        recorder->start();
        run(*recorder, &poll, 3 * kIntervalMs);

        QCOMPARE(requestsTo(1), poll.asked);
        QCOMPARE(samplesOf(1).size(), 3);
        QCOMPARE(samplesOf(2).size(), 2);
        QCOMPARE(samplesOf(3).size(), 2);
        // Three reads an interval for each other device, no more: two
        // intervals, and the first read of the next.
        QCOMPARE(requestsTo(2), 7);
        QCOMPARE(requestsTo(3), 6);

        for (const HistorySample &s : std::as_const(m_samples)) {
            QVERIFY(s.registers);
            QCOMPARE(s.intervalMs, kIntervalMs);
            QCOMPARE(s.utcMs % kIntervalMs, 0);
            QCOMPARE(s.registers->value(u"battery_voltage").value(), (480 + s.station) / 10.0);
            QCOMPARE(s.registers->value(u"inverter_fault_code").value(), s.station == 2 ? 7.0 : 0.0);
        }
        QCOMPARE(samplesOf(3).first().deviceName, QStringLiteral("Barn, west"));
    }

    // A device asked that does not answer leaves a gap, never zeros; one
    // that answers again is read whole in the next interval.
    void silentDeviceLeavesAGap()
    {
        auto recorder = makeRecorder({{1, "Roof"}, {2, "Garage"}});
        recorder->start();
        run(*recorder, nullptr, kIntervalMs);
        m_devices->silentStations = {2};
        const int before = requestsTo(2);
        run(*recorder, nullptr, 2 * kIntervalMs);
        // Its first unanswered read drops the interval's others.
        QCOMPARE(requestsTo(2) - before, 2);
        m_devices->silentStations.clear();
        run(*recorder, nullptr, 2 * kIntervalMs);

        const QList<HistorySample> garage = samplesOf(2);
        QCOMPARE(garage.size(), 4);
        QVERIFY(!garage[0].registers);
        QVERIFY(!garage[1].registers);
        QVERIFY(garage[2].registers);
        QVERIFY(garage[3].registers);
        QCOMPARE(garage[2].utcMs - garage[1].utcMs, kIntervalMs);
        QCOMPARE(samplesOf(1).size(), 4);
        for (const HistorySample &s : samplesOf(1))
            QVERIFY(s.registers);
    }

    // A device that stays silent is asked one brief read an interval, after
    // the devices that answer, which lose no sample to it; back after two
    // minutes, it is sampled at the end of the first interval that begins
    // after it is back.
    void silentDeviceCostsTheOthersNothing_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("10 s") << kIntervalMs;
        QTest::newRow("2 s") << HistoryRecorder::kShortestIntervalMs;
    }
    void silentDeviceCostsTheOthersNothing()
    {
        QFETCH(int, intervalMs);
        auto recorder = makeRecorder({{2, "Garage"}, {1, "Roof"}, {3, "Barn"}});
        recorder->setIntervalMs(intervalMs);
        m_devices->silentStations = {2};
        recorder->start();
        const auto runFor = [&](qint64 forMs) {
            for (const qint64 end = m_nowMs + forMs; m_nowMs < end;) {
                m_nowMs += 10;
                QCoreApplication::sendPostedEvents();
                m_bus->update();
                if (m_nowMs % intervalMs == 0)
                    recorder->endInterval();
            }
        };
        runFor(120'000);
        const int intervals = 120'000 / intervalMs;
        // Asked from the second interval on, one read each time.
        QCOMPARE(requestsTo(2), intervals - 1);
        QCOMPARE(samplesOf(2).size(), intervals - 1);
        for (qint16 station : {1, 3}) {
            QCOMPARE(samplesOf(station).size(), intervals - 1);
            for (const HistorySample &s : samplesOf(station))
                QVERIFY(s.registers);
        }
        m_devices->silentStations.clear();
        const qint64 backAtMs = m_nowMs + intervalMs / 3;
        runFor(intervalMs / 3);
        runFor(3 * intervalMs - intervalMs / 3);
        const QList<HistorySample> garage = samplesOf(2);
        const auto firstBack = std::find_if(garage.cbegin(), garage.cend(),
                                            [](const HistorySample &s) { return s.registers.has_value(); });
        QVERIFY(firstBack != garage.cend());
        QVERIFY(firstBack->utcMs - 1'800'000'000'000 - backAtMs <= 2 * intervalMs);
        QVERIFY(std::all_of(firstBack, garage.cend(), [](const HistorySample &s) { return s.registers.has_value(); }));
    }

    // Where the line cannot carry both the window's poll and every device,
    // the recorder says how many devices it is behind.
    void devicesBehindWhenTheLineIsFull()
    {
        auto recorder = makeRecorder({{1, "Roof"}, {2, "Garage"}, {3, "Barn"}, {4, "Shed"}, {5, "Mill"}, {6, "Pump"}});
        recorder->setIntervalMs(HistoryRecorder::kShortestIntervalMs);
        QList<int> told;
        connect(recorder.get(), &HistoryRecorder::devicesBehindChanged, this, [&told](int n) { told << n; });
        BusClient poll(m_bus, BusPriority::Poll);
        recorder->start();
        // The poll asks again the moment it is answered, one block of
        // station 1 only: the background's share, one request in 0.2 s, is
        // less than the seventeen reads the six devices need in 2 s.
        for (int step = 0; step < 1000; ++step) {
            m_nowMs += 10;
            QCoreApplication::sendPostedEvents();
            m_bus->update();
            poll.ask(BusRequest::read(1, 100, 6));
            poll.expectAskAt(m_nowMs + 1);
            if (m_nowMs % HistoryRecorder::kShortestIntervalMs == 0)
                recorder->endInterval();
        }
        QVERIFY2(recorder->devicesBehind() >= 2, qPrintable(QString::number(recorder->devicesBehind())));
        QCOMPARE(told.last(), recorder->devicesBehind());
    }

    // Background reads wait while the window's poll asks: with replies held
    // back for a while, the poll is never kept waiting by the recorder.
    void theRecorderOnlyTakesIdleLineTime()
    {
        auto recorder = makeRecorder({{1, "Roof"}, {2, "Garage"}, {3, "Barn"}});
        BusClient poll(m_bus, BusPriority::Poll);
        int asked = 0;
        int waited = 0;
        recorder->start();
        recorder->endInterval();
        for (int step = 0; step < 200; ++step) {
            m_nowMs += 10;
            QCoreApplication::sendPostedEvents();
            m_bus->update();
            if (step % 20 == 0) {
                poll.expectAskAt(m_nowMs + 200);
                QVERIFY(poll.ask(BusRequest::read(1, 100, 6)));
                ++asked;
                if (!poll.onLine())
                    ++waited;
            }
        }
        QVERIFY(asked >= 10);
        QCOMPARE(waited, 0);
        QVERIFY(requestsTo(2) + requestsTo(3) >= 6);
    }

    // A device taken off the list is no longer asked nor sampled; the
    // interval is kept within its limits.
    void devicesAndIntervalFollowTheSettings()
    {
        auto recorder = makeRecorder({{1, "Roof"}, {2, "Garage"}});
        recorder->start();
        run(*recorder, nullptr, 2 * kIntervalMs);
        const int garageAsked = requestsTo(2);
        recorder->setDevices({{1, "Roof"}});
        m_samples.clear();
        run(*recorder, nullptr, 2 * kIntervalMs);
        QCOMPARE(requestsTo(2), garageAsked);
        QVERIFY(samplesOf(2).isEmpty());
        QCOMPARE(samplesOf(1).size(), 2);

        recorder->stop();
        const int asked = int(m_devices->requests.size());
        run(*recorder, nullptr, kIntervalMs / 2);
        QCOMPARE(int(m_devices->requests.size()), asked);

        recorder->setIntervalMs(500);
        QCOMPARE(recorder->intervalMs(), HistoryRecorder::kShortestIntervalMs);
        recorder->setIntervalMs(3'600'000);
        QCOMPARE(recorder->intervalMs(), HistoryRecorder::kLongestIntervalMs);
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecorder)
#include "tst_history_recorder.moc"
