// The parameter dialog as the operator meets it, on the offscreen platform:
// the transfers it asks for are played by the test without any traffic, or
// run for real over the in-process wire where what the operator is told
// depends on how the transfer ended.

#include "device_identity.h"
#include "in_process_wire.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "mywrite.h"
#include "pram_dlg.h"
#include "rtu_frames.h"
#include "texts.h"
#include "transfer_player.h"
#include "up_down_buttons.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Both values go to RunParameterDialog and are compared with the port and station of the recorded
// orders. kStation is also the key of the register map in Stage and the one address ClampingDevice
// answers.
constexpr quint16 kPort = 4;
constexpr qint16 kStation = 17;

// The device at kStation behind every transfer the dialog runs, holding
// the settings at the parameter registers, and, through `onParameters`, the
// operator in the parameter dialog.
class Stage : public TransferPlayer
{
public:
    // Fills the registers before any transfer can run, so a test that does not call setDevice
    // starts from four zero settings and 230 V.
    Stage()
        : TransferPlayer(kPort)
    {
        setDevice({0, 0, 0, 0, 230});
        // onParameters is looked up when the dialog appears, not here, so a test can assign it
        // after constructing the Stage.
        onDialog = [this](ModalDialog &dialog) {
            auto *p = qobject_cast<PramDlg *>(&dialog);
            if (!p)
                return int(QDialog::Rejected);
            // The dialog is handed over without being executed: it is visible only if the actions
            // call show or exec. A QDialog that nothing has closed has result 0, which equals
            // Rejected, so run() returning Rejected does not by itself prove that the dialog was
            // closed.
            onParameters(*p);
            return p->result();
        };
    }

    // The operator's actions; the dialog's result is what they left.
    std::function<void(PramDlg &)> onParameters = [](PramDlg &) {};

    void setDevice(const ParameterValues &settings)
    {
        for (size_t i = 0; i < settings.size(); ++i)
            registers[kStation][kSettingRegisters[i]] = settings[i];
    }
    // What the played transfers left in the registers. A register that was never set reads as 0.
    ParameterValues device() const
    {
        ParameterValues out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = qint16(registers.value(kStation).value(kSettingRegisters[i]));
        return out;
    }

    int run() { return RunParameterDialog(nullptr, kPort, kStation); }

private:
    // Same order as the fields of ParameterValues: flag word, output role, screen language,
    // battery type, nominal voltage. {0x4083, 3, 1, 2, 120} therefore puts 3 in 10046 and 120 in
    // 10005. The order tests expect the dialog to list its registers in this order too.
    static constexpr std::array<int, 5> kSettingRegisters{10008, 10046, 10009, 10514, 10005};
};

// The cast yields null when the control is of another class than T. The warning prints the id
// because callers use the pointer directly.
template<typename T>
T *controlOf(PramDlg &dialog, int controlId)
{
    auto *w = qobject_cast<T *>(dialog.control(controlId));
    if (!w)
        qWarning("no control %d of that kind", controlId);
    return w;
}

// click() emits its signal before it returns, so the questions and transfers a button starts are
// over by the next line of the test.
void press(PramDlg &dialog, int controlId)
{
    controlOf<QAbstractButton>(dialog, controlId)->click();
}

QStringList itemsOf(QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// The text of the question asked before a risky setting is written, with the caption of the group
// it concerns in front.
QString danger(const QString &caption)
{
    return caption + ":" + Texts().dangerousOperation;
}

// A device at kStation on the in-process wire, for transfers run for real:
// it answers the identification, reads and writes, and keeps no nominal
// voltage (10005) above 240 V whatever is written. It can fall silent, or
// answer the identification as another make of device.
class ClampingDevice : public QObject
{
public:
    // The reply is delivered from within hostSent. With this object as context, the connection
    // ends when the device is destroyed.
    explicit ClampingDevice(InProcessWire &wire)
        : m_wire(wire)
    {
        connect(&wire, &InProcessWire::hostSent, this, [this](const QByteArray &frame) { answer(frame); });
    }

    // The same starting values as Stage uses. A register missing from the map reads as 0.
    QMap<int, qint16> registers{{10008, 0}, {10046, 0}, {10009, 0}, {10514, 0}, {10005, 230}};
    // Drops every request, the identification included; the registers keep their values.
    bool silent = false;
    bool foreignIdentity = false;

private:
    void answer(const QByteArray &frame)
    {
        using namespace TestFrames;
        // The cast to unsigned matters when bytes are joined: the low byte of 250 is 0xFA, which
        // as a signed char is -6 and would make the whole word -6.
        const auto b = [&](int i) { return static_cast<quint8>(frame.at(i)); };
        // The size test comes first so that the byte accesses stay in range; the identification
        // branch reads byte 4. Requests to other stations get no reply, as on a shared line.
        if (frame.size() < 5 || b(0) != kStation || silent)
            return;
        // High byte first: 0x27 and 0x15 give 10005. In an identification request these bytes mean
        // something else, and the value is not used.
        const int reg = (b(2) << 8) | b(3);
        switch (b(1)) {
        // Replies with a single register; the count in the request is not looked at.
        case 3:
            m_wire.deliverToHost(readReply(kStation, {registers.value(reg)}));
            break;
        // The echo carries the value as sent, while the map keeps the limited one. Writing 250 to
        // 10005 is thus echoed as 250 and stored as 240, so the difference shows only when the
        // register is read back.
        case 6: {
            const auto value = static_cast<qint16>((b(4) << 8) | b(5));
            registers[reg] = reg == 10005 ? qMin<qint16>(value, 240) : value;
            m_wire.deliverToHost(writeEcho(kStation, reg, value));
            break;
        }
        // The reply is ten leading bytes followed by the vendor text, then two more objects, each
        // with its id and length in front. The lengths 17, 7 and 3 have to agree with the texts.
        // The lowest bit of the requested object id picks one of two revision texts.
        case 43: {
            const int objectId = b(4);
            QByteArray f = bytes({kStation, 43, 14, 1, 1, 0, 0, 1, objectId, 17});
            f += DeviceIdentity::kVendorText;
            f += bytes({1, 7});
            f += DeviceIdentity::kProductCode;
            f += bytes({2, 3});
            f += DeviceIdentity::kRevisionText[objectId & 1];
            // Whole and well formed, naming another vendor.
            if (foreignIdentity)
                f[12] = 'x';
            // The checksum is added last so that it also covers the changed vendor byte; otherwise
            // the frame would be dropped as damaged instead of being read as another make.
            m_wire.deliverToHost(withCrc(f));
            break;
        }
        default:
            break;
        }
    }

    // Not owned; the wire has to outlive the device, so tests declare it first.
    InProcessWire &m_wire;
};

} // namespace

// Needed for a type used in a test data column, and placed outside the unnamed namespace because
// the macro specializes a Qt template.
Q_DECLARE_METATYPE(TransferEnd)

class TestPramDlg : public QObject
{
    Q_OBJECT

private slots:
    void startShowsWhatWasRead();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row.
    void readFailureClosesAtOnce_data();
    void readFailureClosesAtOnce();
    void radioPairsAndRoleRadios();
    void voltageArrows();
    void writeAsksInOrderThenWritesAllFive();
    void cancelledQuestionWritesNothing();
    void noChangeWritesNothing();
    void writeFailureClosesWithMessage_data();
    void writeFailureClosesWithMessage();
    void writeFailureToldByHowItEnded_data();
    void writeFailureToldByHowItEnded();
    void timeCorrectionKeepsDialogOpen();
};

void TestPramDlg::startShowsWhatWasRead()
{
    MessageRecorder messages;
    Stage stage;
    // Every setting differs from the Stage defaults, so a control left at its initial state cannot
    // pass by chance.
    stage.setDevice({qint16(0x0002 | 0x0080 | 0x0001 | 0x4000), 3, 1, 2, 120});
    stage.onParameters = [](PramDlg &d) {
        const TextSet &t = Texts();
        // A failing check in this lambda returns from the lambda only. The test is still marked as
        // failed, but the code after run() goes on.
        QCOMPARE(controlOf<QGroupBox>(d, 1089)->title(), t.frequencyStandard);
        QCOMPARE(controlOf<QGroupBox>(d, 1088)->title(), t.screenTemperatureUnit);
        QCOMPARE(controlOf<QGroupBox>(d, 1087)->title(), t.priorityGroup);
        QCOMPARE(controlOf<QGroupBox>(d, 1090)->title(), t.outputLineSelect);
        QCOMPARE(controlOf<QGroupBox>(d, 1073)->title(), t.screenLanguage);
        QCOMPARE(controlOf<QGroupBox>(d, 1072)->title(), t.batteryType);
        QCOMPARE(controlOf<QAbstractButton>(d, 1080)->text(), t.parallelModeOutputLine);
        QCOMPARE(controlOf<QAbstractButton>(d, 1081)->text(), t.seriesModeOutputLine);
        QCOMPARE(controlOf<QAbstractButton>(d, 1082)->text(), t.backLightKeepOn);
        QCOMPARE(controlOf<QAbstractButton>(d, 1083)->text(), t.alarmOff);
        QCOMPARE(controlOf<QAbstractButton>(d, 1084)->text(), t.shieldedMainsCharging);
        QCOMPARE(controlOf<QLabel>(d, 1091)->text(), t.ratedVoltage);
        QCOMPARE(controlOf<QAbstractButton>(d, 1000)->text(), t.writeParameters);
        QCOMPARE(controlOf<QAbstractButton>(d, 1004)->text(), t.timeCorrection);

        QVERIFY(controlOf<QAbstractButton>(d, 1075)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1074)->isChecked());
        QVERIFY(controlOf<QAbstractButton>(d, 1077)->isChecked());
        QVERIFY(controlOf<QAbstractButton>(d, 1078)->isChecked());
        QVERIFY(controlOf<QAbstractButton>(d, 1082)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1083)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1084)->isChecked());
        // Role 3 belongs to the series mode, so it decides both this radio and the entry chosen in
        // the role list.
        QVERIFY(controlOf<QAbstractButton>(d, 1081)->isChecked());
        QCOMPARE(controlOf<QComboBox>(d, 1003)->currentText(), t.roleSlavePhaseC);
        QCOMPARE(itemsOf(controlOf<QComboBox>(d, 1085)), (QStringList{"English", "中文"}));
        QCOMPARE(controlOf<QComboBox>(d, 1085)->currentIndex(), 1);
        QCOMPARE(itemsOf(controlOf<QComboBox>(d, 1086)).size(), 4);
        QCOMPARE(controlOf<QComboBox>(d, 1086)->currentText(), t.batteryTypeNames[2]);
        QCOMPARE(controlOf<QLineEdit>(d, 1092)->text(), QStringLiteral("120"));
        // The voltage can be changed only through the arrow buttons.
        QVERIFY(controlOf<QLineEdit>(d, 1092)->isReadOnly());
        press(d, 2);
    };
    QCOMPARE(stage.run(), int(QDialog::Rejected));
    // The order asks for a completion message, yet a played transfer that succeeds shows none.
    QVERIFY(messages.messages().isEmpty());

    // Only the read at the start: closing with Cancel sends nothing.
    QCOMPARE(stage.orders().size(), 1);
    const TransferOrder &read = stage.orders().first();
    QCOMPARE(read.mode, qint16(TransferMode::Read));
    QCOMPARE(read.portNumber, kPort);
    QCOMPARE(read.stationAddress, kStation);
    QCOMPARE(read.objectId, quint16(0));
    QVERIFY(read.completionMessage);
    QCOMPARE(read.itemCount, qint16(5));
    // Only the first itemCount entries of the order's register array are compared.
    QCOMPARE(std::vector<qint16>(read.registers.begin(), read.registers.begin() + 5),
             (std::vector<qint16>{10008, 10046, 10009, 10514, 10005}));
}

// How a transfer ends without completing, what it has told the operator
// itself, and all the operator reads: the dialog adds "Communication
// failure" after a transfer that could not reach the device, and nothing
// after the operator's Cancel.
static void transferFailures()
{
    // The rows serve both the failing read and the failing write; the column names have to match
    // the QFETCH names in those tests.
    QTest::addColumn<QString>("failureMessage");
    QTest::addColumn<TransferEnd>("failureEnd");
    QTest::addColumn<QStringList>("messages");
    const QString failure = Texts().communicationFailure;
    QTest::newRow("device silent") << failure << TransferEnd::Unanswered << QStringList{failure, failure};
    QTest::newRow("port busy") << Texts().portBusy << TransferEnd::PortNotOpened
                               << QStringList{Texts().portBusy, failure};
    // An empty failure text stands for a transfer that shows no message of its own.
    QTest::newRow("cancelled") << QString() << TransferEnd::Cancelled << QStringList{};
}

void TestPramDlg::readFailureClosesAtOnce_data()
{
    transferFailures();
}

void TestPramDlg::readFailureClosesAtOnce()
{
    QFETCH(QString, failureMessage);
    QFETCH(TransferEnd, failureEnd);
    QFETCH(QStringList, messages);
    MessageRecorder recorder;
    Stage stage;
    // Other modes would still succeed, so the outcome comes from the read alone.
    stage.failingModes = {TransferMode::Read};
    stage.failureMessage = failureMessage;
    stage.failureEnd = failureEnd;
    bool shown = false;
    stage.onParameters = [&](PramDlg &d) {
        // Runs as in the program: exec must not show an ended dialog.
        shown = true;
        // If exec showed the dialog here, it would wait in its event loop with nobody to close it.
        QCOMPARE(d.exec(), int(QDialog::Rejected));
    };
    QCOMPARE(stage.run(), int(QDialog::Rejected));
    // Without this, the test could pass even if the parameter dialog had never been handed to the
    // operator.
    QVERIFY(shown);
    QCOMPARE(recorder.texts(), messages);
    // A failed read is neither repeated nor followed by a write.
    QCOMPARE(stage.orders().size(), 1);
}

void TestPramDlg::radioPairsAndRoleRadios()
{
    MessageRecorder messages;
    Stage stage;
    // Role 3 is slave phase C in series mode, which gives the mode change below a phase to lose.
    stage.setDevice({0, 3, 0, 0, 230});
    stage.onParameters = [](PramDlg &d) {
        press(d, 1075);
        QVERIFY(controlOf<QAbstractButton>(d, 1075)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1074)->isChecked());
        press(d, 1075); // pressing a checked radio keeps it checked
        QVERIFY(controlOf<QAbstractButton>(d, 1075)->isChecked());
        press(d, 1076);
        QVERIFY(controlOf<QAbstractButton>(d, 1076)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1077)->isChecked());
        press(d, 1079);
        QVERIFY(controlOf<QAbstractButton>(d, 1079)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1078)->isChecked());

        auto *roles = controlOf<QComboBox>(d, 1003);
        // Parallel mode has only master and slave, so slave phase C becomes plain slave.
        press(d, 1080);
        QVERIFY(controlOf<QAbstractButton>(d, 1080)->isChecked());
        QVERIFY(!controlOf<QAbstractButton>(d, 1081)->isChecked());
        QCOMPARE(itemsOf(roles), (QStringList{Texts().roleMaster, Texts().roleSlave}));
        QCOMPARE(roles->currentText(), Texts().roleSlave);
        // Going back to series mode gives phase B, the first slave entry; the earlier phase C is
        // not remembered.
        press(d, 1081);
        QCOMPARE(roles->count(), 3);
        QCOMPARE(roles->currentText(), Texts().roleSlavePhaseB);
    };
    stage.run();
}

void TestPramDlg::voltageArrows()
{
    MessageRecorder messages;
    Stage stage;
    stage.onParameters = [](PramDlg &d) {
        auto *hundred = controlOf<UpDownButtons>(d, 1120);
        auto *one = controlOf<UpDownButtons>(d, 1122);
        QVERIFY(controlOf<UpDownButtons>(d, 1121));
        // A step past the limits lands on the limit: 230 + 100 would be 330 and shows 250, then
        // 250 - 100 would be 150 and shows 190.
        hundred->upButton()->click();
        QCOMPARE(controlOf<QLineEdit>(d, 1092)->text(), QStringLiteral("250"));
        hundred->downButton()->click();
        QCOMPARE(controlOf<QLineEdit>(d, 1092)->text(), QStringLiteral("190"));
        one->upButton()->click();
        QCOMPARE(controlOf<QLineEdit>(d, 1092)->text(), QStringLiteral("191"));
    };
    stage.run();
}

void TestPramDlg::writeAsksInOrderThenWritesAllFive()
{
    MessageRecorder messages;
    Stage stage;
    // Two flags that the operator does not touch are set, to show that a write carries them over.
    stage.setDevice({qint16(0x4008), 1, 0, 0, 230});
    stage.onParameters = [](PramDlg &d) {
        press(d, 1075); // 60 Hz
        press(d, 1076); // solar
        controlOf<QComboBox>(d, 1086)->setCurrentIndex(3);
        press(d, 1000);
    };
    QCOMPARE(stage.run(), int(QDialog::Accepted));
    // The priority question comes before the frequency one although the frequency was pressed
    // first: the order is the dialog's, not the operator's. The new battery type raises no
    // question.
    QCOMPARE(messages.texts(), (QStringList{danger(Texts().priorityGroup), danger(Texts().frequencyStandard)}));
    QCOMPARE(messages.messages().first().buttons, MessageButtons::OkCancel);

    // One read and one write. The write carries all five registers, though only the flag word and
    // the battery type changed.
    QCOMPARE(stage.orders().size(), 2);
    const TransferOrder &write = stage.orders().last();
    QCOMPARE(write.mode, qint16(TransferMode::WriteAndVerify));
    QCOMPARE(write.stationAddress, kStation);
    QCOMPARE(write.portNumber, kPort);
    QCOMPARE(write.objectId, quint16(0));
    QCOMPARE(write.itemCount, qint16(5));
    QCOMPARE(std::vector<qint16>(write.registers.begin(), write.registers.begin() + 5),
             (std::vector<qint16>{10008, 10046, 10009, 10514, 10005}));
    // 0x4008 with 0x0002 and 0x0004 added is 0x400E; role, language and voltage go back as they
    // were read.
    QCOMPARE(stage.device(), (ParameterValues{qint16(0x4008 | 0x0002 | 0x0004), 1, 0, 3, 230}));
}

void TestPramDlg::cancelledQuestionWritesNothing()
{
    MessageRecorder messages;
    // Answers are used in order: the priority question gets Ok, the frequency question Cancel. One
    // refusal stops the whole write, including the change already agreed to.
    messages.answerNext(MessageAnswer::Ok);
    messages.answerNext(MessageAnswer::Cancel);
    Stage stage;
    bool stillOpen = false;
    stage.onParameters = [&](PramDlg &d) {
        // Stage does not execute the dialog, so without show() the visibility check below would be
        // false whatever the dialog did.
        d.show();
        press(d, 1075);
        press(d, 1076);
        press(d, 1000);
        stillOpen = d.isVisible();
    };
    stage.run();
    QVERIFY(stillOpen);
    QCOMPARE(messages.messages().size(), 2);
    QCOMPARE(stage.orders().size(), 1);
    QCOMPARE(stage.device(), (ParameterValues{0, 0, 0, 0, 230}));
}

void TestPramDlg::noChangeWritesNothing()
{
    MessageRecorder messages;
    Stage stage;
    bool stillOpen = false;
    stage.onParameters = [&](PramDlg &d) {
        d.show();
        press(d, 1000);
        // Pressing the checked radios and stepping back changes nothing.
        press(d, 1074);
        // 230 goes to 231 and back. The dialog compares values, so a setting that was touched but
        // restored does not count as changed.
        controlOf<UpDownButtons>(d, 1122)->upButton()->click();
        controlOf<UpDownButtons>(d, 1122)->downButton()->click();
        press(d, 1000);
        stillOpen = d.isVisible();
    };
    stage.run();
    QVERIFY(stillOpen);
    // One message for each press of the write button.
    QCOMPARE(messages.texts(), QStringList(2, Texts().parametersUnchanged));
    QCOMPARE(stage.orders().size(), 1);
}

void TestPramDlg::writeFailureClosesWithMessage_data()
{
    transferFailures();
    // Register, value written, value read back: battery type 1 was chosen while the device holds
    // 0. The single expected message shows that the dialog adds no communication failure when the
    // device did answer.
    const QString readBack = FillNumbers(Texts().writeVerifyFailed, {10514, 1, 0});
    QTest::newRow("value read back otherwise") << readBack << TransferEnd::ReadBackMismatch << QStringList{readBack};
}

void TestPramDlg::writeFailureClosesWithMessage()
{
    QFETCH(QString, failureMessage);
    QFETCH(TransferEnd, failureEnd);
    QFETCH(QStringList, messages);
    MessageRecorder recorder;
    Stage stage;
    stage.failingModes = {TransferMode::WriteAndVerify};
    stage.failureMessage = failureMessage;
    stage.failureEnd = failureEnd;
    stage.onParameters = [](PramDlg &d) {
        // A change of battery type asks nothing, so the recorder holds only what the failure
        // produced.
        controlOf<QComboBox>(d, 1086)->setCurrentIndex(1);
        press(d, 1000);
    };
    QCOMPARE(stage.run(), int(QDialog::Rejected));
    QCOMPARE(recorder.texts(), messages);
    // The read and one write; the failed write is not tried again.
    QCOMPARE(stage.orders().size(), 2);
}

// How the write's transfer fails, run for real over the in-process wire
// after a read that completed.
enum class WriteFault { Silent, ForeignIdentity, PortBusy, ClampedVoltage, OperatorCancels };
Q_DECLARE_METATYPE(WriteFault)

void TestPramDlg::writeFailureToldByHowItEnded_data()
{
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<QStringList>("messages");
    const QString failure = Texts().communicationFailure;
    // Both messages are true: the device could not be reached.
    QTest::newRow("no answer") << WriteFault::Silent << QStringList{failure, failure};
    // A wrong identity is told like silence: the device asked for was not reached.
    QTest::newRow("not the device asked for") << WriteFault::ForeignIdentity << QStringList{failure, failure};
    QTest::newRow("port cannot be opened") << WriteFault::PortBusy << QStringList{Texts().portBusy, failure};
    // The device answered, with 240 V for the 250 V written: the transfer's
    // message names the register and is the last word.
    QTest::newRow("read back otherwise") << WriteFault::ClampedVoltage
                                         << QStringList{FillNumbers(Texts().writeVerifyFailed, {10005, 250, 240})};
    // Nothing failed.
    QTest::newRow("operator cancels") << WriteFault::OperatorCancels << QStringList{};
}

void TestPramDlg::writeFailureToldByHowItEnded()
{
    QFETCH(WriteFault, fault);
    QFETCH(QStringList, messages);
    // Declared before the device, which keeps a reference to it and so has to be destroyed first.
    InProcessWire wire;
    wire.install(kPort);
    ClampingDevice device(wire);
    MessageRecorder recorder;
    QStringList beforeWrite;
    QString voltageWritten;
    bool writing = false;
    // Called for every modal dialog. A transfer runs its real exec, while the parameter dialog is
    // operated directly; pressing its write button brings the write's transfer back into this same
    // function.
    ModalDialogDriver driver([&](ModalDialog &dialog) {
        if (qobject_cast<MyWrite *>(&dialog)) {
            // The read at the start is a MyWrite too; the flag tells the two apart so that only
            // the write is cancelled.
            if (writing && fault == WriteFault::OperatorCancels) {
                // Once the write's first request is out, the operator
                // presses the transfer's Cancel.
                const qsizetype sentBefore = wire.sent().size();
                // Queued before exec, which blocks, so it fires inside the transfer's event loop.
                // The count is captured by value because its block has ended by then.
                QTimer::singleShot(0, &dialog, [&, sentBefore] {
                    QTRY_VERIFY(wire.sent().size() > sentBefore);
                    dialog.findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
                });
            }
            return dialog.exec();
        }
        auto *p = qobject_cast<PramDlg *>(&dialog);
        if (!p)
            return int(QDialog::Rejected);
        // Keeps the read's completion message for its own check and empties the recorder, so that
        // the rows list only what the write says.
        beforeWrite = recorder.texts();
        recorder.clear();
        // Faults are set only now because the read has to complete first. The cancelled transfer
        // needs a silent device as well, or it could finish before Cancel is pressed.
        device.silent = fault == WriteFault::Silent || fault == WriteFault::OperatorCancels;
        device.foreignIdentity = fault == WriteFault::ForeignIdentity;
        wire.setBusy(fault == WriteFault::PortBusy);
        controlOf<UpDownButtons>(*p, 1120)->upButton()->click();
        voltageWritten = controlOf<QLineEdit>(*p, 1092)->text();
        // Has to be set before the press, which runs the whole write before it returns.
        writing = true;
        press(*p, 1000);
        return p->result();
    });
    const int result = RunParameterDialog(nullptr, kPort, kStation);
    // Comes before the checks because a failing QCOMPARE leaves the function and would keep the
    // wire installed for the next row.
    InProcessWire::uninstallAll();

    QCOMPARE(beforeWrite, QStringList{Texts().transferPhaseNames[TransferMode::Read] + Texts().finished});
    QCOMPARE(voltageWritten, QStringLiteral("250"));
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(recorder.texts(), messages);
    for (const MessageRecorder::Message &m : recorder.messages())
        QCOMPARE(m.buttons, MessageButtons::Ok);
    // Had the write of 250 arrived, the register would hold 240. The 230 in the other rows shows
    // that nothing was stored, also when the device had identified itself as another make.
    QCOMPARE(device.registers.value(10005), qint16(fault == WriteFault::ClampedVoltage ? 240 : 230));
    // The transfer has to give the port back however it ended.
    QVERIFY(!wire.hostIsOpen());
}

void TestPramDlg::timeCorrectionKeepsDialogOpen()
{
    MessageRecorder messages;
    Stage stage;
    bool openAfterwards = false;
    stage.onParameters = [&](PramDlg &d) {
        // Shown by hand so that isVisible can tell whether the button closed the dialog.
        d.show();
        press(d, 1004);
        openAfterwards = d.isVisible();
    };
    stage.run();
    QVERIFY(openAfterwards);
    // The read at the start, then the clock transfer; no parameters are written along with it.
    QCOMPARE(stage.orders().size(), 2);
    const TransferOrder &clock = stage.orders().last();
    QCOMPARE(clock.mode, qint16(TransferMode::Clock));
    QCOMPARE(clock.stationAddress, kStation);
    QCOMPARE(clock.portNumber, kPort);
    QVERIFY(clock.completionMessage);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(TestPramDlg)
#include "tst_pram_dlg.moc"
