// The diagnostic page's polling and decoding: the blocks it asks for, what
// each reply sets, and a device that falls silent, over the in-process wire
// with the test playing the devices.

#include "diagnostic_poll.h"
#include "in_process_wire.h"
#include "modbus_bus.h"
#include "modbus_link.h"
#include "rtu_frames.h"
#include "virtual_timers.h"
#include "wire_register_devices.h"

#include <QTest>

using Registers10 = std::array<quint16, 10>;
using Registers12 = std::array<quint16, 12>;

namespace {

constexpr quint16 kPort = 11;


QList<int> checkedControls(const DiagnosticFields &fields)
{
    QList<int> ids;
    for (int group = 0; group < DiagnosticBits::kGroups; ++group)
        for (int bit = 0; bit < DiagnosticBits::kBitsPerGroup; ++bit)
            if (fields.bit(group, bit))
                ids << DiagnosticBitControlId(group, bit);
    return ids;
}

} // namespace

class TestDiagnosticPoll : public QObject
{
    Q_OBJECT

private:
    InProcessWire *m_wire = nullptr;
    WireRegisterDevices *m_devices = nullptr;
    std::shared_ptr<ModbusBus> m_port;
    VirtualTimers m_timers;

private slots:
    void init()
    {
        m_wire = new InProcessWire(this);
        m_wire->install(kPort);
        m_devices = new WireRegisterDevices(*m_wire);
        m_port = std::make_shared<ModbusBus>(kPort);
        m_timers = VirtualTimers();
        m_port->setClock([this] { return m_timers.nowMs; });
        QVERIFY(m_port->open());
    }

    void cleanup()
    {
        m_port.reset();
        delete m_devices;
        delete m_wire;
        InProcessWire::uninstallAll();
    }

    // Group 1 is register 0 (controls 1067..1082), group 2 register 1
    // (1083..1098), group 3 register 2 (1099..1114); bit 0 is the least
    // significant.
    void bits_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<int>>("checked");
        QTest::newRow("0x8001 in group 1: Bit15 and Grid Relay") << 0 << 0x8001 << QList<int>{1067, 1082};
        QTest::newRow("4 in group 3: Cur Lim, not Bit3") << 2 << 4 << QList<int>{1101};
        QTest::newRow("0x0800 in group 2: DCBUS") << 1 << 0x0800 << QList<int>{1094};
        QTest::newRow("0 clears a group") << 1 << 0 << QList<int>{};
    }
    void bits()
    {
        QFETCH(int, group);
        QFETCH(int, value);
        QFETCH(QList<int>, checked);
        DiagnosticFields fields;
        // Every bit of the other groups set, to see the group stays apart.
        Registers10 regs{0xFFFF, 0xFFFF, 0xFFFF};
        regs[size_t(group)] = quint16(value);
        DiagnosticPoll::ApplyStatusBlock(fields, regs);
        QList<int> inGroup;
        for (int id : checkedControls(fields))
            if (id >= DiagnosticBitControlId(group, 0) && id <= DiagnosticBitControlId(group, 15))
                inGroup << id;
        QCOMPARE(inGroup, checked);
        QCOMPARE(checkedControls(fields).size(), 32 + checked.size());
    }

    void codeTexts_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("INV FAULT 45") << 6 << 45 << QStringLiteral("Value：45");
        QTest::newRow("INV ALAM 4") << 7 << 4 << "Output Over Load";
        QTest::newRow("MPPT FAULT 0") << 8 << 0 << "NONE";
        QTest::newRow("MPPT ALAM 0xFFFF") << 9 << 0xFFFF << QStringLiteral("Value：-1");
    }
    void codeTexts()
    {
        QFETCH(int, reg);
        QFETCH(int, value);
        QFETCH(QString, text);
        DiagnosticFields fields;
        Registers10 regs{};
        regs[size_t(reg)] = quint16(value);
        DiagnosticPoll::ApplyStatusBlock(fields, regs);
        const QString shown = reg == 6 ? fields.inverterFault
                              : reg == 7 ? fields.inverterWarning
                              : reg == 8 ? fields.mpptFault
                                         : fields.mpptWarning;
        QCOMPARE(shown, text);
    }

    // Register (100..111), its value, the field and its text.
    void measurements_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("output current 125 shows 12") << 100 << 125 << "outputCurrent" << "12";
        QTest::newRow("output current 65535") << 100 << 65535 << "outputCurrent" << "6553";
        QTest::newRow("output voltage 40000 shows -25536") << 101 << 40000 << "outputVoltage" << "-25536";
        QTest::newRow("grid voltage") << 102 << 231 << "gridVoltage" << "231";
        QTest::newRow("MPPT current 125 as read") << 103 << 125 << "mpptCurrent" << "125";
        QTest::newRow("MPPT current 65535 as read") << 103 << 65535 << "mpptCurrent" << "65535";
        QTest::newRow("DC bus voltage") << 104 << 385 << "busVoltage" << "385";
        QTest::newRow("battery voltage 529 shows 52") << 105 << 529 << "batteryVoltage" << "52";
        QTest::newRow("PV voltage 3809 shows 380") << 106 << 3809 << "pvVoltage" << "380";
        QTest::newRow("inverter temperature") << 108 << 45 << "inverterTemperature" << "45";
        QTest::newRow("MPPT temperature below zero") << 109 << 0xFFF6 << "mpptTemperature" << "-10";
    }
    void measurements()
    {
        QFETCH(int, reg);
        QFETCH(int, value);
        QFETCH(QString, field);
        QFETCH(QString, text);
        DiagnosticFields fields;
        Registers12 regs{};
        regs[size_t(reg - 100)] = quint16(value);
        DiagnosticPoll::ApplyMeasurementBlock(fields, regs);
        DiagnosticPoll::ApplyMoreMeasurementBlock(fields, regs);
        const QMap<QString, QString> shown{
            {"outputCurrent", DiagnosticNumberText(fields.outputCurrent)},
            {"outputVoltage", DiagnosticNumberText(fields.outputVoltage)},
            {"gridVoltage", DiagnosticNumberText(fields.gridVoltage)},
            {"mpptCurrent", DiagnosticNumberText(fields.mpptCurrent)},
            {"busVoltage", DiagnosticNumberText(fields.busVoltage)},
            {"batteryVoltage", DiagnosticNumberText(fields.batteryVoltage)},
            {"pvVoltage", DiagnosticNumberText(fields.pvVoltage)},
            {"inverterTemperature", DiagnosticNumberText(fields.inverterTemperature)},
            {"mpptTemperature", DiagnosticNumberText(fields.mpptTemperature)},
        };
        QCOMPARE(shown.value(field), text);
        QCOMPARE(fields.mpptPwm, qint16(0));
    }

    // Each block sets only its own fields: the measurement block leaves
    // the PV voltage and temperatures, and the other way round.
    void blocksSetOnlyTheirFields()
    {
        Registers12 regs;
        regs.fill(500);
        DiagnosticFields fields;
        DiagnosticPoll::ApplyMeasurementBlock(fields, regs);
        QCOMPARE(fields.outputVoltage, qint16(500));
        QCOMPARE(fields.pvVoltage, 0.0f);
        QCOMPARE(fields.inverterTemperature, qint16(0));
        DiagnosticFields more;
        DiagnosticPoll::ApplyMoreMeasurementBlock(more, regs);
        QCOMPARE(more.pvVoltage, 50.0f);
        QCOMPARE(more.outputVoltage, qint16(0));
        QCOMPARE(more.inverterFault, QString());
    }

    // The rotation and the station over the wire; each reply is taken by
    // the step after its request, as the page's next timer tick or
    // notification would.
    void pollOverTheWire()
    {
        m_devices->values[3] = {{0, 0x8001}, {2, 4}, {6, 45}, {100, 125}, {101, 40000}, {106, 3809}, {108, 51}};
        m_devices->values[5] = {{101, 120}, {0, 0x0080}};
        DiagnosticPoll poll(m_timers);
        poll.AttachBus(m_port);

        using Block = DiagnosticPoll::Block;
        QCOMPARE(poll.PollStep(3), Block::None);
        QCOMPARE(poll.PollStep(3), Block::Measurements);
        QCOMPARE(poll.fields().outputVoltage, qint16(-25536));
        QCOMPARE(poll.fields().outputCurrent, 12.0f);
        QCOMPARE(poll.PollStep(3), Block::MoreMeasurements);
        QCOMPARE(poll.fields().pvVoltage, 380.0f);
        QCOMPARE(poll.fields().inverterTemperature, qint16(51));
        QCOMPARE(poll.PollStep(3), Block::Status);
        QCOMPARE(checkedControls(poll.fields()), (QList<int>{1067, 1082, 1101}));
        QCOMPARE(poll.fields().inverterFault, QStringLiteral("Value：45"));
        QCOMPARE(poll.statusRegisters()[6], quint16(45));
        QCOMPARE(poll.measurementRegisters()[8], quint16(51));

        // Another device from the next step on; the request sent in this
        // step goes to it already.
        QCOMPARE(poll.PollStep(5), Block::Measurements);
        QCOMPARE(poll.fields().outputVoltage, qint16(-25536)); // answer to station 3's request
        QCOMPARE(poll.PollStep(5), Block::MoreMeasurements);
        QCOMPARE(poll.PollStep(5), Block::Status);
        QCOMPARE(poll.PollStep(5), Block::Measurements);
        QCOMPARE(poll.fields().outputVoltage, qint16(120));
        QCOMPARE(checkedControls(poll.fields()), (QList<int>{1074}));

        QCOMPARE(m_devices->requests,
                 (QStringList{"3:r100x6", "3:r106x6", "3:r0x10", "3:r100x6", "5:r106x6", "5:r0x10", "5:r100x6",
                              "5:r106x6"}));
    }

    // A silent device: the fields keep the last values, and the next block is
    // asked only once the unanswered request can no longer be answered
    // (twice the link's waiting time); when it answers again the fields
    // follow.
    void silentDeviceKeepsLastValues()
    {
        m_devices->values[1] = {{101, 230}, {0, 1}};
        DiagnosticPoll poll(m_timers);
        poll.AttachBus(m_port);
        for (int i = 0; i < 3; ++i)
            poll.PollStep(1);
        m_devices->silent = true;
        m_devices->requests.clear();
        // The answer to the last request before the silence is still taken.
        QCOMPARE(poll.PollStep(1), DiagnosticPoll::Block::Status);
        const DiagnosticFields before = poll.fields();
        QCOMPARE(before.outputVoltage, qint16(230));
        QCOMPARE(before.statusWords[0], quint16(1));

        const int stepsPerRequest = int(2 * CModbusLink::kWaitingTimeMs / DiagnosticPoll::kPollPeriodMs);
        for (int i = 0; i < stepsPerRequest; ++i) {
            m_timers.nowMs += DiagnosticPoll::kPollPeriodMs;
            QCOMPARE(poll.OnPollTimer(1), DiagnosticPoll::Block::None);
        }
        QCOMPARE(poll.fields(), before);
        QCOMPARE(m_devices->requests, (QStringList{"1:r100x6", "1:r106x6"}));
        QVERIFY(m_timers.armed(DiagnosticPoll::kPollTimerId));

        m_devices->silent = false;
        m_devices->values[1][101] = 231;
        m_timers.nowMs += 2 * CModbusLink::kWaitingTimeMs;
        for (int i = 0; i < 3; ++i)
            poll.PollStep(1);
        QCOMPARE(poll.fields().outputVoltage, qint16(231));
    }

    // No device selected: nothing is sent and the rotation waits; a port
    // that is gone only means no replies, and no block is passed over.
    void noDeviceAndNoPort()
    {
        DiagnosticPoll poll(m_timers);
        poll.AttachBus(m_port);
        QCOMPARE(poll.PollStep(std::nullopt), DiagnosticPoll::Block::None);
        QVERIFY(m_devices->requests.isEmpty());
        QCOMPARE(poll.rotationIndex(), qint16(0));

        m_wire->unplug();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(poll.PollStep(1), DiagnosticPoll::Block::None);
        QCOMPARE(poll.rotationIndex(), qint16(0));
        QCOMPARE(poll.fields(), DiagnosticFields());
    }

    // A reply with the wrong byte count or an exception changes nothing.
    void invalidRepliesIgnored()
    {
        DiagnosticPoll poll(m_timers);
        poll.AttachBus(m_port);
        m_devices->silent = true;
        poll.PollStep(1); // asks 100..105
        m_wire->deliverToHost(TestFrames::readReply(1, {1, 2, 3, 4, 5}));
        QCOMPARE(poll.PollStep(1), DiagnosticPoll::Block::None);
        m_wire->deliverToHost(TestFrames::exceptionReply(1, 3, 2));
        QCOMPARE(poll.PollStep(1), DiagnosticPoll::Block::None);
        QCOMPARE(poll.fields(), DiagnosticFields());
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticPoll)
#include "tst_diagnostic_poll.moc"
