// The serial control: receive threshold, input and output, failures; over
// the in-process wire and over a real serial port on a pseudo-terminal.

#include "in_process_wire.h"
#include "modbus_link.h"
#include "mscomm.h"
#include "pseudo_terminal.h"
#include "qserialport_backend.h"
#include "rtu_frames.h"
#include "serial_port_resolver.h"
#include "texts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How a port is refused in openRefused().
enum class Refusal { Missing, MissingFolder, DanglingLink, HeldByAnother, NoAccess, ReadOnly };

constexpr qint16 kWirePort = 3;
constexpr qint16 kPtyPort = 11;

} // namespace

Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(OpenFailure)

class TestMSComm : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        InProcessWire::uninstallAll();
        SerialPortResolver::clearOverrides();
    }

    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("standard") << "9600,n,8,1" << true;
        QTest::newRow("even, 2 stop") << "19200,E,7,2" << true;
        QTest::newRow("missing field") << "9600,n,8" << false;
        QTest::newRow("parity word") << "9600,none,8,1" << false;
        QTest::newRow("zero baud") << "0,n,8,1" << false;
        QTest::newRow("nine bits") << "9600,n,9,1" << false;
    }

    void settings()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        CMSComm comm;
        QCOMPARE(comm.SetSettings(text), valid);
        QCOMPARE(comm.Settings(), valid ? text : QStringLiteral("9600,n,8,1"));
    }

    void thresholdRaisesOneEvent()
    {
        InProcessWire wire;
        wire.install(kWirePort);
        CMSComm comm;
        comm.SetCommPort(kWirePort);
        QVERIFY(comm.SetPortOpen(true));
        QCOMPARE(comm.CommEvent(), qint16(0));
        comm.SetRThreshold(5);

        QSignalSpy onComm(&comm, &CMSComm::OnComm);
        wire.deliverToHost("abcd");
        QCoreApplication::processEvents();
        QCOMPARE(onComm.count(), 0);
        QCOMPARE(comm.CommEvent(), qint16(0));

        wire.deliverToHost("e");
        // The notification is queued: never inside the call that received.
        QCOMPARE(onComm.count(), 0);
        QCOMPARE(comm.CommEvent(), qint16(CMSComm::EventReceive));
        wire.deliverToHost("fgh");
        QTRY_COMPARE(onComm.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(onComm.count(), 1);

        QCOMPARE(comm.Input(), QByteArray("abcdefgh"));
        QCOMPARE(comm.Input(), QByteArray());
        // The event value stays until the next event.
        QCOMPARE(comm.CommEvent(), qint16(CMSComm::EventReceive));

        // Taking the input arms the threshold again.
        wire.deliverToHost("12345");
        QTRY_COMPARE(onComm.count(), 2);

        // So does setting it anew, before a send.
        comm.SetRThreshold(8);
        wire.deliverToHost("678");
        QTRY_COMPARE(onComm.count(), 3);

        // Threshold 0 disables the event.
        comm.Input();
        comm.SetRThreshold(0);
        wire.deliverToHost(QByteArray(50, 'x'));
        QCoreApplication::processEvents();
        QCOMPARE(onComm.count(), 3);
    }

    void closingDropsPendingNotification()
    {
        InProcessWire wire;
        wire.install(kWirePort);
        CMSComm comm;
        comm.SetCommPort(kWirePort);
        QVERIFY(comm.SetPortOpen(true));
        comm.SetRThreshold(1);
        QSignalSpy onComm(&comm, &CMSComm::OnComm);
        wire.deliverToHost("x");
        QVERIFY(comm.SetPortOpen(false));
        QCoreApplication::processEvents();
        QCOMPARE(onComm.count(), 0);
        QCOMPARE(comm.Input(), QByteArray());
    }

    void inputLenAndBufferSize()
    {
        InProcessWire wire;
        wire.install(kWirePort);
        CMSComm comm;
        comm.SetCommPort(kWirePort);
        comm.SetInBufferSize(16);
        QVERIFY(comm.SetPortOpen(true));
        comm.SetInputLen(4);
        wire.deliverToHost("0123456789");
        QCOMPARE(comm.Input(), QByteArray("0123"));
        comm.SetInputLen(0);
        QCOMPARE(comm.Input(), QByteArray("456789"));
        // What does not fit the receive buffer is lost, as on a real UART.
        wire.deliverToHost(QByteArray(40, 'z'));
        QCOMPARE(comm.Input().size(), 16);
    }

    void closedPortRefusesUse()
    {
        InProcessWire wire;
        wire.install(kWirePort);
        CMSComm comm;
        comm.SetCommPort(kWirePort);
        QVERIFY(!comm.PortOpen());
        QVERIFY(!comm.SetOutput("x"));
        QVERIFY(!comm.SetOutBufferCount(0));
        QVERIFY(!comm.SetInBufferCount(0));
        QCOMPARE(comm.Input(), QByteArray());
        QVERIFY(wire.sent().isEmpty());

        QVERIFY(comm.SetPortOpen(true));
        QVERIFY(!comm.SetCommPort(4));   // not while open
        QCOMPARE(comm.CommPort(), kWirePort);
        QVERIFY(comm.SetOutBufferCount(0));
        QVERIFY(comm.SetOutput("hello"));
        QCOMPARE(wire.sent(), QByteArray("hello"));
        comm.SetRTSEnable(true);
        QVERIFY(wire.hostRequestToSend());
    }

    void unplugClosesOnce()
    {
        InProcessWire wire;
        wire.install(kWirePort);
        CMSComm comm;
        comm.SetCommPort(kWirePort);
        QVERIFY(comm.SetPortOpen(true));
        QSignalSpy lost(&comm, &CMSComm::PortLost);
        wire.unplug();
        wire.unplug();
        QCOMPARE(lost.count(), 1);
        QVERIFY(!comm.PortOpen());
        QVERIFY(!comm.SetOutput("x"));
        QVERIFY(comm.SetPortOpen(true));
    }

    void missingRealPort()
    {
        QTemporaryDir dir;
        SerialPortResolver::setOverride(kPtyPort, dir.filePath(QStringLiteral("no-such-tty")));
        CMSComm comm;
        comm.SetCommPort(kPtyPort);
        QVERIFY(!comm.SetPortOpen(true));
        QVERIFY(!comm.PortOpen());
        QVERIFY(!comm.lastError().isEmpty());
        QVERIFY(!comm.SetOutput("x"));
    }

    // A port that is there but may not be read and written is not "used by
    // other processes": QSerialPort reports both as a permission error, and
    // the user can only fix the first, by joining the dialout group.
    void openRefused_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<OpenFailure>("failure");
        QTest::newRow("missing") << Refusal::Missing << OpenFailure::Missing;
        QTest::newRow("in a folder that is not there") << Refusal::MissingFolder << OpenFailure::Missing;
        // A simulator's link, or a stable adapter name, left behind by what it led to.
        QTest::newRow("a link to nothing") << Refusal::DanglingLink << OpenFailure::Missing;
        QTest::newRow("held by another control") << Refusal::HeldByAnother << OpenFailure::Unavailable;
        QTest::newRow("no read or write permission") << Refusal::NoAccess << OpenFailure::NoPermission;
        QTest::newRow("read permission only") << Refusal::ReadOnly << OpenFailure::NoPermission;
    }

    void openRefused()
    {
        QFETCH(Refusal, refusal);
        QFETCH(OpenFailure, failure);
        const bool permissions = refusal == Refusal::NoAccess || refusal == Refusal::ReadOnly;
        if (permissions && geteuid() == 0)
            QSKIP("root opens a device node whatever its permissions");

        QTemporaryDir dir;
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        CMSComm holder;
        QString missingPath;
        switch (refusal) {
        case Refusal::Missing:
            missingPath = dir.filePath(QStringLiteral("no-such-tty"));
            break;
        case Refusal::MissingFolder:
            missingPath = dir.filePath(QStringLiteral("gone/ttyUSB0"));
            break;
        case Refusal::DanglingLink:
            missingPath = dir.filePath(QStringLiteral("bus"));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("pts-closed-long-ago")), missingPath));
            break;
        case Refusal::HeldByAnother:
            SerialPortResolver::setOverride(kPtyPort, pty.slavePath());
            holder.SetCommPort(kPtyPort);
            QVERIFY2(holder.SetPortOpen(true), qPrintable(holder.lastError()));
            break;
        case Refusal::NoAccess:
        case Refusal::ReadOnly:
            SerialPortResolver::setOverride(kPtyPort, pty.slavePath());
            QCOMPARE(::chmod(QFile::encodeName(pty.slavePath()).constData(),
                             refusal == Refusal::NoAccess ? 0 : S_IRUSR), 0);
            break;
        }

        if (!missingPath.isEmpty())
            SerialPortResolver::setOverride(kPtyPort, missingPath);

        CMSComm comm;
        comm.SetCommPort(kPtyPort);
        QVERIFY(!comm.SetPortOpen(true));
        QCOMPARE(comm.lastOpenFailure(), failure);
        QVERIFY(!comm.lastError().isEmpty());

        // What every window shows: the port message as it always read, and
        // for a permission problem a second line naming the group; for a
        // port that is not there, one naming the path.
        CModbusLink link(QStringLiteral("link"));
        link.portNumber = kPtyPort;
        QCOMPARE(link.OpenPort(), 0);
        QCOMPARE(link.openFailure(), failure);
        const QStringList lines = PortNotOpenedMessage(link).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("Port is being used by other processes, please check!"));
        if (failure == OpenFailure::NoPermission) {
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.at(1).contains(QLatin1String("permission")), qPrintable(lines.at(1)));
            QVERIFY2(lines.at(1).contains(QLatin1String("\"dialout\" group")), qPrintable(lines.at(1)));
        } else if (failure == OpenFailure::Missing) {
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(1), QStringLiteral("There is no port %1: check that the adapter is plugged in, or choose "
                                                 "another port.").arg(QDir::toNativeSeparators(missingPath)));
        } else {
            QCOMPARE(lines.size(), 1);
        }

        // Once the user may open it, the port opens and the refusal is gone.
        if (permissions) {
            QCOMPARE(::chmod(QFile::encodeName(pty.slavePath()).constData(), S_IRUSR | S_IWUSR), 0);
            QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.lastError()));
            QCOMPARE(comm.lastOpenFailure(), OpenFailure::None);
        }
    }

    // A request is on the line when the call that sets it returns, not at
    // the event loop's next turn: a poll tick's request leaves at the tick,
    // whatever the window repaints meanwhile.
    void outputLeavesWithinTheCall()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        SerialPortResolver::setOverride(kPtyPort, pty.slavePath());
        CMSComm comm;
        comm.SetCommPort(kPtyPort);
        QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.lastError()));

        for (const QByteArray &request : {QByteArray::fromHex("01030000000AC5CD"), QByteArray::fromHex("01060000000549C9")}) {
            QVERIFY(comm.SetOutBufferCount(0));
            QVERIFY(comm.SetOutput(request));
            QCOMPARE(pty.readWithoutEventLoop(request.size(), 2000).toHex(' '), request.toHex(' '));
        }
    }

    void realPortOverPseudoTerminal()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        SerialPortResolver::setOverride(kPtyPort, pty.slavePath());

        CMSComm comm;
        comm.SetCommPort(kPtyPort);
        QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.lastError()));
        comm.SetRThreshold(4);
        QVERIFY(comm.SetOutBufferCount(0));
        QVERIFY(comm.SetOutput(QByteArray::fromHex("01030000000AC5CD")));
        QByteArray sent;
        QTRY_VERIFY((sent += pty.readAvailable()).size() >= 8);
        QCOMPARE(sent.toHex(), QByteArray("01030000000ac5cd"));

        QSignalSpy onComm(&comm, &CMSComm::OnComm);
        pty.write("\x01\x02\x03\x04\x05");
        QTRY_COMPARE(onComm.count(), 1);
        QCOMPARE(comm.CommEvent(), qint16(CMSComm::EventReceive));
        QCOMPARE(comm.Input(), QByteArray("\x01\x02\x03\x04\x05"));

        // A second control cannot take the port while the first holds it.
        CMSComm second;
        second.SetCommPort(kPtyPort);
        QVERIFY(!second.SetPortOpen(true));
        QVERIFY(!second.PortOpen());

        QVERIFY(comm.SetPortOpen(false));
        QVERIFY(second.SetPortOpen(true));
    }

    // A hint spares the owner a wake-up for every byte of a reply. Once a
    // frame has begun to come, the port stops watching the line for as long
    // as the bytes hinted at take at 9600 baud, and then hands over all that
    // came meanwhile at once. Only the lower bound of that time is checked:
    // a loaded machine may hand the bytes over later, never earlier.
    void hintHoldsTheRestOfAFrameBackForItsLineTime()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        QSerialPortBackend port(pty.slavePath());
        QString error;
        QCOMPARE(port.open(LineSettings{}, &error), OpenFailure::None);
        QSignalSpy arrived(&port, &SerialBackend::bytesArrived);

        // Before the first byte nobody knows when an answer begins: the
        // line stays watched whatever the hint.
        port.expectBytes(5);
        QVERIFY(port.watchingInput());
        pty.write(QByteArray::fromHex("0103"));
        QVERIFY(arrived.wait(5000));
        QCOMPARE(port.readAll(), QByteArray::fromHex("0103"));

        // 100 bytes take 104 ms at 9600 baud 8N1.
        QElapsedTimer held;
        held.start();
        port.expectBytes(100);
        QVERIFY(!port.watchingInput());
        arrived.clear();
        pty.write(QByteArray::fromHex("02"));
        pty.write(QByteArray::fromHex("1234"));
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 5000);
        QVERIFY2(held.elapsed() >= 104, qPrintable(QString::number(held.elapsed())));
        QCOMPARE(port.readAll(), QByteArray::fromHex("021234"));
        QVERIFY(port.watchingInput());

        // A hint of one byte, or none, watches the line again at once.
        port.expectBytes(100);
        QVERIFY(!port.watchingInput());
        port.expectBytes(1);
        QVERIFY(port.watchingInput());
        arrived.clear();
        pty.write("x");
        QVERIFY(arrived.wait(5000));
        QCOMPARE(port.readAll(), QByteArray("x"));

        // Closing ends the hold: the port opened again watches the line.
        port.expectBytes(100);
        port.close();
        QVERIFY(port.watchingInput());
    }

    // Discarding the input before a request goes out drops what the system
    // still holds as well, held back by a hint or not read yet: none of it
    // is the start of the answer.
    void discardDropsWhatTheLineStillHolds_data()
    {
        QTest::addColumn<int>("hint");
        QTest::newRow("held back by a hint") << 5;
        QTest::newRow("not read yet") << 1;
    }

    void discardDropsWhatTheLineStillHolds()
    {
        QFETCH(int, hint);
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        SerialPortResolver::setOverride(kPtyPort, pty.slavePath());
        CMSComm comm;
        comm.SetCommPort(kPtyPort);
        QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.lastError()));

        // The start of an answer given up; the port may be holding its rest
        // back on a hint.
        pty.write(QByteArray::fromHex("11"));
        QTRY_COMPARE(comm.InBufferCount(), qint16(1));
        comm.Input();
        comm.expectBytes(hint);
        pty.write(QByteArray::fromHex("2233"));
        // Into the system's buffer, without a turn of the event loop.
        QTest::qSleep(20);
        QVERIFY(comm.SetInBufferCount(0));
        comm.expectBytes(hint);
        const QByteArray answer = TestFrames::exceptionReply(1, 3, 2);
        pty.write(answer);
        QTRY_COMPARE(comm.InBufferCount(), qint16(answer.size()));
        QCOMPARE(comm.Input().toHex(' '), answer.toHex(' '));
        QVERIFY(comm.PortOpen());
    }

    // The link hints at the first bytes of an answer before it can judge
    // them. An answer cut off before then must not stay in front of the
    // next one: the request given up goes out again, and its copy's answer
    // is taken whole.
    void answerCutOffStaysOutOfTheNext()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        SerialPortResolver::setOverride(kPtyPort, pty.slavePath());
        qint64 now = 0;
        CModbusLink link(QStringLiteral("link"));
        link.setClock([&now] { return now; });
        link.portNumber = kPtyPort;
        QCOMPARE(link.OpenPort(), 1);
        link.stationAddress = 1;
        link.readStart = 100;
        link.readCount = 1;

        QVERIFY(link.SendReadRequest());
        const QByteArray request = pty.readWithoutEventLoop(8, 2000);
        QCOMPARE(request.size(), 8);
        pty.write(TestFrames::bytes({1, 3}));
        QTest::qWait(20);
        QCOMPARE(link.ReadReply(), ReplyStatus::NoReply);
        now += link.waitingTimeFor(1);
        QVERIFY(!link.RequestInFlight());

        QVERIFY(link.SendReadRequest());
        QCOMPARE(pty.readWithoutEventLoop(8, 2000).toHex(' '), request.toHex(' '));
        QSignalSpy arrived(&link, &CModbusLink::bytesArrived);
        pty.write(TestFrames::readReply(1, {0x1234}));
        ReplyStatus status = ReplyStatus::NoReply;
        while (status == ReplyStatus::NoReply && arrived.wait(2000))
            status = link.ReadReply();
        QCOMPARE(status, ReplyStatus::ReadValid);
        QCOMPARE(link.ReplyWordAtByte(3), 0x1234);
    }
};

QTEST_GUILESS_MAIN(TestMSComm)
#include "tst_mscomm.moc"
