// The program's Modbus link over a real serial port on qmv_sim: what the
// program sends is what the simulated device understands, and what the
// device answers is what the program accepts.

#include "device_identity.h"
#include "modbus_link.h"
#include "mscomm.h"
#include "serial_port_resolver.h"
#include "sim_process.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kPort = 7;

// One request of repliesAtLineRateAreTakenPromptly().
struct Request
{
    enum Kind { Read, Write, Identify, Clock } kind = Read;
    int first = 0;  // register, or the object id
    int second = 0; // count, or the value written
};

} // namespace

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(ReplyStatus)

class TestSimLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsTheThreeLiveBlocks();
    void commandWriteIsAcknowledgedAndActedOn();
    void identifiesWithBothObjectIds_data();
    void identifiesWithBothObjectIds();
    void clockWriteSetsTheDeviceClock();
    void clampedSettingIsAcknowledgedButReadsBackOtherwise();
    void portOpensAndClosesAgain();
    void repliesAtLineRateAreTakenPromptly_data();
    void repliesAtLineRateAreTakenPromptly();

private:
    // How a reply was taken by an owner that looks at the line whenever the
    // link says bytes came, as the bus does.
    struct Taken
    {
        ReplyStatus status = ReplyStatus::NoReply;
        bool inFlight = false; // the request was not given up yet
        qint64 ms = -1;        // after the send; -1: not taken
        int wakeUps = 0;       // bytesArrived() until then
    };
    template<typename Send>
    Taken take(Send send)
    {
        Taken taken;
        QElapsedTimer clock;
        QEventLoop loop;
        QObject context;
        const auto look = [&] {
            if (taken.ms >= 0)
                return;
            const bool inFlight = m_link->RequestInFlight();
            const ReplyStatus status = m_link->ReadReply();
            if (status == ReplyStatus::NoReply || !m_link->lastReplyEndedCopy())
                return;
            taken.status = status;
            taken.inFlight = inFlight;
            taken.ms = clock.elapsed();
            loop.quit();
        };
        connect(m_link.get(), &CModbusLink::bytesArrived, &context, [&] {
            if (taken.ms < 0)
                ++taken.wakeUps;
            look();
        });
        connect(m_link.get(), &CModbusLink::replyNotified, &context, look);
        // An event loop of its own: QTest::qWait sleeps between its turns,
        // and bytes that pile up meanwhile would hide the wake-ups.
        QTimer::singleShot(3 * CModbusLink::kWaitingTimeMs, &loop, &QEventLoop::quit);
        clock.start();
        send();
        if (taken.ms < 0)
            loop.exec();
        return taken;
    }
    // Sends with `send` and returns ReadReply once the receive threshold is
    // reached (or 0 when it is not within a few seconds).
    template<typename Send>
    ReplyStatus exchange(Send send)
    {
        QSignalSpy notified(m_link.get(), &CModbusLink::replyNotified);
        send();
        if (!notified.wait(5000))
            return ReplyStatus::NoReply;
        return m_link->ReadReply();
    }
    ReplyStatus read(int start, int count)
    {
        m_link->readStart = qint16(start);
        m_link->readCount = qint16(count);
        return exchange([this] { m_link->SendReadRequest(); });
    }
    ReplyStatus write(int reg, int value)
    {
        m_link->writeRegister = qint16(reg);
        m_link->writeValue = qint16(value);
        return exchange([this] { m_link->SendWriteRequest(); });
    }
    // The values the device says it sent for the last request.
    QList<int> loggedValues() const
    {
        const QString last = m_sim->logLines().value(m_sim->logLines().size() - 1);
        QList<int> out;
        for (const QString &v : last.section(QStringLiteral("values="), 1).section(' ', 0, 0).split(','))
            out.append(v.toInt());
        return out;
    }

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<CModbusLink> m_link;
};

void TestSimLink::init()
{
    m_sim = std::make_unique<SimProcess>(QStringList{"--stations", "1,4", "--grid", "on", "--clamp", "4:10005:200:240"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    SerialPortResolver::setOverride(kPort, m_sim->linkPath());
    m_link = std::make_unique<CModbusLink>(QStringLiteral("QMV_USERDlg"));
    m_link->portNumber = kPort;
    m_link->stationAddress = 1;
    QCOMPARE(m_link->OpenPort(), 1);
}

void TestSimLink::cleanup()
{
    m_link.reset();
    SerialPortResolver::clearOverrides();
    if (m_sim)
        QCOMPARE(m_sim->stop(), 0);
    m_sim.reset();
}

void TestSimLink::readsTheThreeLiveBlocks()
{
    for (const auto &[start, count] : {std::pair{100, 6}, std::pair{106, 6}, std::pair{0, 10}}) {
        QCOMPARE(read(start, count), ReplyStatus::ReadValid);
        const QList<int> logged = loggedValues();
        QCOMPARE(logged.size(), count);
        for (int k = 0; k < count; ++k)
            QCOMPARE(m_link->ReplyWordAtByte(qint16(3 + 2 * k)), logged[k]);
    }
    // Plausible for a running inverter on the mains: output and grid
    // voltage near 230 V, battery between 40 and 60 V, a level in percent.
    QCOMPARE(read(100, 6), ReplyStatus::ReadValid);
    QVERIFY(qAbs(m_link->ReplyWordAtByte(3 + 2 * 1) - 230) < 15);
    QVERIFY(qAbs(m_link->ReplyWordAtByte(3 + 2 * 2) - 230) < 20);
    QVERIFY(m_link->ReplyWordAtByte(3 + 2 * 5) > 400 && m_link->ReplyWordAtByte(3 + 2 * 5) < 600);
    QCOMPARE(read(106, 6), ReplyStatus::ReadValid);
    QVERIFY(m_link->ReplyWordAtByte(3 + 2 * 5) <= 100);
}

void TestSimLink::commandWriteIsAcknowledgedAndActedOn()
{
    QCOMPARE(write(0, 5), ReplyStatus::WriteAcknowledged);
    QCOMPARE(read(0, 10), ReplyStatus::ReadValid);
    QVERIFY(m_link->ReplyWordAtByte(3) & 0x0010);   // forced shutdown
    QVERIFY(!(m_link->ReplyWordAtByte(3) & 0x0100)); // inverter not working
    QCOMPARE(write(0, 0), ReplyStatus::WriteAcknowledged);
    QCOMPARE(read(0, 10), ReplyStatus::ReadValid);
    QVERIFY(!(m_link->ReplyWordAtByte(3) & 0x0010));
    // A command the device does not know is refused with an exception:
    // five bytes, below the write's threshold of 8, found by the owner's
    // next tick as a valid frame of another function.
    CMSComm *comm = m_link->findChild<CMSComm *>();
    QVERIFY(comm);
    m_link->writeValue = 8;
    m_link->SendWriteRequest();
    QTRY_COMPARE(comm->InBufferCount(), qint16(5));
    QCOMPARE(m_sim->logLines().last().section(QStringLiteral("answered="), 1), QStringLiteral("exception:3"));
    QCOMPARE(m_link->ReadReply(), ReplyStatus::OtherFunction);
}

void TestSimLink::identifiesWithBothObjectIds_data()
{
    QTest::addColumn<int>("objectId");
    QTest::newRow("object 0") << 0;
    QTest::newRow("object 1") << 1;
}

void TestSimLink::identifiesWithBothObjectIds()
{
    QFETCH(int, objectId);
    QCOMPARE(exchange([&] { m_link->SendIdentifyRequest(quint16(objectId)); }), ReplyStatus::IdentityMatched);
    // The whole record, the two revision letters the check skips included.
    const DeviceIdentity::Record &expected = DeviceIdentity::ExpectedRecord(objectId);
    for (int i = 0; i < DeviceIdentity::kRecordSize; ++i)
        QCOMPARE(int(m_link->replyBuffer()[size_t(2 + i)]), int(expected[size_t(i)]));
    // Identified as the other object id, the same reply does not pass.
    QVERIFY(!m_link->MatchIdentity(quint16(1 - objectId)));
}

void TestSimLink::clockWriteSetsTheDeviceClock()
{
    CMSComm *comm = m_link->findChild<CMSComm *>();
    QVERIFY(comm);
    m_link->SendClockWrite(QDateTime(QDate(2031, 3, 4), QTime(5, 6, 59)));
    // The 8-byte reply stays below the threshold of 9: no receive event. The
    // transfer dialog takes it on its timer.
    QTRY_COMPARE(comm->InBufferCount(), qint16(8));
    QCOMPARE(comm->CommEvent(), qint16(CMSComm::NoEvent));
    QCOMPARE(m_sim->logLines().last().section(' ', 1),
             QStringLiteral("station=1 function=16 register=200 count=5 values=31,3,4,5,6 answered=yes"));
    QCOMPARE(m_link->ReadReply(), ReplyStatus::ClockAcknowledged);
    m_link->ClosePort();
    QCOMPARE(m_link->OpenPort(), 1);

    QCOMPARE(read(200, 3), ReplyStatus::ReadValid);
    QCOMPARE(m_link->ReplyWordAtByte(3), 3103);
    QCOMPARE(m_link->ReplyWordAtByte(5), 405);
    QCOMPARE(m_link->ReplyWordAtByte(7) / 100, 6);
}

void TestSimLink::clampedSettingIsAcknowledgedButReadsBackOtherwise()
{
    m_link->stationAddress = 4;
    QCOMPARE(write(10005, 250), ReplyStatus::WriteAcknowledged);
    QCOMPARE(read(10005, 1), ReplyStatus::ReadValid);
    QCOMPARE(m_link->ReplyWordAtByte(3), 240);
    // Within the limits the value is kept as written; the other station
    // has no clamp at all.
    QCOMPARE(write(10005, 220), ReplyStatus::WriteAcknowledged);
    QCOMPARE(read(10005, 1), ReplyStatus::ReadValid);
    QCOMPARE(m_link->ReplyWordAtByte(3), 220);
    m_link->stationAddress = 1;
    QCOMPARE(write(10005, 250), ReplyStatus::WriteAcknowledged);
    QCOMPARE(read(10005, 1), ReplyStatus::ReadValid);
    QCOMPARE(m_link->ReplyWordAtByte(3), 250);
}

void TestSimLink::portOpensAndClosesAgain()
{
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(read(100, 6), ReplyStatus::ReadValid);
        m_link->ClosePort();
        QCOMPARE(m_link->OpenPort(), 1);
    }
    QCOMPARE(read(106, 6), ReplyStatus::ReadValid);
}

// Replies at 9600 baud come a byte a millisecond. Once the first bytes of a
// reply are in, the link tells the line how many more it needs, and the line
// is not watched while they come, so that the owner is woken for a reply
// twice rather than for every byte. A hint that ran past the end of the
// reply would leave it unread until the request is given up: an exception,
// the shortest answer, must be as prompt as the rest.
void TestSimLink::repliesAtLineRateAreTakenPromptly_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<ReplyStatus>("status");
    QTest::newRow("read of 6 registers") << Request{Request::Read, 100, 6} << ReplyStatus::ReadValid;
    QTest::newRow("read of 10 registers") << Request{Request::Read, 0, 10} << ReplyStatus::ReadValid;
    QTest::newRow("write") << Request{Request::Write, 10005, 230} << ReplyStatus::WriteAcknowledged;
    QTest::newRow("identification") << Request{Request::Identify, 0, 0} << ReplyStatus::IdentityMatched;
    QTest::newRow("clock write") << Request{Request::Clock, 0, 0} << ReplyStatus::ClockAcknowledged;
    QTest::newRow("exception to a read of an unknown register")
        << Request{Request::Read, 3000, 1} << ReplyStatus::OtherFunction;
    QTest::newRow("exception to an unknown command")
        << Request{Request::Write, 0, 8} << ReplyStatus::OtherFunction;
}

void TestSimLink::repliesAtLineRateAreTakenPromptly()
{
    QFETCH(Request, request);
    QFETCH(ReplyStatus, status);
    // The first byte, the rest after its line time, and one more should the
    // system pass the last byte on a little late.
    constexpr int mostWakeUps = 3;
    m_link.reset();
    QCOMPARE(m_sim->stop(), 0);
    m_sim = std::make_unique<SimProcess>(QStringList{"--stations", "1", "--grid", "on", "--pace", "all"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    SerialPortResolver::setOverride(kPort, m_sim->linkPath());
    m_link = std::make_unique<CModbusLink>(QStringLiteral("QMV_USERDlg"));
    m_link->portNumber = kPort;
    m_link->stationAddress = 1;
    QCOMPARE(m_link->OpenPort(), 1);

    // Twice: the second exchange finds the line as the first left it.
    for (int round = 0; round < 2; ++round) {
        const Taken taken = take([&] {
            switch (request.kind) {
            case Request::Read:
                m_link->readStart = qint16(request.first);
                m_link->readCount = qint16(request.second);
                QVERIFY(m_link->SendReadRequest());
                break;
            case Request::Write:
                m_link->writeRegister = qint16(request.first);
                m_link->writeValue = qint16(request.second);
                QVERIFY(m_link->SendWriteRequest());
                break;
            case Request::Identify:
                QVERIFY(m_link->SendIdentifyRequest(quint16(request.first)));
                break;
            case Request::Clock:
                QVERIFY(m_link->SendClockWrite(QDateTime(QDate(2031, 3, 4), QTime(5, 6))));
                break;
            }
        });
        QCOMPARE(taken.status, status);
        QVERIFY2(taken.inFlight, "taken only after the request was given up");
        QVERIFY2(taken.ms < CModbusLink::kWaitingTimeMs / 2, qPrintable(QString::number(taken.ms)));
#ifdef Q_OS_LINUX
        // Without the hint, about one wake-up a byte.
        QVERIFY2(taken.wakeUps <= mostWakeUps, qPrintable(QString::number(taken.wakeUps)));
#endif
    }
    const QString answered = m_sim->logLines().last().section(QStringLiteral("answered="), 1);
    QCOMPARE(answered.startsWith(QLatin1String("exception")), status == ReplyStatus::OtherFunction);
}

QTEST_GUILESS_MAIN(TestSimLink)
#include "tst_sim_link.moc"
