// The multi-site overview's rules without windows: the sweep over the
// in-process wire on a virtual clock, the powers, the rated powers, the
// bars, and the device selection's moves.

#include "device_session.h"
#include "in_process_wire.h"
#include "muls.h"
#include "modbus_bus.h"
#include "overview.h"
#include "overview_selection.h"
#include "texts.h"
#include "transfer_player.h"
#include "virtual_timers.h"
#include "wire_register_devices.h"

#include <QTest>

namespace {

constexpr quint16 kPort = 7;

DeviceTable fourDevices()
{
    DeviceTable table;
    const char *names[] = {"Barn", "Roof", "Pump", "Shed"};
    for (int i = 0; i < 4; ++i)
        table[i] = {QString::fromLatin1(names[i]), qint16(i + 1)};
    return table;
}

} // namespace

class TestOverview : public QObject
{
    Q_OBJECT

private:
    DeviceTable m_table = fourDevices();
    InProcessWire *m_wire = nullptr;
    WireRegisterDevices *m_devices = nullptr;
    std::shared_ptr<ModbusBus> m_port;
    VirtualTimers m_timers;

    // Steps as the window would: timer 1 once it is due.
    void step(OverviewPoll &poll)
    {
        m_timers.nowMs = m_timers.dueMs.count(Overview::kPollTimerId) ? m_timers.dueMs[Overview::kPollTimerId]
                                                                       : m_timers.nowMs;
        poll.OnPollTimer();
    }

private slots:
    void init()
    {
        m_wire = new InProcessWire(this);
        m_wire->install(kPort);
        m_devices = new WireRegisterDevices(*m_wire);
        for (int station = 1; station <= 4; ++station)
            for (int k = 0; k < 6; ++k)
                m_devices->values[station][100 + k] = station * 100 + k;
        m_port = std::make_shared<ModbusBus>(kPort);
        m_timers = VirtualTimers();
        m_port->setClock([this] { return m_timers.nowMs; });
    }

    void cleanup()
    {
        m_port.reset();
        delete m_devices;
        delete m_wire;
        InProcessWire::uninstallAll();
    }

    // The sweep asks slot 1, 2, 0, 1, … (slot 0 alone when it is the only
    // one), and each reply lands in the slot it was asked of.
    void sweepOrder_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("one slot") << 1 << QStringList{"2:r100x6", "2:r100x6", "2:r100x6", "2:r100x6"};
        QTest::newRow("three slots") << 3 << QStringList{"3:r100x6", "4:r100x6", "2:r100x6", "3:r100x6"};
    }

    void sweepOrder()
    {
        QFETCH(int, slotCount);
        QFETCH(QStringList, requests);
        OverviewPoll poll(m_timers, DeviceList(m_table, 4));
        poll.AttachBus(m_port);
        poll.slotCount = qint16(slotCount);
        for (int i = 0; i < slotCount; ++i)
            poll.sites[size_t(i)].device = qint16(i + 1); // stations 2, 3, 4
        poll.StartOverviewLink();
        for (int i = 0; i < 4; ++i)
            step(poll);
        QCOMPARE(m_devices->requests, requests);
        QVERIFY(m_timers.armed(Overview::kPollTimerId));

        // Take the last reply: each slot holds its own station's powers.
        m_port->update();
        for (int i = 0; i < slotCount; ++i) {
            const int station = i + 2;
            QCOMPARE(poll.sites[size_t(i)].outputPower, OutputPowerTruncatedToTens(station * 100, station * 100 + 1));
            QCOMPARE(poll.sites[size_t(i)].solarPower, SolarPowerTruncatedToTens(station * 100 + 3, station * 100 + 5));
        }
        QVERIFY(poll.OnRefreshTimer());
        QVERIFY(!poll.OnRefreshTimer());
    }

    // A station that does not answer keeps its last values; the others go
    // on, once its request can no longer be answered, and neither lends its
    // values to the other.
    void silentStationKeepsItsValues()
    {
        OverviewPoll poll(m_timers, DeviceList(m_table, 4));
        poll.AttachBus(m_port);
        poll.slotCount = 3;
        for (int i = 0; i < 3; ++i)
            poll.sites[size_t(i)].device = qint16(i); // stations 1, 2, 3
        poll.StartOverviewLink();
        for (int i = 0; i < 4; ++i)
            step(poll);
        const qint32 before = poll.sites[1].outputPower;
        QCOMPARE(before, OutputPowerTruncatedToTens(200, 201));

        m_devices->silentStations << 2;
        for (int station : {1, 2, 3})
            m_devices->values[station][100] += 1000;
        m_devices->requests.clear();
        for (int i = 0; i < 40; ++i)
            step(poll);
        QCOMPARE(poll.sites[1].outputPower, before);
        QCOMPARE(poll.sites[0].outputPower, OutputPowerTruncatedToTens(1100, 101));
        QCOMPARE(poll.sites[2].outputPower, OutputPowerTruncatedToTens(1300, 301));
        QVERIFY(m_devices->requests.count("2:r100x6") >= 2);
        QVERIFY(m_devices->requests.count("3:r100x6") >= 2);
    }

    // A reply to the power block, swept over the wire, gives the overview's
    // own powers: each product truncated to a multiple of 10 W, the output
    // voltage taken as read. The main window's figures for the same
    // registers are beside them: the overview does not take those.
    void powers_data()
    {
        QTest::addColumn<int>("outputCurrent");  // 100, 0.1 A
        QTest::addColumn<int>("outputVoltage");  // 101, V
        QTest::addColumn<int>("mpptCurrent");    // 103, 0.1 A
        QTest::addColumn<int>("batteryVoltage"); // 105, 0.1 V
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("solar");
        QTest::addColumn<double>("mainWindowOutput");
        QTest::addColumn<double>("mainWindowSolar");
        QTest::newRow("10.5 A at 231 V") << 105 << 231 << 105 << 231 << 2420 << 240 << 2415.0 << 242.55;
        QTest::newRow("50.0 A at 52.0 V") << 500 << 230 << 500 << 520 << 11500 << 2600 << 11500.0 << 2600.0;
        QTest::newRow("solar cut to tens") << 52 << 228 << 105 << 262 << 1180 << 270 << 1196.0 << 275.1;
        QTest::newRow("under ten watts") << 9 << 11 << 9 << 100 << 0 << 0 << 9.0 << 9.0;
        // Beyond 32 bits signed in between: 40000 x 60000.
        QTest::newRow("large registers") << 40000 << 60000 << 40000 << 60000 << 240000000 << 24000000 << 240000000.0
                                         << 24000000.0;
        QTest::newRow("largest registers") << 65535 << 65535 << 65535 << 65535 << 429483620 << 42948360
                                           << 429516390.0 << 42948362.25;
    }

    void powers()
    {
        QFETCH(int, outputCurrent);
        QFETCH(int, outputVoltage);
        QFETCH(int, mpptCurrent);
        QFETCH(int, batteryVoltage);
        QFETCH(int, output);
        QFETCH(int, solar);
        QFETCH(double, mainWindowOutput);
        QFETCH(double, mainWindowSolar);
        m_devices->values[1] = {{100, outputCurrent}, {101, outputVoltage}, {103, mpptCurrent}, {105, batteryVoltage}};
        OverviewPoll poll(m_timers, DeviceList(m_table, 4));
        poll.AttachBus(m_port);
        poll.slotCount = 1;
        poll.StartOverviewLink();
        step(poll);
        m_port->update();
        QVERIFY(poll.newData());
        QCOMPARE(poll.sites[0].outputPower, output);
        QCOMPARE(poll.sites[0].solarPower, solar);
        const std::vector<SlotBars> bars = poll.Bars(false);
        QCOMPARE(bars.at(0).output, double(output));
        QCOMPARE(bars.at(0).solar, double(solar));
        QCOMPARE(OutputPowerAtRoundedVoltage(quint16(outputCurrent), quint16(outputVoltage)), mainWindowOutput);
        QCOMPARE(SolarPowerToHundredths(quint16(mpptCurrent), quint16(batteryVoltage)), mainWindowSolar);
    }

    // Rated powers from the two register pairs; a product of 0 (a failed
    // or cancelled read) or a rated output under 500 W refuses the device.
    void ratedPowers_data()
    {
        QTest::addColumn<qint64>("outputProduct"); // 10005 x 10017
        QTest::addColumn<qint64>("solarProduct");  // 10006 x 10543
        QTest::addColumn<int>("output");           // 0: refused
        QTest::addColumn<int>("solar");
        QTest::newRow("230 V x 21.7 A, 48.0 V x 60.0 A") << qint64(230 * 217) << qint64(480 * 600) << 4500 << 2880;
        QTest::newRow("rated output under 500 W") << qint64(230 * 21) << qint64(480 * 600) << 0 << 0;
        QTest::newRow("output read failed") << qint64(0) << qint64(480 * 600) << 0 << 0;
        QTest::newRow("solar read failed") << qint64(230 * 217) << qint64(0) << 0 << 0;
    }

    void ratedPowers()
    {
        QFETCH(qint64, outputProduct);
        QFETCH(qint64, solarProduct);
        QFETCH(int, output);
        QFETCH(int, solar);
        QStringList asked;
        const auto rated = ReadRatedPowers([&](qint16 a, qint16 b) {
            asked << QStringLiteral("%1x%2").arg(a).arg(b);
            return a == 10005 ? outputProduct : solarProduct;
        });
        QCOMPARE(rated.has_value(), output > 0);
        if (rated) {
            QCOMPARE(rated->output, output);
            QCOMPARE(rated->solar, solar);
            QCOMPARE(asked, (QStringList{"10005x10017", "10006x10543"}));
        }
    }

    // A pair read through the transfer dialog: two registers, read without
    // the completion message; the product of the signed values, 0 when the
    // transfer fails.
    void registerPairThroughTheTransfer()
    {
        TransferPlayer player(kPort);
        player.registers[3] = {{10005, 230}, {10017, -217}};
        const DeviceSession device(nullptr, kPort, 3);
        QCOMPARE(ReadRegisterPair(device, 10005, 10017), qint64(230 * -217));
        QCOMPARE(player.orders().size(), 1);
        QVERIFY(!player.orders().first().completionMessage);
        QCOMPARE(player.orders().first().itemCount, qint16(2));
        player.failingStations << 3;
        QCOMPARE(ReadRegisterPair(device, 10005, 10017), qint64(0));
    }

    // Against the rated powers, or (the other radio button) against the
    // largest bar.
    void barsScale()
    {
        OverviewPoll poll(m_timers, DeviceList(m_table, 4));
        poll.AttachBus(m_port);
        poll.slotCount = 2;
        poll.sites[0] = {0, 4500, 2880, 1000, 500};
        poll.sites[1] = {3, 4500, 2880, 2000, 700};
        const std::vector<SlotBars> rated = poll.Bars(true);
        QCOMPARE(rated.size(), size_t(2));
        QCOMPARE(rated[1].label, QStringLiteral("Shed"));
        QCOMPARE(rated[1].output, 2000.0);
        QCOMPARE(rated[1].outputReference, 4500.0);
        QCOMPARE(rated[1].solarReference, 2880.0);
        QCOMPARE(rated[1].colour, QColor(255, 0, 0));
        const std::vector<SlotBars> largest = poll.Bars(false);
        QCOMPARE(largest[0].outputReference, 0.0);
        QCOMPARE(largest[0].solarReference, 0.0);
        QCOMPARE(SlotColour(0), QColor(255, 255, 0));
        QCOMPARE(SlotColour(31), QColor(255, 0, 255));
    }

    // The selection: numbering skips the devices in use, the rated powers
    // move with their device, the ends do not move, 31 is the limit.
    void selection()
    {
        const DeviceList devices(m_table, 4);
        OverviewSelection s(devices, {{0, 1000, 100}, {1, 2000, 200}, {2, 3000, 300}});
        QCOMPARE(s.available(), std::vector<qint16>{3});

        s.ClickUsed(1);
        QCOMPARE(s.Remove(), QString());
        QCOMPARE(s.used().size(), size_t(2));
        QCOMPARE(s.used()[1].device, qint16(2));
        QCOMPARE(s.used()[1].ratedOutputPower, 3000);
        QCOMPARE(s.available(), (std::vector<qint16>{1, 3}));

        s.ClickUsed(0);
        QCOMPARE(s.Up(), QString());
        QCOMPARE(s.used()[0].device, qint16(0));
        QCOMPARE(s.usedRow(), 0);
        s.ClickUsed(1);
        QCOMPARE(s.Down(), QString());
        QCOMPARE(s.used()[1].device, qint16(2));
        QCOMPARE(s.Up(), QString());
        QCOMPARE(s.used()[0].device, qint16(2));
        QCOMPARE(s.used()[0].ratedSolarPower, 300);
        QCOMPARE(s.usedRow(), 0);

        s.ClickUsed(-1);
        QCOMPARE(s.Remove(), Texts().selectDevice + " " + Texts().usedDevicesColumn);
        QVERIFY(s.errorIcon());
        QCOMPARE(s.Add([](qint16) { return std::optional<RatedPowers>(); }),
                 Texts().selectDevice + " " + Texts().availableDevicesColumn);

        // A device whose rated powers cannot be read stays available.
        s.ClickAvailable(1);
        QCOMPARE(s.Add([](qint16) { return std::optional<RatedPowers>(); }), QString());
        QCOMPARE(s.available(), (std::vector<qint16>{1, 3}));
        qint16 askedStation = 0;
        s.ClickAvailable(1);
        QCOMPARE(s.Add([&](qint16 station) {
            askedStation = station;
            return std::optional<RatedPowers>({4500, 2880});
        }),
                 QString());
        QCOMPARE(askedStation, qint16(4));
        QCOMPARE(s.used().back().device, qint16(3));
        QCOMPARE(s.used().back().ratedOutputPower, 4500);
    }

    void selectionLimit()
    {
        DeviceTable table;
        for (int i = 0; i < 40; ++i)
            table[i] = {QStringLiteral("D%1").arg(i), qint16(i + 1)};
        std::vector<UsedDevice> used;
        for (int i = 0; i < Overview::kMaxDevices; ++i)
            used.push_back({qint16(i), 500, 500});
        OverviewSelection s(DeviceList(table, 40), used);
        s.ClickAvailable(0);
        bool read = false;
        QCOMPARE(s.Add([&](qint16) {
            read = true;
            return std::optional<RatedPowers>({500, 500});
        }),
                 Texts().tooManySites);
        QVERIFY(!read);
        QVERIFY(!s.errorIcon());
    }
};

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
