// The device model: its table against the blocks the pollers read, values
// by key, the powers worked out from the registers in its two roundings, and
// the main window and the overview each showing the power of its own rule
// for the same registers.

#include "device_model.h"
#include "in_process_wire.h"
#include "live_display.h"
#include "main_window_ids.h"
#include "modbus_bus.h"
#include "overview.h"
#include "register_map.h"
#include "virtual_timers.h"
#include "wire_register_devices.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

constexpr quint16 kPort = 12;

// The power block's four registers that carry the powers.
struct PowerRegisters
{
    int outputCurrent;  // 100, 0.1 A
    int outputVoltage;  // 101, V
    int mpptCurrent;    // 103, 0.1 A
    int batteryVoltage; // 105, 0.1 V
};

void addPowerColumns()
{
    QTest::addColumn<int>("outputCurrent");
    QTest::addColumn<int>("outputVoltage");
    QTest::addColumn<int>("mpptCurrent");
    QTest::addColumn<int>("batteryVoltage");
}

PowerRegisters fetchPowerRegisters()
{
    QFETCH(int, outputCurrent);
    QFETCH(int, outputVoltage);
    QFETCH(int, mpptCurrent);
    QFETCH(int, batteryVoltage);
    return {outputCurrent, outputVoltage, mpptCurrent, batteryVoltage};
}

QList<std::pair<int, int>> registerValues(const PowerRegisters &p)
{
    return {{100, p.outputCurrent}, {101, p.outputVoltage}, {103, p.mpptCurrent}, {105, p.batteryVoltage}};
}

} // namespace

class TestDeviceModel : public QObject
{
    Q_OBJECT

private slots:
    // Every register of every live block in the table once, at its slot,
    // with the block it is read with; nothing else but derived quantities.
    void everyPolledRegisterOnce()
    {
        QList<int> polled;
        for (size_t block = 0; block < kLiveBlocks.size(); ++block) {
            for (int k = 0; k < kLiveBlocks[block].count; ++k) {
                const int reg = kLiveBlocks[block].start + k;
                polled << reg;
                int found = 0;
                for (const LiveQuantity &q : LiveQuantities()) {
                    if (q.registerNumber != reg)
                        continue;
                    ++found;
                    QCOMPARE(q.block, int(block));
                    QCOMPARE(&q - LiveQuantities().data(), qsizetype(LiveSlotOfRegister(reg)));
                    QVERIFY(!q.derived());
                    QVERIFY(!q.derive);
                }
                QVERIFY2(found == 1, qPrintable(QStringLiteral("register %1 found %2 times").arg(reg).arg(found)));
            }
        }
        QCOMPARE(qsizetype(PolledQuantities().size()), polled.size());
        QCOMPARE(int(PolledQuantities().size()), LiveRegisters::kSlotCount);
        QCOMPARE(PolledQuantities().data(), LiveQuantities().data());
        for (const LiveQuantity &q : LiveQuantities().subspan(PolledQuantities().size())) {
            QVERIFY(q.derived());
            QVERIFY(q.derive);
            QCOMPARE(q.registerNumber, -1);
            QCOMPARE(q.block, -1);
        }
    }

    // Keys are how files and topics name the values: unique, found again,
    // and the same from one build to the next.
    void keys()
    {
        const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
        QSet<QString> seen;
        QStringList keys;
        for (const LiveQuantity &q : LiveQuantities()) {
            const QString key = q.key;
            QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
            keys << key;
            QCOMPARE(FindLiveQuantity(key), &q);
        }
        QCOMPARE(FindLiveQuantity(u"pv_voltage "), nullptr);
        QCOMPARE(FindLiveQuantity(u"PV_VOLTAGE"), nullptr);
        QCOMPARE(FindLiveQuantity(u""), nullptr);
        QCOMPARE(keys, (QStringList{"status_word_0", "status_word_1", "status_word_2", "reserved_3", "reserved_4",
                                    "reserved_5", "inverter_fault_code", "inverter_warning_code", "mppt_fault_code",
                                    "mppt_warning_code", "output_current", "output_voltage", "grid_voltage",
                                    "mppt_current", "dc_bus_voltage", "battery_voltage", "pv_voltage", "pv_current",
                                    "inverter_temperature", "mppt_temperature", "load_percent", "battery_level",
                                    "output_power", "solar_power"}));
    }

    // Measurements and powers carry a unit, bits and codes none; the scale
    // is the decimals'.
    void unitsAndScales()
    {
        for (const LiveQuantity &q : LiveQuantities()) {
            const bool measured = q.kind == LiveQuantityKind::Measurement || q.derived();
            QVERIFY2(q.unit.isEmpty() != measured, qPrintable(QString(q.key)));
            QVERIFY(q.decimals >= 0 && q.decimals <= 2);
            QCOMPARE(q.scale(), std::pow(10.0, -q.decimals));
        }
    }

    void values_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("battery voltage in tenths") << 105 << 262 << "battery_voltage" << 26.2 << "26.2";
        QTest::newRow("PV voltage in tenths") << 106 << 1503 << "pv_voltage" << 150.3 << "150.3";
        QTest::newRow("largest output current") << 100 << 65535 << "output_current" << 6553.5 << "6553.5";
        QTest::newRow("voltage unsigned") << 101 << 65535 << "output_voltage" << 65535.0 << "65535";
        QTest::newRow("temperature below zero") << 109 << 65531 << "mppt_temperature" << -5.0 << "-5";
        QTest::newRow("lowest temperature") << 108 << 32768 << "inverter_temperature" << -32768.0 << "-32768";
        QTest::newRow("code as FaultCodeText reads it") << 7 << 65535 << "inverter_warning_code" << -1.0 << "-1";
        QTest::newRow("status bits unsigned") << 0 << 0x8001 << "status_word_0" << 32769.0 << "32769";
        QTest::newRow("battery level") << 111 << 100 << "battery_level" << 100.0 << "100";
        QTest::newRow("load") << 110 << 57 << "load_percent" << 57.0 << "57";
    }

    // A register set by number reads back by key, in its unit.
    void values()
    {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, key);
        QFETCH(double, value);
        QFETCH(QString, text);
        LiveRegisters r;
        r.setRegister(reg, quint16(word));
        QCOMPARE(r[LiveSlotOfRegister(reg)], word);
        const LiveQuantity *q = FindLiveQuantity(key);
        QVERIFY(q);
        QCOMPARE(q->registerNumber, reg);
        QCOMPARE(r.value(*q), value);
        QCOMPARE(r.value(key), std::optional<double>(value));
        QCOMPARE(r.text(*q), text);
        // No other register took the value.
        for (const LiveQuantity &other : PolledQuantities())
            if (&other != q)
                QCOMPARE(r.raw(other), qint64(0));
        QCOMPARE(r.value(u"no_such_quantity"), std::optional<double>());
    }

    // Registers outside the live blocks have no slot, and a slot is never
    // taken by a register of the same slot number that is not live.
    void registersOutsideTheBlocksAreNotKept()
    {
        LiveRegisters r;
        for (int reg : {-1, 10, 20, 99, 112, 200, 10005})
            r.setRegister(reg, 1234);
        for (int slot = 0; slot < LiveRegisters::kSlotCount; ++slot)
            QCOMPARE(r[slot], 0);
    }

    void powers_data()
    {
        addPowerColumns();
        QTest::addColumn<double>("output");
        QTest::addColumn<double>("solar");
        QTest::addColumn<QString>("outputText");
        QTest::addColumn<QString>("solarText");
        QTest::addColumn<int>("outputInTens");
        QTest::addColumn<int>("solarInTens");
        QTest::newRow("zero") << 0 << 0 << 0 << 0 << 0.0 << 0.0 << "0" << "0.00" << 0 << 0;
        QTest::newRow("228 V counts as 230") << 52 << 228 << 105 << 262 << 1196.0 << 275.1 << "1196" << "275.10" << 1180
                                             << 270;
        QTest::newRow("225 V counts as 230") << 10 << 225 << 1 << 1 << 230.0 << 0.01 << "230" << "0.01" << 220 << 0;
        QTest::newRow("224 V counts as 220") << 10 << 224 << 1 << 9 << 220.0 << 0.09 << "220" << "0.09" << 220 << 0;
        // The same registers, 2415 W in the main window and 2420 W in the
        // overview: 231 V counts as 230 in the one and as 231 in the other.
        QTest::newRow("10.5 A at 231 V, 10.5 A at 23.1 V") << 105 << 231 << 105 << 231 << 2415.0 << 242.55 << "2415"
                                                           << "242.55" << 2420 << 240;
        QTest::newRow("50.0 A at 52.0 V") << 500 << 230 << 500 << 520 << 11500.0 << 2600.0 << "11500" << "2600.00"
                                          << 11500 << 2600;
        QTest::newRow("4 V counts as 0") << 65535 << 4 << 65535 << 0 << 0.0 << 0.0 << "0" << "0.00" << 26210 << 0;
        // 6553.5 A at 65540 V, and 6553.5 A at 6553.5 V: beyond 32 bits
        // signed in hundredths of a watt; the products beyond 32 bits signed.
        QTest::newRow("largest registers") << 65535 << 65535 << 65535 << 65535 << 429516390.0 << 42948362.25
                                           << "429516390" << "42948362.25" << 429483620 << 42948360;
        QTest::newRow("signed reading would be negative") << 32768 << 230 << 40000 << 60000 << 753664.0
                                                          << 24000000.0 << "753664" << "24000000.00" << 753660
                                                          << 24000000;
    }

    // The output power from the output voltage to the nearest ten volts,
    // the solar power to the hundredth; the same by registers, by key and
    // by the two register values. Beside them each product truncated to
    // tens of watts, the voltage as read.
    void powers()
    {
        const PowerRegisters p = fetchPowerRegisters();
        QFETCH(double, output);
        QFETCH(double, solar);
        QFETCH(QString, outputText);
        QFETCH(QString, solarText);
        QFETCH(int, outputInTens);
        QFETCH(int, solarInTens);
        LiveRegisters r;
        for (const auto &[reg, value] : registerValues(p))
            r.setRegister(reg, quint16(value));

        QCOMPARE(OutputPowerAtRoundedVoltage(r), output);
        QCOMPARE(SolarPowerToHundredths(r), solar);
        QCOMPARE(OutputPowerAtRoundedVoltage(quint16(p.outputCurrent), quint16(p.outputVoltage)), output);
        QCOMPARE(SolarPowerToHundredths(quint16(p.mpptCurrent), quint16(p.batteryVoltage)), solar);
        const LiveQuantity &outputPower = LiveQuantities()[DerivedQuantity::OutputPower];
        const LiveQuantity &solarPower = LiveQuantities()[DerivedQuantity::SolarPower];
        QCOMPARE(r.value(u"output_power"), std::optional<double>(output));
        QCOMPARE(r.value(u"solar_power"), std::optional<double>(solar));
        QCOMPARE(r.text(outputPower), outputText);
        QCOMPARE(r.text(solarPower), solarText);
        QVERIFY(r.raw(outputPower) >= 0);
        QVERIFY(r.raw(solarPower) >= 0);

        QCOMPARE(OutputPowerTruncatedToTens(r), outputInTens);
        QCOMPARE(SolarPowerTruncatedToTens(r), solarInTens);
        QCOMPARE(OutputPowerTruncatedToTens(quint16(p.outputCurrent), quint16(p.outputVoltage)), outputInTens);
        QCOMPARE(SolarPowerTruncatedToTens(quint16(p.mpptCurrent), quint16(p.batteryVoltage)), solarInTens);
    }

    void eachWindowItsOwnRule_data()
    {
        addPowerColumns();
        QTest::addColumn<QString>("mainOutputText");
        QTest::addColumn<QString>("mainSolarText");
        QTest::addColumn<double>("overviewOutput");
        QTest::addColumn<double>("overviewSolar");
        QTest::newRow("10.5 A at 231 V") << 105 << 231 << 105 << 231 << "2415" << "242.55" << 2420.0 << 240.0;
        QTest::newRow("working device") << 52 << 228 << 105 << 262 << "1196" << "275.1" << 1180.0 << 270.0;
        QTest::newRow("voltage halfway between tens") << 105 << 235 << 105 << 231 << "2520" << "242.55" << 2460.0
                                                      << 240.0;
        QTest::newRow("nothing flowing") << 0 << 230 << 0 << 530 << "0" << "0" << 0.0 << 0.0;
        QTest::newRow("largest registers") << 65535 << 65535 << 65535 << 65535 << "4.29516e+08" << "4.29484e+07"
                                           << 429483620.0 << 42948360.0;
    }

    // The same registers in the main window's boxes and in the overview's
    // bars: the overview polled over the wire, the main window refreshed
    // from its registers, each with its own rounding.
    void eachWindowItsOwnRule()
    {
        const PowerRegisters p = fetchPowerRegisters();
        QFETCH(QString, mainOutputText);
        QFETCH(QString, mainSolarText);
        QFETCH(double, overviewOutput);
        QFETCH(double, overviewSolar);

        InProcessWire wire;
        wire.install(kPort);
        WireRegisterDevices devices(wire);
        for (const auto &[reg, value] : registerValues(p))
            devices.values[1][reg] = value;
        const auto bus = std::make_shared<ModbusBus>(kPort);
        VirtualTimers timers;
        bus->setClock([&timers] { return timers.nowMs; });
        DeviceTable table;
        table[0] = {QStringLiteral("Barn"), 1};
        OverviewPoll overview(timers, DeviceList(table, 1));
        overview.AttachBus(bus);
        overview.slotCount = 1;
        overview.StartOverviewLink();
        for (int i = 0; i < 3; ++i) {
            timers.nowMs = timers.dueMs[Overview::kPollTimerId];
            overview.OnPollTimer();
        }
        bus->update();
        overview.StopOverviewLink();
        InProcessWire::uninstallAll();
        QVERIFY(overview.newData());

        LiveRegisters registers;
        for (const auto &[reg, value] : registerValues(p))
            registers.setRegister(reg, quint16(value));
        LiveDisplay mainWindow;
        const StatusDisplay shown = mainWindow.Refresh(registers, 0, 0);
        QVERIFY(!shown.flags.RelayPulled);
        QCOMPARE(shown.text(MainWindowControl::OutputPowerText), mainOutputText);
        QCOMPARE(shown.text(MainWindowControl::BatteryPowerText), mainSolarText);

        const std::vector<SlotBars> bars = overview.Bars(false);
        QCOMPARE(bars.at(0).output, overviewOutput);
        QCOMPARE(bars.at(0).solar, overviewSolar);
    }
};

QTEST_GUILESS_MAIN(TestDeviceModel)
#include "tst_device_model.moc"
