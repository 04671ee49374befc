// The transfer dialog: its sequence stepped on a virtual clock against a
// device played on the in-process wire, and the dialog itself run with its
// real timers.

#include "device_identity.h"
#include "in_process_wire.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "modbus_bus.h"
#include "mywrite.h"
#include "rtu_frames.h"
#include "texts.h"
#include "transfer_sequence.h"
#include "window_timers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using TestFrames::bytes;
using TestFrames::withCrc;

namespace {

constexpr quint16 kPort = 9;
constexpr int kStation = 3;

struct Item
{
    qint16 registerNumber;
    qint16 value;
};
using Items = QList<Item>;

enum class Behaviour { Answer, Silent, Corrupt, ForeignIdentity };

// A device at one station: keeps its registers, answers every request at
// once or after a delay (or not at all, or with a damaged byte, or as
// another make of device), and notes each request as a short word: "I0"
// identification of object 0, "W10=5" write, "R10" read, "C" clock write.
class PlayedDevice : public QObject
{
public:
    PlayedDevice(InProcessWire &wire, const qint64 *clockMs = nullptr)
        : m_wire(wire)
        , m_clockMs(clockMs)
    {
        connect(&wire, &InProcessWire::hostSent, this, [this](const QByteArray &frame) { answer(frame); });
    }

    // Answers later by this much on the test's virtual clock; the test
    // delivers them with deliverDue().
    int delayMs = 0;
    struct Pending
    {
        qint64 dueMs;
        QByteArray bytes;
    };
    QList<Pending> pending;
    void deliverNext()
    {
        m_wire.deliverToHost(pending.takeFirst().bytes);
    }

    Behaviour behaviour = Behaviour::Answer;
    QMap<int, qint16> registers;
    std::optional<qint16> clampRegister;
    qint16 clampHigh = 0;
    QStringList requests;
    QByteArray clockBytes;

private:
    void answer(const QByteArray &frame)
    {
        const auto b = [&](int i) { return static_cast<quint8>(frame.at(i)); };
        if (frame.size() < 5 || b(0) != kStation)
            return;
        QByteArray reply;
        const int reg = (b(2) << 8) | b(3);
        switch (b(1)) {
        case 3:
            requests << QStringLiteral("R%1").arg(reg);
            reply = TestFrames::readReply(kStation, {registers.value(reg)});
            break;
        case 6: {
            const auto value = static_cast<qint16>((b(4) << 8) | b(5));
            requests << QStringLiteral("W%1=%2").arg(reg).arg(value);
            registers[reg] = (clampRegister == reg) ? qMin(value, clampHigh) : value;
            reply = TestFrames::writeEcho(kStation, reg, value);
            break;
        }
        case 16:
            requests << QStringLiteral("C");
            clockBytes = frame.mid(7, 5);
            reply = withCrc(bytes({kStation, 16, 0, 200, 0, 5}));
            break;
        case 43: {
            const int objectId = b(4);
            requests << QStringLiteral("I%1").arg(objectId);
            QByteArray f = bytes({kStation, 43, 14, 1, 1, 0, 0, 1, objectId, 17});
            f += DeviceIdentity::kVendorText;
            f += bytes({1, 7});
            f += DeviceIdentity::kProductCode;
            f += bytes({2, 3});
            f += DeviceIdentity::kRevisionText[objectId & 1];
            reply = withCrc(f);
            break;
        }
        default: return;
        }
        if (behaviour == Behaviour::Silent)
            return;
        // A damaged byte inside the frame: identification replies carry no
        // CRC check, so it has to hit the compared bytes to count.
        if (behaviour == Behaviour::Corrupt)
            reply[3] = static_cast<char>(reply.at(3) ^ 0x5A);
        // Another make: a whole, well-formed identification naming another
        // vendor.
        if (behaviour == Behaviour::ForeignIdentity && b(1) == 43) {
            reply[12] = 'x';
            reply = withCrc(reply.left(reply.size() - 2));
        }
        if (delayMs > 0 && m_clockMs) {
            pending.append({*m_clockMs + delayMs, reply});
            return;
        }
        m_wire.deliverToHost(reply);
    }

    InProcessWire &m_wire;
    const qint64 *m_clockMs;
};

// Plays the dialog around the sequence and keeps what it was asked to do.
class RecordingHost : public TransferHost, public TimerControl
{
public:
    int armedMs = -1; // -1: timer 1 not running
    int progressMaximum = -1;
    int progress = 0;
    QStringList messages;
    std::optional<bool> ended;

    void KillTimer(int) override { armedMs = -1; }
    void SetTimer(int, int milliseconds) override
    {
        armedMs = milliseconds;
        armedAtMs = clockMs ? *clockMs : 0;
    }
    const qint64 *clockMs = nullptr;
    qint64 armedAtMs = 0;
    void ResetProgress(int maximum) override
    {
        progressMaximum = maximum;
        progress = 0;
    }
    void AdvanceProgress() override { ++progress; }
    void CompleteProgress() override { progress = progressMaximum; }
    void ShowTransferMessage(const QString &text) override { messages << text; }
    void EndTransfer(bool completed) override { ended = completed; }
};

// One transfer on a virtual clock, shared by the link: a notification
// waiting in the event queue is always taken before anything else, then
// whichever comes first of a delayed answer and the expiry of timer 1. A
// device that answers at once answers "within 500 ms", and a silent one
// costs no real time.
class Rig
{
public:
    qint64 virtualMs = 0;
    InProcessWire wire;
    PlayedDevice device{wire, &virtualMs};
    // The rig holds the port's bus, as the main window does: the transfer
    // asks through it.
    std::shared_ptr<ModbusBus> bus = ModbusBus::forPort(kPort);
    TransferOrder order;
    RecordingHost host;
    TransferSequence sequence{order, host, host};
    int notifications = 0;
    QList<int> expiryTimes; // virtual time of each expiry of timer 1

    Rig()
    {
        wire.install(kPort);
        bus->setClock([this] { return virtualMs; });
        host.clockMs = &virtualMs;
        QObject::connect(bus.get(), &ModbusBus::requestEnded, [this] { ++notifications; });
        order.portNumber = kPort;
        order.stationAddress = kStation;
    }
    ~Rig() { InProcessWire::uninstallAll(); }

    void setItems(const Items &items)
    {
        order.ClearItems();
        for (const Item &i : items)
            order.AddItem(i.registerNumber, i.value);
    }

    // Runs until the transfer ends, or for at most maxEvents events.
    void run(int maxEvents = 2000)
    {
        for (int i = 0; i < maxEvents && sequence.running(); ++i) {
            const int before = notifications;
            QCoreApplication::sendPostedEvents();
            if (notifications != before)
                continue;
            const qint64 dueMs = host.armedMs < 0 ? -1 : host.armedAtMs + host.armedMs;
            if (!device.pending.isEmpty() && (dueMs < 0 || device.pending.first().dueMs <= dueMs)) {
                virtualMs = device.pending.first().dueMs;
                device.deliverNext();
                continue;
            }
            if (dueMs < 0)
                return; // nothing armed and nothing on its way: stuck
            virtualMs = dueMs;
            host.armedMs = -1;
            expiryTimes << static_cast<int>(virtualMs);
            sequence.TimerExpired();
        }
    }

    void startAndRun(int maxEvents = 2000)
    {
        sequence.Start();
        run(maxEvents);
    }
};

QString finishedText(int mode)
{
    return Texts().transferPhaseNames[static_cast<size_t>(mode)] + Texts().finished;
}

} // namespace

Q_DECLARE_METATYPE(Item)

class TestMyWrite : public QObject
{
    Q_OBJECT

private slots:
    void sequenceWithAnsweringDevice_data();
    void sequenceWithAnsweringDevice();
    void readFillsAllFortyValues();
    void silentDeviceFailsAfterElevenExpiries();
    void repliesThatAreNoSuccessEndInFailure_data();
    void repliesThatAreNoSuccessEndInFailure();
    void lateRepliesNeverShiftValues_data();
    void lateRepliesNeverShiftValues();
    void clampedValueGivesReadBackMessage();
    void cancelLetsGoOfTheBus_data();
    void cancelLetsGoOfTheBus();
    void busyPortEndsWithoutSending();
    void portWithoutPermissionNamesTheGroup();
    void secondRunOfTheSameOrder();

    void dialogRunsTransferWithRealTimers();
    void dialogBusyPortReturnsAtOnce();
    void dialogCloseBoxCancels();
};

void TestMyWrite::sequenceWithAnsweringDevice_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Items>("items");
    QTest::addColumn<int>("objectId");
    QTest::addColumn<bool>("completionMessage");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("progressMaximum");

    const Items two{{10008, 5}, {10046, 1}};
    QTest::newRow("write and verify: identification twice, first item twice")
        << int(TransferMode::WriteAndVerify) << two << 0 << true
        << QStringList{"I0", "I0", "W10008=5", "W10008=5", "W10046=1", "R10008", "R10046"}
        << QStringList{finishedText(TransferMode::WriteAndVerify)} << 8;
    QTest::newRow("write and verify, message suppressed")
        << int(TransferMode::WriteAndVerify) << Items{{10033, 7}} << 0 << false
        << QStringList{"I0", "I0", "W10033=7", "W10033=7", "R10033"} << QStringList{} << 6;
    QTest::newRow("write one item: twice, no identification, no message")
        << int(TransferMode::Write) << Items{{0, 7}} << 0 << true
        << QStringList{"W0=7", "W0=7"} << QStringList{} << 1;
    QTest::newRow("write two items")
        << int(TransferMode::Write) << two << 0 << true
        << QStringList{"W10008=5", "W10008=5", "W10046=1"} << QStringList{} << 2;
    QTest::newRow("read with object 1")
        << int(TransferMode::Read) << Items{{1000, 0}, {1001, 0}} << 1 << true
        << QStringList{"I1", "I1", "R1000", "R1001"} << QStringList{finishedText(TransferMode::Read)} << 2;
    QTest::newRow("read, message suppressed")
        << int(TransferMode::Read) << Items{{20000, 0}} << 0 << false
        << QStringList{"I0", "I0", "R20000"} << QStringList{} << 1;
    QTest::newRow("identify only")
        << int(TransferMode::Identify) << Items{} << 0 << true
        << QStringList{"I0", "I0"} << QStringList{} << 1;
    QTest::newRow("clock: always object 1")
        << int(TransferMode::Clock) << Items{} << 0 << true
        << QStringList{"I1", "I1", "C"} << QStringList{finishedText(TransferMode::Clock)} << 1;
}

void TestMyWrite::sequenceWithAnsweringDevice()
{
    QFETCH(int, mode);
    QFETCH(Items, items);
    QFETCH(int, objectId);
    QFETCH(bool, completionMessage);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, messages);
    QFETCH(int, progressMaximum);

    Rig rig;
    rig.device.registers = {{1000, 11}, {1001, -2}, {20000, 300}};
    rig.order.mode = static_cast<qint16>(mode);
    rig.order.objectId = static_cast<quint16>(objectId);
    rig.order.completionMessage = completionMessage;
    rig.setItems(items);
    rig.startAndRun();

    QCOMPARE(rig.device.requests, requests);
    QCOMPARE(rig.host.messages, messages);
    QCOMPARE(rig.host.ended, std::optional<bool>(true));
    QCOMPARE(rig.order.ended, TransferEnd::Completed);
    QCOMPARE(rig.bus.use_count(), 1); // the transfer has let go of the bus
    QCOMPARE(rig.host.progressMaximum, progressMaximum);
    QCOMPARE(rig.host.progress, progressMaximum);

    if (mode == TransferMode::Clock) {
        // The clock's reply stays below the receive threshold: only the long
        // expiry after the write ends the transfer.
        QCOMPARE(rig.expiryTimes, (QList<int>{TransferSequence::kFirstTickMs,
                                               TransferSequence::kFirstTickMs + TransferSequence::kClockSettleMs}));
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(rig.device.clockBytes.at(0), char(now.date().year() - 2000));
        QCOMPARE(rig.device.clockBytes.at(1), char(now.date().month()));
    } else {
        // The device answers at once: only the first tick expires.
        QCOMPARE(rig.expiryTimes, QList<int>{TransferSequence::kFirstTickMs});
    }
    if (mode == TransferMode::Read) {
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(rig.order.values[i], rig.device.registers.value(items[i].registerNumber));
    }
}

void TestMyWrite::readFillsAllFortyValues()
{
    Rig rig;
    rig.order.mode = TransferMode::Read;
    for (int i = 0; i < TransferOrder::kMaxItems; ++i) {
        rig.device.registers[400 + i] = static_cast<qint16>(i * 1000 - 7);
        QVERIFY(rig.order.AddItem(static_cast<qint16>(400 + i)));
    }
    QVERIFY(!rig.order.AddItem(440));
    rig.startAndRun();

    QCOMPARE(rig.host.ended, std::optional<bool>(true));
    QCOMPARE(rig.host.messages, QStringList{finishedText(TransferMode::Read)});
    QCOMPARE(rig.device.requests.size(), 2 + 40);
    for (int i = 0; i < TransferOrder::kMaxItems; ++i)
        QCOMPARE(rig.order.values[i], qint16(i * 1000 - 7));
}

void TestMyWrite::silentDeviceFailsAfterElevenExpiries()
{
    Rig rig;
    rig.device.behaviour = Behaviour::Silent;
    rig.order.mode = TransferMode::Read;
    rig.setItems({{10008, 0}});
    rig.startAndRun();

    QCOMPARE(rig.host.ended, std::optional<bool>(false));
    QCOMPARE(rig.host.messages, QStringList{Texts().communicationFailure});
    QCOMPARE(rig.order.ended, TransferEnd::Unanswered);
    // One identification at 200 ms, then again whenever the link has given
    // it up (every second expiry); the 11th expiry, 5.2 s after the start,
    // ends the transfer.
    QCOMPARE(rig.device.requests, QStringList(5, "I0"));
    QCOMPARE(rig.expiryTimes.size(), 11);
    QCOMPARE(rig.virtualMs, 200 + 10 * 500);
    QCOMPARE(rig.host.progress, 0);
    QCOMPARE(rig.bus.use_count(), 1); // the transfer has let go of the bus
}

void TestMyWrite::repliesThatAreNoSuccessEndInFailure_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("requests");
    // Both are whole answers from the station that match no identity, so
    // each expiry asks again.
    QTest::newRow("damaged identity") << int(Behaviour::Corrupt) << 10;
    QTest::newRow("another make of device") << int(Behaviour::ForeignIdentity) << 10;
}

void TestMyWrite::repliesThatAreNoSuccessEndInFailure()
{
    QFETCH(int, behaviour);
    QFETCH(int, requests);
    Rig rig;
    rig.device.behaviour = Behaviour(behaviour);
    rig.order.mode = TransferMode::Read;
    rig.setItems({{10008, 0}});
    rig.startAndRun();

    // Replies that come at once but bring no success do not hold timer 1
    // back: the 11th expiry ends the transfer as with a silent device.
    QCOMPARE(rig.host.ended, std::optional<bool>(false));
    QCOMPARE(rig.host.messages, QStringList{Texts().communicationFailure});
    QCOMPARE(rig.order.ended, TransferEnd::Unanswered);
    QCOMPARE(rig.virtualMs, 200 + 10 * 500);
    QCOMPARE(rig.device.requests, QStringList(requests, "I0"));
    QCOMPARE(rig.bus.use_count(), 1); // the transfer has let go of the bus
}

void TestMyWrite::lateRepliesNeverShiftValues_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("delayMs");
    for (const int mode : {int(TransferMode::Read), int(TransferMode::WriteAndVerify)}) {
        for (const int delay : {300, 500, 520, 600, 900, 1100, 1500}) // up to beyond the waiting time
            QTest::addRow("mode %d, %d ms", mode, delay) << mode << delay;
    }
}

// A device that answers late: every value lands on its own item, and the
// transfer either completes with the device's values or fails with the
// failure message, never with a value shifted from another item.
void TestMyWrite::lateRepliesNeverShiftValues()
{
    QFETCH(int, mode);
    QFETCH(int, delayMs);
    Rig rig;
    rig.device.delayMs = delayMs;
    const Items items{{10008, 261}, {10046, 0}, {10009, 0}, {10514, 1}, {10005, 230}};
    for (const Item &i : items)
        rig.device.registers[i.registerNumber] = mode == TransferMode::Read ? i.value : qint16(-1);
    rig.order.mode = static_cast<qint16>(mode);
    rig.setItems(items);
    rig.startAndRun(20000);

    QVERIFY(rig.host.ended.has_value());
    if (*rig.host.ended) {
        QCOMPARE(rig.host.messages, QStringList{finishedText(mode)});
        for (int i = 0; i < items.size(); ++i) {
            if (mode == TransferMode::Read)
                QCOMPARE(rig.order.values[i], items[i].value);
            QCOMPARE(rig.device.registers.value(items[i].registerNumber), items[i].value);
        }
    } else {
        QCOMPARE(rig.host.messages, QStringList{Texts().communicationFailure});
    }
    // Slow but steady devices get there.
    if (delayMs < CModbusLink::kWaitingTimeMs)
        QCOMPARE(rig.host.ended, std::optional<bool>(true));
}

void TestMyWrite::clampedValueGivesReadBackMessage()
{
    Rig rig;
    rig.device.clampRegister = 10005;
    rig.device.clampHigh = 250;
    rig.order.mode = TransferMode::WriteAndVerify;
    rig.setItems({{10005, 260}});
    rig.startAndRun();

    QCOMPARE(rig.host.ended, std::optional<bool>(false));
    QCOMPARE(rig.host.messages, QStringList{FillNumbers(Texts().writeVerifyFailed, {10005, 260, 250})});
    QCOMPARE(rig.order.ended, TransferEnd::ReadBackMismatch);
    QVERIFY(rig.host.messages.first().startsWith("Writing 10005 data 260 error, read as 250, point:"));
    QCOMPARE(rig.device.requests.last(), QStringLiteral("R10005"));
    // The transfer has let go of the bus.
    QCOMPARE(rig.bus.use_count(), 1);
}

void TestMyWrite::cancelLetsGoOfTheBus_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = TransferMode::WriteAndVerify; mode <= TransferMode::Clock; ++mode)
        QTest::addRow("mode %d", mode) << mode;
}

void TestMyWrite::cancelLetsGoOfTheBus()
{
    QFETCH(int, mode);
    Rig rig;
    rig.device.behaviour = Behaviour::Silent;
    rig.order.mode = static_cast<qint16>(mode);
    rig.setItems({{10008, 1}});
    rig.sequence.Start();
    rig.run(3);
    QVERIFY(rig.sequence.running());
    QVERIFY(rig.wire.hostIsOpen());
    QVERIFY(!rig.device.requests.isEmpty());

    rig.sequence.Cancel();
    QCOMPARE(rig.host.ended, std::optional<bool>(false));
    QVERIFY(rig.host.messages.isEmpty());
    QCOMPARE(rig.order.ended, TransferEnd::Cancelled);
    QCOMPARE(rig.bus.use_count(), 1);
    QCOMPARE(rig.host.armedMs, -1);

    // Nothing moves once it has ended, not even a late answer.
    const int requests = rig.device.requests.size();
    rig.device.behaviour = Behaviour::Answer;
    rig.sequence.TimerExpired();
    rig.virtualMs += 5000;
    QCoreApplication::sendPostedEvents();
    rig.bus->update();
    QVERIFY(rig.host.messages.isEmpty());
    QCOMPARE(rig.device.requests.size(), requests);
}

void TestMyWrite::busyPortEndsWithoutSending()
{
    Rig rig;
    rig.wire.setBusy(true);
    rig.order.mode = TransferMode::Read;
    rig.setItems({{10008, 0}});
    rig.sequence.Start();

    QCOMPARE(rig.host.ended, std::optional<bool>(false));
    QCOMPARE(rig.host.messages, QStringList{Texts().portBusy});
    QCOMPARE(rig.order.ended, TransferEnd::PortNotOpened);
    QVERIFY(!rig.sequence.running());
    QCOMPARE(rig.host.armedMs, -1);
    QVERIFY(rig.wire.sent().isEmpty());
}

void TestMyWrite::portWithoutPermissionNamesTheGroup()
{
    Rig rig;
    rig.wire.setPermissionDenied(true);
    rig.order.mode = TransferMode::Read;
    rig.setItems({{10008, 0}});
    rig.sequence.Start();

    QCOMPARE(rig.host.ended, std::optional<bool>(false));
    QCOMPARE(rig.host.messages.size(), 1);
    QCOMPARE(rig.order.ended, TransferEnd::PortNotOpened);
    const QStringList lines = rig.host.messages.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), Texts().portBusy);
    QVERIFY2(lines.at(1).contains(QLatin1String("dialout")), qPrintable(lines.at(1)));
    QVERIFY(rig.wire.sent().isEmpty());
}

void TestMyWrite::secondRunOfTheSameOrder()
{
    // Daily energy pages: the same transfer runs twice, the second with new
    // registers, starting again from the identification.
    Rig rig;
    rig.device.registers = {{1000, 1}, {1032, 2}};
    rig.order.mode = TransferMode::Read;
    rig.order.objectId = 1;
    rig.setItems({{1000, 0}});
    rig.startAndRun();
    QCOMPARE(rig.host.ended, std::optional<bool>(true));
    QCOMPARE(rig.order.values[0], qint16(1));
    QCOMPARE(rig.order.ended, TransferEnd::Completed);

    rig.host = RecordingHost();
    rig.host.clockMs = &rig.virtualMs;
    rig.device.requests.clear();
    rig.setItems({{1032, 0}});
    rig.startAndRun();
    QCOMPARE(rig.host.ended, std::optional<bool>(true));
    QCOMPARE(rig.device.requests, (QStringList{"I1", "I1", "R1032"}));
    QCOMPARE(rig.order.values[0], qint16(2));
}

void TestMyWrite::dialogRunsTransferWithRealTimers()
{
    InProcessWire wire;
    wire.install(kPort);
    PlayedDevice device(wire);
    device.registers = {{10008, 0x1234}, {10005, 230}};
    MessageRecorder messages;

    MyWrite transfer;
    transfer.mode = TransferMode::Read;
    transfer.portNumber = kPort;
    transfer.stationAddress = kStation;
    transfer.AddItem(10008);
    transfer.AddItem(10005);

    QString caption;
    ModalDialogDriver driver([&](ModalDialog &dialog) {
        caption = dialog.findChild<QLabel *>("connectingText")->text();
        return dialog.exec();
    });
    QCOMPARE(RunModal(transfer), int(QDialog::Accepted));
    InProcessWire::uninstallAll();

    QCOMPARE(caption, Texts().connecting);
    QCOMPARE(transfer.values[0], qint16(0x1234));
    QCOMPARE(transfer.values[1], qint16(230));
    QCOMPARE(transfer.ended, TransferEnd::Completed);
    QCOMPARE(messages.texts(), QStringList{finishedText(TransferMode::Read)});
    const auto *bar = transfer.findChild<QProgressBar *>("transferProgress");
    QCOMPARE(bar->property("controlId").toInt(), 1071);
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 2);
    QVERIFY(!wire.hostIsOpen());
}

void TestMyWrite::dialogBusyPortReturnsAtOnce()
{
    InProcessWire wire;
    wire.install(kPort);
    wire.setBusy(true);
    MessageRecorder messages;

    MyWrite transfer;
    transfer.mode = TransferMode::Read;
    transfer.portNumber = kPort;
    transfer.AddItem(10008);
    // No driver: RunModal would block in exec if the ended dialog were shown.
    QCOMPARE(RunModal(transfer), int(QDialog::Rejected));
    InProcessWire::uninstallAll();
    QCOMPARE(messages.texts(), QStringList{Texts().portBusy});
    QVERIFY(!transfer.isVisible());
}

void TestMyWrite::dialogCloseBoxCancels()
{
    InProcessWire wire;
    wire.install(kPort);
    PlayedDevice device(wire);
    device.behaviour = Behaviour::Silent;
    MessageRecorder messages;

    MyWrite transfer;
    transfer.mode = TransferMode::Clock;
    transfer.portNumber = kPort;
    transfer.stationAddress = kStation;
    ModalDialogDriver driver([&](ModalDialog &dialog) {
        // The operator closes the window once the first request is out.
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(!wire.sent().isEmpty());
            dialog.close();
        });
        return dialog.exec();
    });
    QCOMPARE(RunModal(transfer), int(QDialog::Rejected));
    InProcessWire::uninstallAll();
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(transfer.ended, TransferEnd::Cancelled);
    QVERIFY(!wire.hostIsOpen());
}

QTEST_MAIN(TestMyWrite)
#include "tst_mywrite.moc"
