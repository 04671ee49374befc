// qmv_sim as a program: started as a child process, reached through the link
// it makes to its pseudo-terminal, by mbpoll (an outside Modbus master built
// on libmodbus) and by a QSerialPort that looks at the raw bytes.

#include "rtu_frame.h"
#include "sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Checks the simulator from both ends: what a client receives through the link, and what the
// simulator logs about the same request. mbpoll() reduces one run of the outside master to an exit
// code, its text and a register map, while RawMaster keeps the reply bytes with their arrival
// times for tests of timing and framing. Request tests start a SimProcess first and then use its
// link path and log. The tests of signals and bad link paths run the program through QProcess,
// because they need its own arguments, output and exit code.
QString mbpollPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
}

struct MbpollResult
{
    // Stays -1 when the run times out or crashes, so a check for 0 fails in both cases.
    int exitCode = -1;
    QString output;             // stdout and stderr
    // A register that was not printed is missing here and value() then gives 0, so a test that may
    // expect 0 has to check the size as well.
    QMap<int, quint16> values;  // register -> value, as printed
};

// One mbpoll run at 9600,n,8,1 with zero-based register numbers, once.
MbpollResult mbpoll(const QString &port, const QStringList &arguments, const QStringList &writeValues = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = {"-m", "rtu", "-b", "9600", "-P", "none", "-0", "-1"};
    all += arguments;
    // The port must follow the options, and the values must follow the port: mbpoll writes when
    // values come after the port and reads when there are none.
    all += port;
    all += writeValues;
    process.start(mbpollPath(), all);
    MbpollResult result;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("mbpoll did not finish");
        return result;
    }
    // exitCode() means nothing after a crash, so a crash is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    // Multiline mode lets ^ match at each printed line: "[10005]: 230" gives register 10005 and
    // value 230. Text after the digits is ignored.
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\d+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(result.output); it.hasNext();) {
        const auto match = it.next();
        result.values.insert(match.captured(1).toInt(), quint16(match.captured(2).toUInt()));
    }
    return result;
}

// Builds an 8-byte Modbus request for function 3: station, function, start and count as words,
// then the CRC. The normal reply has 3 + 2 * count + 2 bytes, so 10 registers give 25, 6 give 17
// and 1 gives 7; the tests pass these lengths to exchange().
QByteArray readRequest(int station, int start, int count)
{
    QByteArray frame;
    frame.append(char(station));
    frame.append(char(3));
    SimRtu::appendWord(frame, quint16(start));
    SimRtu::appendWord(frame, quint16(count));
    return SimRtu::withCrc(frame);
}

// A master that keeps the bytes as they come, with the time of each batch.
struct RawMaster
{
    // Closed by its destructor, so a test ends a client by letting its RawMaster go out of scope.
    QSerialPort port;
    QList<QPair<qint64, QByteArray>> batches; // ms after the request, bytes

    bool open(const QString &path)
    {
        port.setPortName(path);
        port.setBaudRate(9600);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        return port.open(QIODevice::ReadWrite);
    }

    // Sends a request and gathers the reply until `expected` bytes are in or
    // the line stays quiet for quietMs.
    QByteArray exchange(const QByteArray &request, int expected, int quietMs = 1000)
    {
        // The batches describe the latest exchange only.
        batches.clear();
        QElapsedTimer clock;
        // Started before the write, so the times include sending and the simulator's own handling.
        // A slow machine can only make them larger, which is why tests set lower limits on them.
        clock.start();
        port.write(request);
        port.waitForBytesWritten(1000);
        QByteArray all;
        // The quiet time starts anew with each batch, so a slow reply may take longer than quietMs
        // in total. A batch is taken whole, so the result can exceed the expected size, and
        // callers compare the size to notice extra bytes.
        while (all.size() < expected && port.waitForReadyRead(quietMs)) {
            const QByteArray bytes = port.readAll();
            batches.append({clock.elapsed(), bytes});
            all += bytes;
        }
        return all;
    }
};

// Keeps what follows "answered=" in each log line: "... answered=yes" becomes "yes". A line
// without the marker gives an empty string, so the result keeps one entry per line.
QStringList answeredFields(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out.append(line.section(QStringLiteral("answered="), 1));
    return out;
}

} // namespace

// QTest finds the private slots by name: a slot ending in _data supplies the rows for the slot it
// is named after, which then runs once per row. The class has no fields, so no state passes from
// one test to the next.
class TestSimPty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mbpollReadsWhatTheModelHolds();
    void mbpollWritesAndReadsBack();
    void faultsSeenByMbpoll_data();
    void faultsSeenByMbpoll();
    void splitReplyArrivesInPieces();
    void pacedReplyTakesTheLineTime();
    void station255CollidesOnTheWire();
    void portCanBeClosedAndOpenedAgain();
    void replyToAClosedPortIsLost();
    void stopsOnSignalAndRemovesTheLink_data();
    void stopsOnSignalAndRemovesTheLink();
    void refusesABadLinkPath_data();
    void refusesABadLinkPath();
};

// QTest calls this first and runs no test if it fails, so a missing program gives one clear
// message instead of a failure in every test.
void TestSimPty::initTestCase()
{
    QVERIFY2(!mbpollPath().isEmpty(), "mbpoll is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(QFile::exists(SimProcess::programPath()));
}

void TestSimPty::mbpollReadsWhatTheModelHolds()
{
    SimProcess sim({"--stations", "1,2", "--grid", "on"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));

    // Settings and ratings as the device is delivered.
    MbpollResult ratings = mbpoll(sim.linkPath(), {"-a", "2", "-r", "10005", "-c", "2"});
    QVERIFY2(ratings.exitCode == 0, qPrintable(ratings.output));
    QCOMPARE(ratings.values.value(10005), quint16(230));
    QCOMPARE(ratings.values.value(10006), quint16(480));
    MbpollResult address = mbpoll(sim.linkPath(), {"-a", "2", "-r", "10033"});
    // Station 2 must report its own address, which shows that the reply came from the station
    // asked and not from station 1. A failed run gives 0 and fails here too.
    QCOMPARE(address.values.value(10033), quint16(2));

    // The live blocks: what mbpoll shows is what the device logged it sent.
    for (const auto &[start, count] : {std::pair{0, 10}, std::pair{100, 6}, std::pair{106, 6}}) {
        const MbpollResult live = mbpoll(sim.linkPath(), {"-a", "1", "-r", QString::number(start), "-c",
                                                          QString::number(count)});
        QVERIFY2(live.exitCode == 0, qPrintable(live.output));
        // Checked before the values are used, since a missing register would read as 0.
        QCOMPARE(live.values.size(), count);
        // The runs follow one another, so the last log line belongs to this request.
        const QString logged = sim.logLines().last();
        QStringList shown;
        for (int reg = start; reg < start + count; ++reg)
            shown.append(QString::number(live.values.value(reg)));
        // The text on both sides pins the whole list; a logged list with more values at either end
        // would not match.
        QVERIFY2(logged.contains(QStringLiteral(" values=") + shown.join(',') + QStringLiteral(" answered=yes")),
                 qPrintable(logged));
    }
    const MbpollResult page = mbpoll(sim.linkPath(), {"-a", "1", "-r", "1000", "-c", "32"});
    QCOMPARE(page.values.value(1000), quint16(0x0618));
}

void TestSimPty::mbpollWritesAndReadsBack()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MbpollResult write = mbpoll(sim.linkPath(), {"-a", "1", "-r", "10514"}, {"3"});
    QVERIFY2(write.exitCode == 0, qPrintable(write.output));
    // Read back in a run of its own, so the value comes from what the simulator holds and not from
    // its reply to the write.
    QCOMPARE(mbpoll(sim.linkPath(), {"-a", "1", "-r", "10514"}).values.value(10514), quint16(3));

    // Several registers in one request (function 16).
    write = mbpoll(sim.linkPath(), {"-a", "1", "-r", "10008"}, {"4103", "1"});
    QVERIFY2(write.exitCode == 0, qPrintable(write.output));
    const MbpollResult back = mbpoll(sim.linkPath(), {"-a", "1", "-r", "10008", "-c", "2"});
    QCOMPARE(back.values.value(10008), quint16(4103));
    QCOMPARE(back.values.value(10009), quint16(1));

    // The register that took 3 must refuse 9. Modbus exception 3 is "Illegal data value", which
    // mbpoll prints in words and the log gives by number.
    write = mbpoll(sim.linkPath(), {"-a", "1", "-r", "10514"}, {"9"});
    QVERIFY(write.exitCode != 0);
    QVERIFY2(write.output.contains(QStringLiteral("Illegal data value")), qPrintable(write.output));
    QCOMPARE(answeredFields(sim.logLines()).last(), QStringLiteral("exception:3"));
}

void TestSimPty::faultsSeenByMbpoll_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("mbpollArguments");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("logged");
    // Reads registers 100 to 105, so "[105]:" in the output shows that the last of them arrived.
    const QStringList read = {"-a", "1", "-r", "100", "-c", "6"};
    // mbpoll's -o is the reply timeout in seconds; 0.3 keeps this row short.
    QTest::newRow("silent") << QStringList{"--silent", "1"} << (read + QStringList{"-o", "0.3"}) << false
                            << "timed out" << "no:silent";
    QTest::newRow("exception") << QStringList{"--exception", "1:6"} << read << false
                               << "Slave device or server is busy" << "exception:6";
    QTest::newRow("corrupt crc") << QStringList{"--corrupt-crc", "1"} << read << false << "Invalid CRC"
                                 << "corrupted";
    // The reply comes 800 ms after a request that mbpoll gives up on after 300 ms. The log still
    // says "yes": it tells what the simulator did, not what the client received.
    QTest::newRow("delay beyond the timeout") << QStringList{"--delay", "1:800"} << (read + QStringList{"-o", "0.3"})
                                              << false << "timed out" << "yes";
    QTest::newRow("delay within the timeout") << QStringList{"--delay", "1:300"} << (read + QStringList{"-o", "3"})
                                              << true << "[105]:" << "yes";
    // Four pieces with 30 ms between them add about 90 ms, and mbpoll must still take them as one
    // frame.
    QTest::newRow("split") << QStringList{"--split", "1:4:30"} << read << true << "[105]:" << "yes";
    QTest::newRow("paced") << QStringList{"--pace", "1"} << read << true << "[105]:" << "yes";
}

void TestSimPty::faultsSeenByMbpoll()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, mbpollArguments);
    QFETCH(bool, succeeds);
    QFETCH(QString, says);
    QFETCH(QString, logged);
    SimProcess sim(faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const MbpollResult result = mbpoll(sim.linkPath(), mbpollArguments);
    QCOMPARE(result.exitCode == 0, succeeds);
    QVERIFY2(result.output.contains(says), qPrintable(result.output));
    if (succeeds)
        QCOMPARE(result.values.size(), 6);
    // value(0) gives an empty string when nothing was logged, so the comparison fails cleanly
    // where first() would read past the end.
    QCOMPARE(answeredFields(sim.logLines()).value(0), logged);
}

void TestSimPty::splitReplyArrivesInPieces()
{
    SimProcess sim({"--split", "1:3:60"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    RawMaster master;
    QVERIFY(master.open(sim.linkPath()));
    const QByteArray reply = master.exchange(readRequest(1, 0, 10), 25);
    QCOMPARE(reply.size(), 25);
    QVERIFY(SimRtu::hasValidCrc(reply));
    // Three pieces with 60 ms between them: the last cannot come before
    // 120 ms, and each gap is long enough to see.
    QCOMPARE(master.batches.size(), 3);
    QVERIFY(master.batches.last().first >= 120);
}

void TestSimPty::pacedReplyTakesTheLineTime()
{
    // A pseudo-terminal does not hold bytes back to match its baud rate, so the delay measured
    // below has to come from the simulator.
    SimProcess sim({"--pace", "1"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    RawMaster master;
    QVERIFY(master.open(sim.linkPath()));
    const QByteArray reply = master.exchange(readRequest(1, 0, 10), 25);
    QCOMPARE(reply.size(), 25);
    QVERIFY(SimRtu::hasValidCrc(reply));
    // 25 bytes at 9600 baud 8N1 take 26.04 ms; they trickle in.
    QVERIFY2(master.batches.last().first >= 26, qPrintable(QString::number(master.batches.last().first)));
    // Tells pacing apart from a reply that is held back and then sent whole. The exact number of
    // batches depends on scheduling, so only a lower limit is set.
    QVERIFY(master.batches.size() > 3);
}

void TestSimPty::station255CollidesOnTheWire()
{
    SimProcess sim({"--stations", "1,2"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    RawMaster master;
    QVERIFY(master.open(sim.linkPath()));
    const QByteArray alone = master.exchange(readRequest(2, 10033, 1), 7);
    // Station 2, function 3, two data bytes, value 2; fromHex() skips the space.
    QCOMPARE(alone.toHex(), SimRtu::withCrc(QByteArray::fromHex("02030200 02")).toHex());
    // 64 is more than two 7-byte replies together, so the exchange ends on 300 ms of silence and
    // gathers whatever was sent.
    const QByteArray garbled = master.exchange(readRequest(255, 10033, 1), 64, 300);
    // Without this, plain silence could pass for a collision.
    QVERIFY(!garbled.isEmpty());
    QVERIFY(!SimRtu::hasValidCrc(garbled));
    QCOMPARE(answeredFields(sim.logLines()).last(), QStringLiteral("collision:2"));
}

void TestSimPty::portCanBeClosedAndOpenedAgain()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    for (int round = 0; round < 4; ++round) {
        // Declared inside the loop so that the port is closed at the end of each round.
        RawMaster master;
        QVERIFY2(master.open(sim.linkPath()), qPrintable(master.port.errorString()));
        const QByteArray reply = master.exchange(readRequest(1, 100, 6), 17);
        QCOMPARE(reply.size(), 17);
        QVERIFY(SimRtu::hasValidCrc(reply));
    }
    // One line per round: no request was lost or handled twice.
    QCOMPARE(sim.logLines().size(), 4);
}

void TestSimPty::replyToAClosedPortIsLost()
{
    SimProcess sim({"--delay", "1:150"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QByteArray link = QFile::encodeName(sim.linkPath());

    // A client that is gone before the reply falls due (there is nothing to
    // wait on but the delay itself) ...
    {
        RawMaster master;
        QVERIFY(master.open(sim.linkPath()));
        master.port.write(readRequest(1, 100, 2));
        QVERIFY(master.port.waitForBytesWritten(1000));
        // The client may leave only once its request is logged; otherwise the test would not show
        // that a reply was pending when the port closed.
        QTRY_COMPARE(sim.logLines().size(), 1);
    }
    // Longer than the 150 ms delay, so the reply falls due while no client has the port open.
    QTest::qWait(400);

    // ... and one that closes the port with the reply unread ...
    const int fd = ::open(link.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    const QByteArray first = readRequest(1, 0, 10);
    QCOMPARE(::write(fd, first.constData(), size_t(first.size())), ssize_t(first.size()));
    // poll() reports that reply bytes have arrived without taking them, so the close that follows
    // leaves them unread in the terminal. A QSerialPort would have read them into its own buffer.
    pollfd readable{fd, POLLIN, 0};
    QCOMPARE(::poll(&readable, 1, 5000), 1);
    ::close(fd);
    // The simulator sees the port released when its event loop next runs;
    // a client that reopens faster than that may still get such bytes.
    QTest::qWait(100);

    // The next client hears only the reply to its own request, as it would
    // on a serial port.
    RawMaster master;
    QVERIFY(master.open(sim.linkPath()));
    const QByteArray reply = master.exchange(readRequest(1, 100, 6), 17);
    // The third byte counts the data: 0c is 12 bytes, the 6 registers asked for here. A stale
    // reply would show 04 for the 2 registers of the first client or 14 for the 10 of the second.
    QCOMPARE(reply.left(3).toHex(), QByteArray("01030c"));
    QCOMPARE(reply.size(), 17);
    QVERIFY(SimRtu::hasValidCrc(reply));
    // Silence for twice the reply delay shows that no older reply is still to come.
    QVERIFY(!master.port.waitForReadyRead(300));
}

void TestSimPty::stopsOnSignalAndRemovesTheLink_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimPty::stopsOnSignalAndRemovesTheLink()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyOLD"));
    // A link left behind by a run that was killed is replaced.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));

    QProcess process;
    process.start(SimProcess::programPath(), {"--link", link});
    // The printed path is the sign that the link is ready, so the link is examined and the signal
    // sent only after it.
    QVERIFY(process.waitForReadyRead(10000));
    QCOMPARE(process.readAllStandardOutput().trimmed(), QFile::encodeName(link));
    // The link pointed to /dev/null before, so this target proves it was replaced.
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));

    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(10000));
    // A process that dies of a signal counts as CrashExit, so a normal exit with code 0 means the
    // program caught the signal and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // exists() follows the link and would also be false for one left pointing to a terminal that
    // is gone; isSymLink() looks at the link itself.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSimPty::refusesABadLinkPath_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("says");
    // An empty path makes the test leave out --link altogether.
    QTest::newRow("no link") << QString() << "--link";
    QTest::newRow("missing folder") << "missing/ttySIM" << "does not exist";
    QTest::newRow("a file in the way") << "file" << "not a symbolic link";
    QTest::newRow("unwritable folder") << "locked/ttySIM" << "cannot create";
}

void TestSimPty::refusesABadLinkPath()
{
    QFETCH(QString, where);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Read again at the end, to show that a refused path leaves an existing file as it was.
    file.write("keep me");
    file.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    // The folder can be entered and listed, but nothing can be created in it.
    QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root can write in spite of the permissions, so the refusal could not be provoked.
    if (where.startsWith(QStringLiteral("locked")) && QFileInfo(dir.filePath(QStringLiteral("locked"))).isWritable())
        QSKIP("running with rights that ignore folder permissions");

    QProcess process;
    process.start(SimProcess::programPath(),
                  where.isEmpty() ? QStringList{} : QStringList{"--link", dir.filePath(where)});
    // A simulator that accepted the path would keep running, and this wait would fail.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(says), qPrintable(error));
    // A path on standard output means that the link is ready, so a refusal must print nothing
    // there.
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

// Sets up a QCoreApplication, enough for processes, timers and serial ports, so the test needs no
// display.
QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_sim_pty.moc"
