// The main window's polling cycle over the in-process wire, with the test
// playing every device on the bus.

#include "device_table.h"
#include "in_process_wire.h"
#include "artwork_ids.h"
#include "link_statistics.h"
#include "main_window_ids.h"
#include "modbus_bus.h"
#include "modbus_link.h"
#include "poll_cycle.h"
#include "rtu_frames.h"
#include "window_timers.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

using TestFrames::bytes;
using TestFrames::withCrc;

namespace {

constexpr quint16 kPort = 9;

// Register r of the device at station s reads s * 1000 + r, so every stored
// value says where it came from.
int deviceValue(int station, int reg)
{
    return station * 1000 + reg;
}

// The devices on the bus. Each request is logged as "station:r<start>x<count>"
// or "station:w<register>=<value>" and answered as the mode says, at once or,
// with a delay, when the test delivers what is due.
class FakeBus : public QObject
{
public:
    enum class Mode {
        Answer,       // every request answered correctly
        Silent,       // nothing comes back
        RejectWrites, // writes get exception 4, reads are answered
        WrongCount,   // reads come back with one register too many
        ReadForWrite, // a write gets a read reply that fits the link's count check
        BadCrc,       // every reply with a damaged CRC
        RejectAll,    // every request answered with exception 4
    };

    explicit FakeBus(InProcessWire &wire)
        : m_wire(wire)
    {
        connect(&wire, &InProcessWire::hostSent, this, [this](const QByteArray &f) { onRequest(f); });
    }

    Mode mode = Mode::Answer;
    QStringList requests;
    double corruptShare = 0;
    int corrupted = 0;

    // Replies wait this long on the clock given; deliverDue() sends them.
    // With delaysMs, the replies take those delays in turn instead.
    int delayMs = 0;
    QList<int> delaysMs;
    const qint64 *clockMs = nullptr;
    void deliverDue()
    {
        while (!m_pending.isEmpty() && m_pending.first().first <= *clockMs)
            m_wire.deliverToHost(m_pending.takeFirst().second);
    }
    std::optional<qint64> nextDueMs() const
    {
        return m_pending.isEmpty() ? std::nullopt : std::optional<qint64>(m_pending.first().first);
    }

private:
    QList<std::pair<qint64, QByteArray>> m_pending;
    int m_repliesDelayed = 0;
    QRandomGenerator m_noise{20261215};

    void onRequest(const QByteArray &frame)
    {
        if (frame.size() != 8 || withCrc(frame.left(6)) != frame) {
            requests << QStringLiteral("bad frame %1").arg(QString::fromLatin1(frame.toHex(' ')));
            return;
        }
        const auto byte = [&frame](int i) { return static_cast<quint8>(frame.at(i)); };
        const int station = byte(0);
        const int function = byte(1);
        const int a = (byte(2) << 8) | byte(3);
        const int b = (byte(4) << 8) | byte(5);
        if (function == 3)
            requests << QStringLiteral("%1:r%2x%3").arg(station).arg(a).arg(b);
        else
            requests << QStringLiteral("%1:w%2=%3").arg(station).arg(a).arg(b);

        QByteArray reply;
        switch (mode) {
        case Mode::Silent:
            return;
        case Mode::Answer:
        case Mode::RejectWrites:
        case Mode::WrongCount:
            if (function == 6) {
                reply = mode == Mode::RejectWrites ? TestFrames::exceptionReply(station, 6, 4)
                                                   : TestFrames::writeEcho(station, a, b);
            } else {
                const int count = mode == Mode::WrongCount ? b + 1 : b;
                reply = bytes({station, 3, 2 * count});
                for (int k = 0; k < count; ++k)
                    reply += bytes({deviceValue(station, a + k) >> 8, deviceValue(station, a + k)});
                reply = withCrc(reply);
            }
            break;
        case Mode::BadCrc:
            reply = withCrc(bytes({station, 3, 2 * b}) + QByteArray(2 * b, '\x11'));
            reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x40);
            break;
        case Mode::RejectAll:
            reply = TestFrames::exceptionReply(station, function, 4);
            break;
        case Mode::ReadForWrite:
            if (function == 6) {
                // Byte count 2 * (low byte of the value): what the link compares.
                reply = bytes({station, 3, 2 * (b & 0xFF)});
                for (int k = 0; k < (b & 0xFF); ++k)
                    reply += bytes({0x7F, 0x7F});
                reply = withCrc(reply);
            }
            break;
        }
        // Damaged on the line at the share given, the same way on every run.
        if (corruptShare > 0 && m_noise.generateDouble() < corruptShare) {
            reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x40);
            ++corrupted;
        }
        const int delay = delaysMs.isEmpty() ? delayMs : delaysMs.at(m_repliesDelayed++ % delaysMs.size());
        if (delay > 0) {
            m_pending.append({*clockMs + delay, reply});
            return;
        }
        m_wire.deliverToHost(reply);
    }

    InProcessWire &m_wire;
};

class RecordingHost : public PollCycleHost, public TimerControl
{
public:
    std::optional<qint16> station = qint16(1);
    QStringList events;
    int displayRefreshes = 0;

    std::optional<qint16> SelectedStation() const override { return station; }
    void KillTimer(int id) override { events << QStringLiteral("kill %1").arg(id); }
    void SetTimer(int id, int ms) override { events << QStringLiteral("set %1 %2").arg(id).arg(ms); }
    void UpdateStatusDisplay() override
    {
        ++displayRefreshes;
        events << QStringLiteral("display");
    }
    void UpdateLinkStatus() override { events << QStringLiteral("link status"); }
    void AnimatePowerFlow() override { events << QStringLiteral("flow"); }
    void AnimateBattery() override { events << QStringLiteral("battery"); }
    void ShowValuesState(ValuesState state) override
    {
        states << state;
        if ((state == ValuesState::Stale) != (liveChanges.isEmpty() ? false : !liveChanges.last()))
            liveChanges << (state != ValuesState::Stale);
    }
    void ShowCommandNotice(const QString &notice) override { notices << notice; }
    QList<ValuesState> states;
    // Marked stale (false) and back (true).
    QList<bool> liveChanges;
    QStringList notices;
};

struct ReadBlock
{
    int start;
    int count;
    int firstSlot;
};
const ReadBlock kBlocks[] = {{100, 6, 10}, {106, 6, 16}, {0, 10, 0}};

} // namespace

class TestPollCycle : public QObject
{
    Q_OBJECT

private:
    InProcessWire *m_wire = nullptr;
    FakeBus *m_bus = nullptr;
    std::shared_ptr<ModbusBus> m_port;
    LiveRegisters m_registers;
    RecordingHost m_host;
    qint64 m_nowMs = 0; // the link's clock: one poll period a tick

private slots:
    void init()
    {
        m_wire = new InProcessWire(this);
        m_wire->install(kPort);
        m_bus = new FakeBus(*m_wire);
        m_port = std::make_shared<ModbusBus>(kPort);
        m_nowMs = 0;
        m_port->setClock([this] { return m_nowMs; });
        QVERIFY(m_port->open());
        m_registers = LiveRegisters();
        m_host = RecordingHost();
    }

    void cleanup()
    {
        m_port.reset();
        delete m_bus;
        delete m_wire;
        InProcessWire::uninstallAll();
    }

    // Each script runs poll ticks and presses against the fake bus. Then the
    // requests on the wire, the blocks stored (as "start@station"; blocks not
    // listed must still be 0) and the tick of the first display refresh must
    // be as listed.
    void tickSequences_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("pendingAfter");
        QTest::addColumn<int>("firstRefreshTick");
        QTest::addColumn<QStringList>("notices");

        using L = QStringList;
        const QString otherDevice = QStringLiteral("Command not sent: another device was selected.");
        const QString noAnswer = QStringLiteral("Command not sent: the device did not answer in time.");
        QTest::newRow("start-up: 100, 106, 0 in rotation, first refresh on tick 6")
            << L{"tick 7"}
            << L{"1:r100x6", "1:r106x6", "1:r0x10", "1:r100x6", "1:r106x6", "1:r0x10", "1:r100x6"}
            << L{"100@1", "106@1", "0@1"} << false << 6 << L{};
        // An unanswered request is asked again as it was once the link has
        // given it up (five periods); no other block goes while its answer
        // may still come.
        QTest::newRow("silent device: the same block once a second, nothing stored")
            << L{"device silent", "tick 21"} << L{"1:r100x6", "1:r100x6", "1:r100x6", "1:r100x6", "1:r100x6"} << L{}
            << false << 0 << L{};
        QTest::newRow("command acknowledged: its block is skipped, reading resumes")
            << L{"tick", "press 0", "tick 3"} << L{"1:r100x6", "1:w0=0", "1:r0x10", "1:r100x6"}
            << L{"100@1", "0@1"} << false << 0 << L{};
        QTest::newRow("two commands before a tick: only the last is sent")
            << L{"press 5", "press 6", "tick 2"} << L{"1:w0=6", "1:r106x6"} << L{} << false << 0 << L{};
        QTest::newRow("exception reply to a write: repeated while its second lasts, until acknowledged")
            << L{"device reject", "tick", "press 5", "tick 3", "device answer", "tick 2"}
            << L{"1:r100x6", "1:w0=5", "1:w0=5", "1:w0=5", "1:w0=5", "1:r0x10"} << L{"100@1"} << false << 0 << L{};
        QTest::newRow("exception reply: the write stays pending within its second")
            << L{"device reject", "press 5", "tick 2"} << L{"1:w0=5", "1:w0=5"} << L{} << true << 0 << L{};
        QTest::newRow("exception replies for a second: dropped, never sent later, and said")
            << L{"device reject", "press 5", "tick 8"}
            << L{"1:w0=5", "1:w0=5", "1:w0=5", "1:w0=5", "1:r106x6", "1:r0x10", "1:r100x6", "1:r106x6"}
            << L{"106@1", "0@1", "100@1"} << false
            << 8 << L{"Command sent, not confirmed: the device refused it (exception 4)."};
        QTest::newRow("wrong byte count: nothing stored")
            << L{"device wrongcount", "tick 4"} << L{"1:r100x6", "1:r106x6", "1:r0x10", "1:r100x6"} << L{}
            << false << 0 << L{};
        // The answer to station 1 taken after the change is not station 7's.
        QTest::newRow("change of device: the next request goes to the new station")
            << L{"tick 2", "select 7", "tick 2"} << L{"1:r100x6", "1:r106x6", "7:r0x10", "7:r100x6"}
            << L{"100@1", "0@7"} << false << 0 << L{};
        QTest::newRow("no selection: nothing sent, rotation waits")
            << L{"select none", "tick 3", "select 4", "tick"} << L{"4:r100x6"} << L{} << false << 0 << L{};
        QTest::newRow("no selection: a command is not queued, and says so")
            << L{"select none", "press 6", "tick 2", "select 2", "tick 2"} << L{"2:r100x6", "2:r106x6"} << L{"100@2"}
            << false << 0 << L{"Command not sent: no device is selected."};
        // Pressed for one device, never sent to another.
        QTest::newRow("command pressed, then another device selected: dropped")
            << L{"press 5", "select 2", "tick 3"} << L{"2:r100x6", "2:r106x6", "2:r0x10"} << L{"100@2", "106@2"}
            << false << 0 << L{otherDevice};
        // The read given up is asked again; the other device waits until no
        // late answer can come from the first.
        // The silent device's late answer cannot be taken for another
        // station's request: the next device is asked at once.
        QTest::newRow("command for a silent device: not sent within its second, dropped, never sent later")
            << L{"device silent", "tick", "press 5", "tick 6", "select 2", "device answer", "tick 12"}
            << L{"1:r100x6", "1:r100x6", "2:r106x6", "2:r0x10", "2:r100x6", "2:r106x6", "2:r0x10", "2:r100x6",
                 "2:r106x6", "2:r0x10", "2:r100x6", "2:r106x6", "2:r0x10", "2:r100x6"}
            << L{"100@2", "106@2", "0@2"} << false << 11 << L{noAnswer};
        QTest::newRow("command sent, unanswered: not confirmed once no answer can come")
            << L{"device silent", "press 5", "tick 12"} << L{"1:w0=5", "1:r106x6"} << L{} << false << 0
            << L{"Command sent, not confirmed: the device did not answer in time."};
        QTest::newRow("command pressed while a write is on the line is still sent")
            << L{"tick", "press 5", "tick", "press 6", "tick 3"}
            << L{"1:r100x6", "1:w0=5", "1:w0=6", "1:r100x6", "1:r106x6"} << L{"100@1"} << false << 0 << L{};
        QTest::newRow("mute twice: 10 then 9")
            << L{"mute", "tick", "mute", "tick 2"} << L{"1:w0=10", "1:w0=9", "1:r0x10"} << L{} << false << 0 << L{};
        // A reply with another function is no answer: the write stays
        // awaited and pending, and nothing is stored.
        QTest::newRow("a read reply to a write is not stored")
            << L{"device readforwrite", "press 6", "tick 2"} << L{"1:w0=6"} << L{} << true << 0 << L{};
    }

    void tickSequences()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, stored);
        QFETCH(bool, pendingAfter);
        QFETCH(int, firstRefreshTick);
        QFETCH(QStringList, notices);

        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        int ticks = 0;
        int firstRefresh = 0;
        for (const QString &line : script) {
            const QStringList word = line.split(QLatin1Char(' '));
            const QString arg = word.value(1);
            if (word[0] == QLatin1String("tick")) {
                const int n = arg.isEmpty() ? 1 : arg.toInt();
                for (int i = 0; i < n; ++i) {
                    ++ticks;
                    m_nowMs += PollCycle::kPollPeriodMs;
                    cycle.OnPollTimer();
                    if (m_host.displayRefreshes > 0 && firstRefresh == 0)
                        firstRefresh = ticks;
                }
            } else if (word[0] == QLatin1String("press")) {
                cycle.CommandPressed(qint16(arg.toInt()));
            } else if (word[0] == QLatin1String("mute")) {
                cycle.MutePressed();
            } else if (word[0] == QLatin1String("select")) {
                m_host.station = arg == QLatin1String("none") ? std::nullopt : std::optional<qint16>(qint16(arg.toInt()));
                cycle.DeviceChanged();
            } else if (word[0] == QLatin1String("device")) {
                static const QMap<QString, FakeBus::Mode> modes{
                    {"answer", FakeBus::Mode::Answer},
                    {"silent", FakeBus::Mode::Silent},
                    {"reject", FakeBus::Mode::RejectWrites},
                    {"wrongcount", FakeBus::Mode::WrongCount},
                    {"readforwrite", FakeBus::Mode::ReadForWrite},
                };
                QVERIFY2(modes.contains(arg), qPrintable(line));
                m_bus->mode = modes.value(arg);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + line));
            }
        }

        QCOMPARE(m_bus->requests, requests);
        QCOMPARE(cycle.writePending(), pendingAfter);
        QCOMPARE(firstRefresh, firstRefreshTick);
        QCOMPARE(m_host.notices, notices);

        for (const ReadBlock &b : kBlocks) {
            int station = 0;
            for (const QString &s : stored) {
                if (s.section(QLatin1Char('@'), 0, 0).toInt() == b.start)
                    station = s.section(QLatin1Char('@'), 1).toInt();
            }
            for (int k = 0; k < b.count; ++k) {
                const int expected = station ? deviceValue(station, b.start + k) : 0;
                QVERIFY2(m_registers[b.firstSlot + k] == expected,
                         qPrintable(QStringLiteral("slot %1: %2, expected %3")
                                        .arg(b.firstSlot + k)
                                        .arg(m_registers[b.firstSlot + k])
                                        .arg(expected)));
            }
        }
    }

private:
    // Every live slot holds 0 or what the device at the station holds
    // there: no block ever lands in another block's slots.
    void verifyNoSlotMisfiled(int station, const QString &when)
    {
        for (const RegisterBlock &b : kLiveBlocks) {
            for (int k = 0; k < b.count; ++k) {
                const int slot = LiveSlotOfRegister(b.start + k);
                QVERIFY2(m_registers[slot] == 0 || m_registers[slot] == deviceValue(station, b.start + k),
                         qPrintable(QStringLiteral("%1: slot %2 holds %3").arg(when).arg(slot).arg(m_registers[slot])));
            }
        }
    }

    // Runs ticks with time passing in between: replies arrive when due and
    // their receive notification is handled then, as in the window.
    void runTicks(PollCycle &cycle, int ticks, const std::function<void(int)> &afterTick = {})
    {
        for (int tick = 1; tick <= ticks; ++tick) {
            const qint64 tickAtMs = m_nowMs + PollCycle::kPollPeriodMs;
            while (m_bus->nextDueMs() && *m_bus->nextDueMs() <= tickAtMs) {
                m_nowMs = *m_bus->nextDueMs();
                m_bus->deliverDue();
                QCoreApplication::processEvents();
            }
            m_nowMs = tickAtMs;
            cycle.OnPollTimer();
            QCoreApplication::processEvents();
            if (afterTick)
                afterTick(tick);
        }
    }

private slots:
    // A device or gateway slower than the poll period, up to one that
    // answers only after five periods or five seconds: each block lands in
    // its own slots or nowhere, the device is asked as fast as it answers,
    // the station's waiting time rises to cover its answers, and comes back
    // down once they are prompt again.
    void lateRepliesNeverMisfiled_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("minRequests"); // in 30 s
        QTest::addColumn<int>("maxRequests");
        QTest::newRow("within the period") << 150 << 150 << 150;
        QTest::newRow("one period") << 200 << 74 << 150;
        QTest::newRow("0.3 s") << 300 << 74 << 76;
        QTest::newRow("after the waiting time") << 1100 << 20 << 30;
        QTest::newRow("1.5 s") << 1500 << 15 << 22;
        QTest::newRow("near the old late limit") << 1900 << 12 << 18;
        QTest::newRow("2.5 s") << 2500 << 9 << 14;
        QTest::newRow("4.5 s") << 4500 << 5 << 11;
    }

    void lateRepliesNeverMisfiled()
    {
        QFETCH(int, delayMs);
        QFETCH(int, minRequests);
        QFETCH(int, maxRequests);
        m_bus->delayMs = delayMs;
        m_bus->clockMs = &m_nowMs;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        runTicks(cycle, 150, [&](int tick) { verifyNoSlotMisfiled(1, QStringLiteral("tick %1").arg(tick)); });

        const int requests = int(m_bus->requests.size());
        QVERIFY2(requests >= minRequests && requests <= maxRequests, qPrintable(QString::number(requests)));
        for (int reg : {0, 9, 100, 105, 106, 111})
            QCOMPARE(m_registers[LiveSlotOfRegister(reg)], deviceValue(1, reg));
        // The waiting time covers the answers, and a lost answer to a slow
        // device costs a period more than the device itself.
        const qint64 waiting = m_port->waitingTimeFor(1);
        if (delayMs < CModbusLink::kWaitingTimeMs * 2 / 3)
            QCOMPARE(waiting, CModbusLink::kWaitingTimeMs);
        else
            QVERIFY2(waiting > delayMs && waiting <= StationWaitingTimes::kMaxWaitingTimeMs,
                     qPrintable(QString::number(waiting)));
        QVERIFY(LinkStatusText(m_port->statistics(1).counts(), waiting).endsWith(
            waiting > CModbusLink::kWaitingTimeMs ? QStringLiteral(" s") : QStringLiteral(" ms")));

        // Prompt again: back down to the usual second, slowly but surely.
        m_bus->delayMs = 40;
        runTicks(cycle, 150, [&](int tick) { verifyNoSlotMisfiled(1, QStringLiteral("back, tick %1").arg(tick)); });
        QCOMPARE(m_port->waitingTimeFor(1), CModbusLink::kWaitingTimeMs);
        QVERIFY(cycle.live());
    }

    // Damaged replies at 5% and 20% over a minute: the damaged one is asked
    // again on the next tick, so the window never greys, and no value
    // shown is ever one the device did not give.
    void corruptedRepliesNeverGreyTheWindow_data()
    {
        QTest::addColumn<double>("share");
        QTest::newRow("5%") << 0.05;
        QTest::newRow("20%") << 0.20;
    }

    void corruptedRepliesNeverGreyTheWindow()
    {
        QFETCH(double, share);
        m_bus->corruptShare = share;
        m_bus->delayMs = 40;
        m_bus->clockMs = &m_nowMs;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        runTicks(cycle, 300, [&](int tick) { verifyNoSlotMisfiled(1, QStringLiteral("tick %1").arg(tick)); });
        QVERIFY2(m_bus->corrupted >= int(share * 300 / 2), qPrintable(QString::number(m_bus->corrupted)));
        QVERIFY(!m_host.states.contains(ValuesState::Stale));
        QVERIFY(cycle.live());
        QVERIFY(m_host.displayRefreshes > 250);
    }

    // Nothing the selected device has not given is ever refreshed into the
    // window: not before its first answer, not after another device is
    // selected.
    void valuesShownOnlyOnceConfirmed()
    {
        m_bus->clockMs = &m_nowMs;
        m_bus->mode = FakeBus::Mode::Silent;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        const auto everySlotFrom = [this](int station) {
            for (const RegisterBlock &b : kLiveBlocks)
                for (int k = 0; k < b.count; ++k)
                    if (m_registers[LiveSlotOfRegister(b.start + k)] != deviceValue(station, b.start + k))
                        return false;
            return true;
        };
        runTicks(cycle, 20);
        QCOMPARE(m_host.displayRefreshes, 0);
        QCOMPARE(cycle.valuesState(), ValuesState::Stale);
        QVERIFY(!cycle.confirmed());

        m_bus->mode = FakeBus::Mode::Answer;
        m_bus->delayMs = 100;
        int refreshes = 0;
        runTicks(cycle, 30, [&](int) {
            if (m_host.displayRefreshes > refreshes)
                QVERIFY2(everySlotFrom(1), "a refresh before every block was read");
            refreshes = m_host.displayRefreshes;
        });
        QVERIFY(refreshes > 0);
        QVERIFY(cycle.live());

        m_host.station = 2;
        cycle.DeviceChanged();
        QCOMPARE(cycle.valuesState(), ValuesState::Unconfirmed);
        QCOMPARE(m_host.states.last(), ValuesState::Unconfirmed);
        runTicks(cycle, 12, [&](int) {
            if (m_host.displayRefreshes > refreshes)
                QVERIFY2(everySlotFrom(2), "the device before still shown");
            refreshes = m_host.displayRefreshes;
        });
        QVERIFY(cycle.live());
    }

    // The link's counts as the status line shows them, after ticks of the
    // cycle against a device in the mode given. With changeAfterTick,
    // station 2 is selected after that tick.
    void linkStatusOverTheCycle_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("delaysMs");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("changeAfterTick");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("lateReplies");

        using D = QList<int>;
        // Each copy is given up once its waiting time (five ticks) has
        // passed, and asked again. Every answer is taken as soon as it is
        // complete, the last one too.
        QTest::newRow("silence: each copy given up is a timeout")
            << "silent" << D{} << 21 << 0
            << "Replies 0   Timeouts 4   CRC/framing 0   Exceptions 0   Median –" << qint64(0);
        QTest::newRow("bad CRC: counted, and asked again at once without a timeout")
            << "badcrc" << D{} << 21 << 0
            << "Replies 0   Timeouts 0   CRC/framing 21   Exceptions 0   Median –" << qint64(0);
        // An exception answers the request: the next goes out at once.
        QTest::newRow("exception replies: exceptions count")
            << "rejectall" << D{} << 10 << 0
            << "Replies 0   Timeouts 0   CRC/framing 0   Exceptions 10   Median –" << qint64(0);
        // Taken on the tick after, timed to their arrival. The sixth takes
        // longer than a period, so one tick sends nothing: eight replies.
        QTest::newRow("good replies: replies count, median of their response times")
            << "answer" << D{40, 46, 60, 40, 46, 300} << 10 << 0
            << "Replies 8   Timeouts 0   CRC/framing 0   Exceptions 0   Median 46 ms" << qint64(0);
        // The first copy's answer is late; the copy asked again is answered
        // too, and dropped.
        QTest::newRow("answers after the waiting time: timeouts and a late reply")
            << "answer" << D{1100} << 13 << 0
            << "Replies 1   Timeouts 2   CRC/framing 0   Exceptions 0   Median 1100 ms" << qint64(1);
        // The request to station 1 on the line at the change is answered
        // after it and counted for station 1, not for the device selected.
        QTest::newRow("another device selected: counted afresh")
            << "answer" << D{46} << 8 << 5
            << "Replies 2   Timeouts 0   CRC/framing 0   Exceptions 0   Median 46 ms" << qint64(0);
        QTest::newRow("another device selected while the first was silent")
            << "silent" << D{} << 8 << 7
            << "Replies 0   Timeouts 0   CRC/framing 0   Exceptions 0   Median –" << qint64(0);
    }

    void linkStatusOverTheCycle()
    {
        QFETCH(QString, mode);
        QFETCH(QList<int>, delaysMs);
        QFETCH(int, ticks);
        QFETCH(int, changeAfterTick);
        QFETCH(QString, line);
        QFETCH(qint64, lateReplies);
        static const QMap<QString, FakeBus::Mode> modes{{"silent", FakeBus::Mode::Silent},
                                                        {"badcrc", FakeBus::Mode::BadCrc},
                                                        {"rejectall", FakeBus::Mode::RejectAll},
                                                        {"answer", FakeBus::Mode::Answer}};
        QVERIFY(modes.contains(mode));
        m_bus->mode = modes.value(mode);
        m_bus->delaysMs = delaysMs;
        m_bus->clockMs = &m_nowMs;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        runTicks(cycle, ticks, [&](int tick) {
            if (tick == changeAfterTick) {
                m_host.station = 2;
                cycle.DeviceChanged();
            }
        });
        // The numbers of the device selected, as the window shows them.
        const qint16 selected = *m_host.station;
        QCOMPARE(LinkStatusText(m_port->statistics(selected).counts()), line);
        QCOMPARE(m_port->statistics(selected).counts().lateReplies, lateReplies);
    }

    // The values are marked stale only once two requests in a row and two
    // seconds went without a valid reply; the first valid reply, or another
    // device, clears it. A device that refuses every request says with what.
    void staleMarking_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("goodTicks");    // answered first
        QTest::addColumn<int>("staleAfter");   // ticks of the mode until marked, 0: never
        QTest::addColumn<int>("exceptionCode");
        // Asked at ticks 1 and 6, the copy briefly: two requests have gone
        // unanswered by 1.3 s, and it is marked once two seconds have
        // passed since the start or the last valid reply.
        QTest::newRow("silent from start") << "silent" << 0 << 10 << 0;
        QTest::newRow("silent after good replies") << "silent" << 4 << 11 << 0;
        QTest::newRow("every CRC bad") << "badcrc" << 0 << 10 << 0;
        QTest::newRow("every reply an exception") << "rejectall" << 0 << 10 << 4;
        QTest::newRow("wrong byte counts") << "wrongcount" << 0 << 10 << 0;
        QTest::newRow("answering") << "answer" << 0 << 0 << 0;
    }

    void staleMarking()
    {
        QFETCH(QString, mode);
        QFETCH(int, goodTicks);
        QFETCH(int, staleAfter);
        QFETCH(int, exceptionCode);
        static const QMap<QString, FakeBus::Mode> modes{{"silent", FakeBus::Mode::Silent},
                                                        {"badcrc", FakeBus::Mode::BadCrc},
                                                        {"rejectall", FakeBus::Mode::RejectAll},
                                                        {"wrongcount", FakeBus::Mode::WrongCount},
                                                        {"answer", FakeBus::Mode::Answer}};
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        const auto tick = [&] {
            m_nowMs += PollCycle::kPollPeriodMs;
            cycle.OnPollTimer();
        };
        for (int i = 0; i < goodTicks; ++i)
            tick();
        m_bus->mode = modes.value(mode);
        int ticks = 0;
        while (cycle.valuesState() != ValuesState::Stale && ticks < 30) {
            tick();
            ++ticks;
        }
        QCOMPARE(staleAfter == 0 ? 0 : ticks, staleAfter);
        if (staleAfter == 0)
            return;
        QCOMPARE(m_host.states.last(), ValuesState::Stale);
        QCOMPARE(cycle.lastExceptionCode(), exceptionCode);

        // The first valid replies clear it.
        m_bus->mode = FakeBus::Mode::Answer;
        for (int i = 0; i < 25 && !cycle.live(); ++i)
            tick();
        QVERIFY(cycle.live());
        QCOMPARE(m_host.states.last(), ValuesState::Live);

        // Another device gets its own two seconds, and shows nothing until
        // it has answered.
        m_bus->mode = FakeBus::Mode::Silent;
        for (int i = 0; i < 25; ++i)
            tick();
        QCOMPARE(cycle.valuesState(), ValuesState::Stale);
        m_host.station = 2;
        cycle.DeviceChanged();
        QCOMPARE(cycle.valuesState(), ValuesState::Unconfirmed);
    }

    // A lost reply now and then never greys the window: asked again after
    // the waiting time, it is answered.
    void oneLostReplyGreysNothing()
    {
        m_bus->clockMs = &m_nowMs;
        m_bus->delayMs = 40;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        runTicks(cycle, 10);
        QVERIFY(cycle.live());
        m_bus->mode = FakeBus::Mode::Silent;
        runTicks(cycle, 1);
        m_bus->mode = FakeBus::Mode::Answer;
        runTicks(cycle, 20);
        QVERIFY(!m_host.states.contains(ValuesState::Stale));
        QVERIFY(cycle.live());
        verifyNoSlotMisfiled(1, QStringLiteral("after"));
    }

    // A command pressed while the port is lost, or just before it is, is
    // never sent: not then, and not once the port is back.
    void commandDuringLostPort()
    {
        m_bus->clockMs = &m_nowMs;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        runTicks(cycle, 3);
        cycle.CommandPressed(CommandValue::ForcedShutdown);
        m_wire->setBusy(true);
        m_wire->unplug();
        QVERIFY(m_port->isPortLost());
        runTicks(cycle, 1);
        cycle.CommandPressed(CommandValue::FaultReset);
        QCOMPARE(m_host.notices, (QStringList{"Command not sent: the port is not connected.",
                                              "Command not sent: the port is not connected."}));
        runTicks(cycle, 10);
        QCOMPARE(cycle.valuesState(), ValuesState::Stale);
        m_wire->setBusy(false);
        runTicks(cycle, 20);
        QVERIFY(!m_port->isPortLost());
        QVERIFY(cycle.live());
        for (const QString &request : std::as_const(m_bus->requests))
            QVERIFY2(!request.contains(QLatin1String(":w")), qPrintable(request));
    }

    // Values read before the port was lost stay greyed while it is gone
    // and are not shown as live once it is back: every block is read again
    // first, as after a device switch.
    void valuesAfterALostPortAreReadAgain()
    {
        m_bus->clockMs = &m_nowMs;
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        runTicks(cycle, 6);
        QVERIFY(cycle.live());
        m_wire->setBusy(true);
        m_wire->unplug();
        runTicks(cycle, 12);
        QCOMPARE(cycle.valuesState(), ValuesState::Stale);
        m_wire->setBusy(false);
        const qsizetype statesBefore = m_host.states.size();
        int blocksRead = 0;
        runTicks(cycle, 20, [&](int) {
            if (m_port->isPortLost() || cycle.live())
                return;
            ++blocksRead;
        });
        QVERIFY(cycle.live());
        const QList<ValuesState> after = m_host.states.mid(statesBefore);
        QVERIFY2(after.indexOf(ValuesState::Unconfirmed) >= 0
                     && after.indexOf(ValuesState::Unconfirmed) < after.indexOf(ValuesState::Live),
                 qPrintable(QString::number(after.size())));
        QVERIFY(blocksRead >= 2);
    }

    // The handlers kill their timer first and set it again at the end; the
    // display is refreshed from the sixth poll tick on, every tick.
    void timerHandlerOrder()
    {
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        const QStringList quietTick{"kill 1", "flow", "set 1 200", "battery"};
        const QStringList refreshTick{"kill 1", "display", "flow", "set 1 200", "battery"};

        for (int tick = 1; tick <= 5; ++tick) {
            m_host.events.clear();
            cycle.OnPollTimer();
            QCOMPARE(m_host.events, quietTick);
            QCOMPARE(cycle.displayDelayCounter(), tick);
        }
        for (int tick = 6; tick <= 8; ++tick) {
            m_host.events.clear();
            cycle.OnPollTimer();
            QCOMPARE(m_host.events, refreshTick);
            QCOMPARE(cycle.displayDelayCounter(), 5);
        }

        m_host.events.clear();
        cycle.OnAnimationTimer();
        QCOMPARE(m_host.events, (QStringList{"kill 2", "flow", "set 2 20"}));

        m_host.events.clear();
        cycle.CommandPressed(CommandValue::FaultReset);
        QCOMPARE(m_host.events, (QStringList{"kill 2", "kill 1", "set 1 200", "set 2 20"}));

        m_host.events.clear();
        cycle.StartTimers();
        QCOMPARE(m_host.events, (QStringList{"set 1 200", "set 2 20"}));
    }

    void muteButtonToggles()
    {
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        const MuteButtonLook mute{Artwork::SoundOnIcon, QStringLiteral("Mute")};
        const MuteButtonLook unmute{Artwork::MutedIcon, QStringLiteral("Unmute")};
        // As shown: the '&' of the caption's mnemonic takes no place.
        const auto shown = [](MuteButtonLook look) {
            look.caption.remove(QLatin1Char('&'));
            return look;
        };
        QCOMPARE(shown(cycle.muteLook()), mute);

        m_host.events.clear();
        QCOMPARE(shown(cycle.MutePressed()), unmute);
        QCOMPARE(m_host.events, (QStringList{"kill 2", "kill 1", "set 1 200", "set 2 20"}));
        QVERIFY(cycle.muted());
        QCOMPARE(shown(cycle.MutePressed()), mute);
        QVERIFY(!cycle.muted());
        QCOMPARE(shown(cycle.muteLook()), mute);
    }

    // Around a dialog the cycle pauses and the port stays open; a command
    // pending before is dropped.
    void suspendAndResume()
    {
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        cycle.OnPollTimer();
        cycle.CommandPressed(CommandValue::ForcedShutdown);

        m_host.events.clear();
        cycle.SuspendPolling();
        QCOMPARE(m_host.events, (QStringList{"kill 2", "kill 1"}));
        QVERIFY(m_wire->hostIsOpen());

        m_host.events.clear();
        cycle.ResumePolling();
        QCOMPARE(m_host.events, (QStringList{"set 1 200", "set 2 20"}));
        QVERIFY(m_wire->hostIsOpen());
        QCOMPARE(m_wire->openCount(), 1);

        cycle.OnPollTimer();
        cycle.OnPollTimer();
        // The command could only have gone out after the dialog: it was
        // dropped, and said so, when the dialog took over.
        QCOMPARE(m_bus->requests, (QStringList{"1:r100x6", "1:r106x6", "1:r0x10"}));
        QVERIFY(!cycle.writePending());
        QCOMPARE(m_host.notices, QStringList{"Command not sent: a window that asks the devices itself was opened."});
    }

    // A tick on a port that could not be opened sends nothing and goes on.
    void closedPortKeepsCycling()
    {
        PollCycle cycle(m_registers, m_host, m_host);
        cycle.AttachBus(m_port);
        m_port->close();
        m_wire->setBusy(true);
        cycle.SuspendPolling();
        cycle.ResumePolling();
        QVERIFY(!m_port->isOpen());
        for (int i = 0; i < 4; ++i)
            cycle.OnPollTimer();
        QVERIFY(m_bus->requests.isEmpty());
        // The rotation moves on only with a request that went out.
        QCOMPARE(cycle.rotationIndex(), 0);
    }

    void stationOfSelection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("station"); // -1: none

        QTest::newRow("first") << 3 << 0 << 11;
        QTest::newRow("last in use") << 3 << 2 << 33;
        QTest::newRow("beyond the count") << 3 << 3 << -1;
        QTest::newRow("no selection") << 3 << -1 << -1;
        QTest::newRow("empty list") << 0 << 0 << -1;
        QTest::newRow("count beyond the table") << 300 << 247 << -1;
    }

    void stationOfSelection()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, station);
        DeviceTable devices;
        devices[0].stationAddress = 11;
        devices[1].stationAddress = 22;
        devices[2].stationAddress = 33;
        const std::optional<qint16> found = DeviceList(devices, qint16(count)).stationAt(index);
        QCOMPARE(found.has_value(), station >= 0);
        if (found)
            QCOMPARE(int(*found), station);
    }
};

QTEST_GUILESS_MAIN(TestPollCycle)
#include "tst_poll_cycle.moc"
