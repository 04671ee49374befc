// The Modbus RTU link: CRC, request frames, reply evaluation, identification.
// The device is played by the test on the in-process wire.

#include "device_identity.h"
#include "in_process_wire.h"
#include "modbus_link.h"
#include "rtu_frames.h"

#include <QSignalSpy>
#include <QTest>

using TestFrames::bytes;
using TestFrames::withCrc;

namespace {

constexpr quint16 kPort = 7;

// An identification reply laid out by the protocol's object list, built here
// from the identity strings rather than taken from the link's records.
QByteArray identityReply(int station, int objectId, const char *revision = nullptr)
{
    QByteArray f = bytes({station, 43, 14, 1, 1, 0, 0, 1, objectId});
    f += char(17);
    f += DeviceIdentity::kVendorText;
    f += bytes({1, 7});
    f += DeviceIdentity::kProductCode;
    f += bytes({2, 3});
    f += revision ? revision : DeviceIdentity::kRevisionText[objectId];
    return withCrc(f);
}

enum class Request { Read, Write, Identify0, Identify1 };

} // namespace

Q_DECLARE_METATYPE(ReplyStatus)

class TestModbusLink : public QObject
{
    Q_OBJECT

private:
    InProcessWire *m_wire = nullptr;
    CModbusLink *m_link = nullptr;
    qint64 m_nowMs = 0; // the link's clock

    // A fresh request, as an owner sends it once everything before it is
    // answered or can no longer be.
    void send(Request request)
    {
        m_nowMs += 2 * CModbusLink::kWaitingTimeMs;
        switch (request) {
        case Request::Read:
            m_link->readStart = 0;
            m_link->readCount = 10;
            m_link->SendReadRequest();
            break;
        case Request::Write:
            m_link->writeRegister = 0;
            m_link->writeValue = 5;
            m_link->SendWriteRequest();
            break;
        case Request::Identify0: m_link->SendIdentifyRequest(0); break;
        case Request::Identify1: m_link->SendIdentifyRequest(1); break;
        }
    }

    // Delivers the reply in the given pieces and returns the status the link
    // makes of it once everything is in.
    ReplyStatus replyWith(const QList<QByteArray> &pieces)
    {
        for (const QByteArray &p : pieces)
            m_wire->deliverToHost(p);
        return m_link->ReadReply();
    }

private slots:
    void init()
    {
        m_wire = new InProcessWire(this);
        m_wire->install(kPort);
        m_link = new CModbusLink(QStringLiteral("QMV_USERDlg"), this);
        m_link->portNumber = kPort;
        m_link->stationAddress = 1;
        m_nowMs = 0;
        m_link->setClock([this] { return m_nowMs; });
        QCOMPARE(m_link->OpenPort(), 1);
    }

    void cleanup()
    {
        delete m_link;
        delete m_wire;
        InProcessWire::uninstallAll();
    }

    void crc_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<quint16>("crc");
        // Check value of the CRC-16/MODBUS catalogue entry.
        QTest::newRow("123456789") << QByteArray("123456789") << quint16(0x4B37);
        QTest::newRow("read 10 from 0") << bytes({1, 3, 0, 0, 0, 10}) << quint16(0xCDC5);
        QTest::newRow("exception") << bytes({1, 0x83, 2}) << quint16(0xF1C0);
        QTest::newRow("write 5 to 0") << bytes({1, 6, 0, 0, 0, 5}) << quint16(0xC949);
        QTest::newRow("empty") << QByteArray() << quint16(0xFFFF);
    }

    void crc()
    {
        QFETCH(QByteArray, message);
        QFETCH(quint16, crc);
        const auto *data = reinterpret_cast<const std::uint8_t *>(message.constData());
        QCOMPARE(Crc16(data, int(message.size())), crc);

        QByteArray framed = message + QByteArray(2, '\0');
        AppendCrc(int(message.size()), reinterpret_cast<std::uint8_t *>(framed.data()));
        QCOMPARE(framed, withCrc(message));
        QCOMPARE(Crc16(reinterpret_cast<const std::uint8_t *>(framed.constData()), int(framed.size())), quint16(0));
    }

    void requestFrames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("threshold");
        QTest::newRow("read 0..9 at 1") << 3 << 1 << 0 << 10 << QByteArray::fromHex("01030000000AC5CD") << 25;
        QTest::newRow("read 100..105 at 17") << 3 << 17 << 100 << 6 << withCrc(bytes({17, 3, 0, 100, 0, 6})) << 17;
        QTest::newRow("read 10008 at 247") << 3 << 247 << 10008 << 1 << withCrc(bytes({247, 3, 0x27, 0x18, 0, 1})) << 7;
        QTest::newRow("write 10 to 0") << 6 << 1 << 0 << 10 << withCrc(bytes({1, 6, 0, 0, 0, 10})) << 8;
        QTest::newRow("write 0xFFFF to 10033 at 255")
            << 6 << 255 << 10033 << -1 << withCrc(bytes({255, 6, 0x27, 0x31, 0xFF, 0xFF})) << 8;
        QTest::newRow("identify 0") << 43 << 1 << 0 << 0 << QByteArray::fromHex("012B0E01007077") << 43;
        QTest::newRow("identify 1") << 43 << 1 << 1 << 0 << QByteArray::fromHex("012B0E0101B1B7") << 43;
    }

    void requestFrames()
    {
        QFETCH(int, kind);
        QFETCH(int, station);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QByteArray, frame);
        QFETCH(int, threshold);
        m_link->stationAddress = qint16(station);
        if (kind == 3) {
            m_link->readStart = qint16(a);
            m_link->readCount = qint16(b);
            m_link->SendReadRequest();
        } else if (kind == 6) {
            m_link->writeRegister = qint16(a);
            m_link->writeValue = qint16(b);
            m_link->SendWriteRequest();
        } else {
            m_link->SendIdentifyRequest(quint16(a));
        }
        QCOMPARE(m_wire->sent().toHex(' '), frame.toHex(' '));

        // The reply is announced when exactly the expected number of bytes is in.
        QSignalSpy notified(m_link, &CModbusLink::replyNotified);
        m_wire->deliverToHost(QByteArray(threshold - 1, '\x55'));
        QCoreApplication::processEvents();
        QCOMPARE(notified.count(), 0);
        m_wire->deliverToHost(QByteArray(1, '\x55'));
        QTRY_COMPARE(notified.count(), 1);
    }

    void clockFrameCarriesLocalTime()
    {
        const QDateTime before = QDateTime::currentDateTime();
        m_link->SendClockWrite();
        const QDateTime after = QDateTime::currentDateTime();
        const QByteArray f = m_wire->sent();
        QCOMPARE(f.size(), 14);
        // Five registers announced, five bytes carried: what devices expect.
        QCOMPARE(f.left(7), bytes({1, 16, 0, 200, 0, 5, 5}));
        QCOMPARE(f, withCrc(f.left(12)));
        const auto matches = [&f](const QDateTime &t) {
            return f.mid(7, 5) == bytes({t.date().year() - 2000, t.date().month(), t.date().day(), t.time().hour(), t.time().minute()});
        };
        QVERIFY2(matches(before) || matches(after), f.toHex(' ').constData());

        m_wire->clearSent();
        m_nowMs += 2 * CModbusLink::kWaitingTimeMs;
        m_link->SendClockWrite(QDateTime(QDate(2031, 2, 28), QTime(23, 59, 58)));
        QCOMPARE(m_wire->sent().mid(7, 5), bytes({31, 2, 28, 23, 59}));

        // The device's standard 8-byte acknowledgement stays below the
        // threshold of 9: no notification, the owner picks it up itself.
        QSignalSpy notified(m_link, &CModbusLink::replyNotified);
        m_wire->deliverToHost(withCrc(bytes({1, 16, 0, 200, 0, 5})));
        QCoreApplication::processEvents();
        QCOMPARE(notified.count(), 0);
    }

    void replyStatus_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<ReplyStatus>("status");

        const QByteArray read = TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const QByteArray echo = TestFrames::writeEcho(1, 0, 5);
        const auto R = int(Request::Read), W = int(Request::Write);
        const auto I0 = int(Request::Identify0), I1 = int(Request::Identify1);
        using L = QList<QByteArray>;

        QTest::newRow("read valid") << R << L{read} << ReplyStatus::ReadValid;
        QTest::newRow("read in three pieces") << R << L{read.left(3), read.mid(3, 10), read.mid(13)} << ReplyStatus::ReadValid;
        QTest::newRow("read, bad CRC") << R << L{read.left(24) + char(read.at(24) ^ 1)} << ReplyStatus::Invalid;
        QTest::newRow("read glued to garbage") << R << L{read + bytes({0, 0xFF})} << ReplyStatus::Invalid;
        QTest::newRow("garbage before read") << R << L{bytes({0xFF}) + read} << ReplyStatus::Invalid;
        QTest::newRow("read, byte count 18") << R << L{withCrc(bytes({1, 3, 18}) + QByteArray(18, 0))} << ReplyStatus::WrongByteCount;
        // A read reply counts only when exactly as long as its byte count
        // says: no stale byte is ever taken for a register.
        QTest::newRow("read, byte count 18, 20 bytes carried")
            << R << L{withCrc(bytes({1, 3, 18}) + QByteArray(20, 0))} << ReplyStatus::Invalid;
        QTest::newRow("read, byte count 12, cut short") << R << L{withCrc(bytes({1, 3, 12}))} << ReplyStatus::NoReply;
        QTest::newRow("read from another station") << R << L{TestFrames::readReply(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}
                                                   << ReplyStatus::Invalid;
        QTest::newRow("read reply to identification") << I0 << L{TestFrames::readReply(1, {7})} << ReplyStatus::Invalid;
        QTest::newRow("exception to read") << R << L{QByteArray::fromHex("018302C0F1")} << ReplyStatus::OtherFunction;
        // A reply with another function is no answer.
        QTest::newRow("write reply to read") << R << L{echo} << ReplyStatus::Invalid;
        QTest::newRow("write echoed") << W << L{echo} << ReplyStatus::WriteAcknowledged;
        QTest::newRow("write echo, other register") << W << L{TestFrames::writeEcho(1, 7, 5)} << ReplyStatus::WriteAcknowledged;
        QTest::newRow("write echo, other value") << W << L{TestFrames::writeEcho(1, 0, 6)} << ReplyStatus::WriteEchoDiffers;
        QTest::newRow("exception to write") << W << L{TestFrames::exceptionReply(1, 6, 2)} << ReplyStatus::OtherFunction;
        QTest::newRow("clock ack to write") << W << L{withCrc(bytes({1, 16, 0, 200, 0, 5}))} << ReplyStatus::Invalid;
        QTest::newRow("read reply to write") << W << L{withCrc(bytes({1, 3, 2, 0, 0}))} << ReplyStatus::Invalid;
        QTest::newRow("over-long input") << R << L{read + read + read} << ReplyStatus::Invalid;
        QTest::newRow("identity 0") << I0 << L{identityReply(1, 0)} << ReplyStatus::IdentityMatched;
        QTest::newRow("identity 1") << I1 << L{identityReply(1, 1)} << ReplyStatus::IdentityMatched;
        QTest::newRow("identity in pieces") << I1 << L{identityReply(1, 1).left(20), identityReply(1, 1).mid(20)} << ReplyStatus::IdentityMatched;
        QTest::newRow("identity, other revision letters") << I0 << L{identityReply(1, 0, "qzz")} << ReplyStatus::IdentityMatched;
        QTest::newRow("identity, other first revision letter") << I0 << L{identityReply(1, 0, "xab")} << ReplyStatus::Invalid;
        QTest::newRow("identity 1 asked, 0 answered") << I1 << L{identityReply(1, 0)} << ReplyStatus::Invalid;
        QTest::newRow("identity 0 asked, 1 answered") << I0 << L{identityReply(1, 1)} << ReplyStatus::Invalid;
        QByteArray corrupted = identityReply(1, 0);
        corrupted[corrupted.size() - 1] = char(corrupted.at(corrupted.size() - 1) ^ 0x5A);
        // Identification replies are taken without a CRC check.
        QTest::newRow("identity, corrupted CRC") << I0 << L{corrupted} << ReplyStatus::IdentityMatched;
        QByteArray vendorTypo = identityReply(1, 0);
        vendorTypo[12] = 'x';
        QTest::newRow("identity, wrong vendor") << I0 << L{vendorTypo} << ReplyStatus::Invalid;
        // Unchecked by CRC, an identification reply is held to its length:
        // a byte more is no answer, however well the rest matches.
        QTest::newRow("identity, a stray byte after it") << I0 << L{identityReply(1, 0) + bytes({0})} << ReplyStatus::Invalid;
        QTest::newRow("identity, stray bytes in its last piece")
            << I1 << L{identityReply(1, 1).left(20), identityReply(1, 1).mid(20) + bytes({1, 3})} << ReplyStatus::Invalid;
        QTest::newRow("identity, corrupted CRC, a stray byte after it") << I0 << L{corrupted + bytes({0x55})} << ReplyStatus::Invalid;
    }

    void replyStatus()
    {
        QFETCH(int, request);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(ReplyStatus, status);
        // A running link has had receive events before: the event value
        // stays 2, so replies shorter than the threshold are evaluated too.
        send(Request::Read);
        QCOMPARE(replyWith({TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}), ReplyStatus::ReadValid);

        send(Request(request));
        QCOMPARE(replyWith(pieces), status);
    }

    void readReplyRegisters()
    {
        send(Request::Read);
        QCOMPARE(replyWith({TestFrames::readReply(1, {0x1234, 0, 0xFFFF, 3, 4, 5, 6, 7, 8, 0x8001})}), ReplyStatus::ReadValid);
        QCOMPARE(m_link->ReplyWordAtByte(3), 0x1234);
        QCOMPARE(m_link->ReplyWordAtByte(7), 0xFFFF);
        QCOMPARE(m_link->ReplyWordAtByte(3 + 2 * 9), 0x8001);
        QCOMPARE(m_link->ReplyWordAtByte(-1), 0);
        QCOMPARE(m_link->ReplyWordAtByte(63), 0);
        const ReplyView reply = m_link->reply();
        QCOMPARE(reply.registerCount(), 10);
        QCOMPARE(reply.registerAt(0), 0x1234);
        QCOMPARE(reply.registerAt(9), 0x8001);
        QCOMPARE(reply.registerAt(10), 0);

        // A shorter reply after it: nothing of the longer one shows through.
        m_link->readCount = 1;
        QVERIFY(m_link->SendReadRequest());
        QCOMPARE(replyWith({TestFrames::readReply(1, {0x4242})}), ReplyStatus::ReadValid);
        QCOMPARE(m_link->reply().registerCount(), 1);
        QCOMPARE(m_link->reply().registerAt(1), 0);
        QCOMPARE(m_link->ReplyWordAtByte(7), 0);
    }

    // A read reply's byte count is one byte: 125 registers at most, and at
    // least one. A read outside that sends nothing and leaves the line free.
    void readCountLimits_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sent");
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("125") << 125 << true;
        QTest::newRow("126") << 126 << false;
        QTest::newRow("127") << 127 << false;
        QTest::newRow("128") << 128 << false;
    }

    void readCountLimits()
    {
        QFETCH(int, count);
        QFETCH(bool, sent);
        const auto before = m_link->requestBuffer();
        m_link->readStart = 100;
        m_link->readCount = qint16(count);
        QCOMPARE(m_link->SendReadRequest(), sent);
        if (sent) {
            QCOMPARE(m_wire->sent().toHex(' '), withCrc(bytes({1, 3, 0, 100, 0, count})).toHex(' '));
            QVERIFY(m_link->RequestInFlight());
            // The longest answer one read may ask for is taken whole.
            QByteArray reply = bytes({1, 3, 2 * count});
            for (int k = 0; k < count; ++k)
                reply += bytes({k >> 8, k});
            QCOMPARE(replyWith({withCrc(reply)}), ReplyStatus::ReadValid);
            QCOMPARE(m_link->reply().registerAt(count - 1), count - 1);
            return;
        }
        QVERIFY(m_wire->sent().isEmpty());
        QVERIFY(!m_link->RequestInFlight());
        QVERIFY(m_link->requestBuffer() == before);
        // Nothing is awaited: the next request goes at once.
        m_link->readCount = 10;
        QVERIFY(m_link->SendReadRequest());
        QCOMPARE(m_wire->sent().size(), 8);
    }

    // One request on the line. A send waits for the answer or the waiting
    // time; the same request may go again once given up, another only when
    // a late answer can no longer come; an answer beyond the first to copies
    // of one request is dropped.
    void oneRequestOnTheLine()
    {
        const auto ask = [this](int start, int count) {
            m_link->readStart = qint16(start);
            m_link->readCount = qint16(count);
            return m_link->SendReadRequest();
        };
        const QByteArray first = TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const QByteArray second = TestFrames::readReply(1, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});

        QVERIFY(ask(0, 10));
        QVERIFY(m_link->RequestInFlight());
        QVERIFY(!ask(100, 6));
        QVERIFY(!ask(0, 10));
        m_nowMs += CModbusLink::kWaitingTimeMs;
        QVERIFY(!m_link->RequestInFlight());
        QVERIFY(m_link->LateAnswerPossible());
        QVERIFY(!ask(100, 6));
        m_wire->clearSent();
        QVERIFY(ask(0, 10));
        QCOMPARE(m_wire->sent().size(), 8);

        // The first copy's late answer answers the second copy; the second
        // copy's answer is dropped, and only then may another request go.
        QCOMPARE(replyWith({first}), ReplyStatus::ReadValid);
        QVERIFY(!ask(100, 6));
        QCOMPARE(replyWith({second}), ReplyStatus::NoReply);
        QCOMPARE(m_link->reply().registerAt(0), 1);
        QVERIFY(ask(100, 6));

        // A device that answers in time is asked again at once.
        QCOMPARE(replyWith({TestFrames::readReply(1, {1, 2, 3, 4, 5, 6})}), ReplyStatus::ReadValid);
        QVERIFY(ask(106, 6));

        // Given up for good: another request may go.
        m_nowMs += 2 * m_link->waitingTimeFor(1);
        QVERIFY(!m_link->LateAnswerPossible());
        QVERIFY(ask(0, 10));
    }

    // Station 0 is the broadcast address: nothing is sent to it.
    void broadcastAddressRefused()
    {
        m_link->stationAddress = 256; // its low byte
        m_link->writeRegister = 0;
        m_link->writeValue = 5;
        QVERIFY(!m_link->SendWriteRequest());
        QVERIFY(!m_link->SendReadRequest());
        QVERIFY(!m_link->SendIdentifyRequest(0));
        QVERIFY(m_wire->sent().isEmpty());
        QVERIFY(!m_link->RequestInFlight());
    }

    // An owner that keeps asking the same thing (the overview with a single
    // device) hears the device again after one answer was lost for good:
    // the first answer after each send is taken.
    void lostAnswerDoesNotSilenceTheRequest_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::newRow("asked again after a second") << CModbusLink::kWaitingTimeMs;
        QTest::newRow("asked again after two seconds") << 2 * CModbusLink::kWaitingTimeMs;
    }

    void lostAnswerDoesNotSilenceTheRequest()
    {
        QFETCH(qint64, period);
        m_link->readStart = 0;
        m_link->readCount = 10;
        QVERIFY(m_link->SendReadRequest()); // its answer is lost
        for (int i = 0; i < 4; ++i) {
            m_nowMs += period;
            QVERIFY(m_link->SendReadRequest());
            QCOMPARE(replyWith({TestFrames::readReply(1, {i, 2, 3, 4, 5, 6, 7, 8, 9, 10})}), ReplyStatus::ReadValid);
            QCOMPARE(m_link->reply().registerAt(0), i);
        }
    }

    // An answer that comes after its request was given up, before the next
    // send, is flushed and never taken for that send's answer.
    void lateAnswerFlushedBeforeTheNextSend()
    {
        send(Request::Read);
        m_nowMs += 2 * CModbusLink::kWaitingTimeMs;
        m_wire->deliverToHost(TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        m_link->readStart = 0;
        m_link->readCount = 10;
        QVERIFY(m_link->SendReadRequest());
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);
        QCOMPARE(replyWith({TestFrames::readReply(1, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5})}), ReplyStatus::ReadValid);
        QCOMPARE(m_link->reply().registerAt(0), 5);

        // Bytes nobody asked for are no reply.
        QCOMPARE(replyWith({TestFrames::readReply(1, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7})}), ReplyStatus::NoReply);
    }

    // What the link counts of its requests. Steps: "send" (a read of 0..9,
    // the same request each time), "other" (a read of 100..105), "wait N"
    // (the clock moves), "answer" (a read reply of 0..9), "crc" (that reply
    // with its CRC damaged), "foreign" (that reply from station 2),
    // "exception", "notify" (the receive notification is delivered),
    // "read" (ReadReply), "close", "open", "unplug", "reset".
    void statisticsFollowTheLine_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("lateReplies");

        using L = QStringList;
        const auto line = [](int replies, int timeouts, int crc, int exceptions, const char *median) {
            return QStringLiteral("Replies %1   Timeouts %2   CRC/framing %3   Exceptions %4   Median %5")
                .arg(replies).arg(timeouts).arg(crc).arg(exceptions).arg(QString::fromUtf8(median));
        };
        QTest::newRow("answered in time, timed to the notification")
            << L{"send", "wait 46", "answer", "notify", "wait 154", "read"} << line(1, 0, 0, 0, "46 ms") << qint64(0);
        QTest::newRow("complete in time, taken after the waiting time: no timeout")
            << L{"send", "wait 900", "answer", "notify", "wait 300", "read"} << line(1, 0, 0, 0, "900 ms") << qint64(0);
        QTest::newRow("no notification: timed when taken")
            << L{"send", "wait 46", "answer", "wait 154", "read"} << line(1, 0, 0, 0, "200 ms") << qint64(0);
        QTest::newRow("silent: each copy given up once, identical repeats included")
            << L{"send", "wait 1000", "read", "read", "send", "wait 1000", "read", "send", "wait 999", "read"}
            << line(0, 2, 0, 0, "–") << qint64(0);
        QTest::newRow("given up, then another request once no late answer can come")
            << L{"send", "wait 2000", "other", "wait 1000", "other"} << line(0, 2, 0, 0, "–") << qint64(0);
        QTest::newRow("answered after the waiting time: a timeout and a late reply")
            << L{"send", "wait 1100", "answer", "notify", "read", "read"} << line(1, 1, 0, 0, "1100 ms") << qint64(1);
        QTest::newRow("given up and taken late without a notification")
            << L{"send", "wait 1000", "read", "wait 100", "answer", "read"} << line(1, 1, 0, 0, "1100 ms") << qint64(1);
        // A device answers in the order it was asked: the first answer is
        // the first copy's, late; the repeat's is dropped.
        QTest::newRow("repeat after a give-up, two answers: one late reply")
            << L{"send", "wait 1000", "send", "wait 100", "answer", "notify", "read", "wait 50", "answer", "notify", "read"}
            << line(1, 1, 0, 0, "1100 ms") << qint64(1);
        // The station's damaged answer is its answer: nothing more is
        // awaited for that copy, so it neither times out nor takes another.
        QTest::newRow("bad CRC: the copy is over, no timeout")
            << L{"send", "wait 30", "crc", "notify", "read", "wait 970", "read"} << line(0, 0, 1, 0, "–") << qint64(0);
        QTest::newRow("bad CRC, then a good frame: answers nobody")
            << L{"send", "wait 30", "crc", "notify", "read", "wait 170", "answer", "notify", "wait 800", "read"}
            << line(0, 0, 1, 0, "–") << qint64(0);
        QTest::newRow("bad CRC, asked again: the repeat's answer is timed from its own send")
            << L{"send", "wait 30", "crc", "notify", "read", "wait 170", "send", "wait 40", "answer", "notify", "read"}
            << line(1, 0, 1, 0, "40 ms") << qint64(0);
        QTest::newRow("a frame from another station")
            << L{"send", "foreign", "read"} << line(0, 0, 1, 0, "–") << qint64(0);
        QTest::newRow("exception reply: no response time")
            << L{"send", "wait 20", "exception", "read"} << line(0, 0, 0, 1, "–") << qint64(0);
        QTest::newRow("bytes nobody asked for")
            << L{"send", "answer", "read", "answer", "notify", "read"} << line(1, 0, 0, 0, "0 ms") << qint64(0);
        QTest::newRow("port closed with a request on the line: dropped, no timeout")
            << L{"send", "close", "wait 5000", "open", "read", "send"} << line(0, 0, 0, 0, "–") << qint64(0);
        QTest::newRow("port lost with a request on the line: dropped, no timeout")
            << L{"send", "unplug", "wait 5000", "read"} << line(0, 0, 0, 0, "–") << qint64(0);
        QTest::newRow("reset: the request on the line is left out")
            << L{"send", "reset", "wait 50", "answer", "notify", "read", "wait 1000", "read"} << line(0, 0, 0, 0, "–")
            << qint64(0);
        QTest::newRow("reset after a give-up: its late answer is left out")
            << L{"send", "wait 1000", "read", "reset", "answer", "read", "send", "wait 40", "answer", "read"}
            << line(1, 0, 0, 0, "40 ms") << qint64(0);
    }

    void statisticsFollowTheLine()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, line);
        QFETCH(qint64, lateReplies);

        const QByteArray answer = TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        QByteArray damaged = answer;
        damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x40);
        for (const QString &step : steps) {
            const QString word = step.section(QLatin1Char(' '), 0, 0);
            if (word == QLatin1String("send") || word == QLatin1String("other")) {
                m_link->readStart = word == QLatin1String("send") ? 0 : 100;
                m_link->readCount = word == QLatin1String("send") ? 10 : 6;
                m_link->SendReadRequest();
            } else if (word == QLatin1String("wait")) {
                m_nowMs += step.section(QLatin1Char(' '), 1).toLongLong();
            } else if (word == QLatin1String("answer")) {
                m_wire->deliverToHost(answer);
            } else if (word == QLatin1String("crc")) {
                m_wire->deliverToHost(damaged);
            } else if (word == QLatin1String("foreign")) {
                m_wire->deliverToHost(TestFrames::readReply(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
            } else if (word == QLatin1String("exception")) {
                m_wire->deliverToHost(TestFrames::exceptionReply(1, 3, 2));
            } else if (word == QLatin1String("notify")) {
                QCoreApplication::processEvents();
            } else if (word == QLatin1String("read")) {
                m_link->ReadReply();
            } else if (word == QLatin1String("close")) {
                m_link->ClosePort();
            } else if (word == QLatin1String("open")) {
                QCOMPARE(m_link->OpenPort(), 1);
            } else if (word == QLatin1String("unplug")) {
                m_wire->unplug();
            } else if (word == QLatin1String("reset")) {
                m_link->resetStatistics(1);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        QCOMPARE(LinkStatusText(m_link->statistics(1).counts()), line);
        QCOMPARE(m_link->statistics(1).counts().lateReplies, lateReplies);
    }

    // Devices answer a request to station 255 with their own address; an
    // answer to any other station must come from it.
    void stationOfTheAnswer_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("answering");
        QTest::addColumn<ReplyStatus>("status");
        QTest::newRow("255 answered by station 7") << 255 << 7 << ReplyStatus::WriteAcknowledged;
        QTest::newRow("7 answered by station 7") << 7 << 7 << ReplyStatus::WriteAcknowledged;
        QTest::newRow("7 answered by station 8") << 7 << 8 << ReplyStatus::Invalid;
    }

    void stationOfTheAnswer()
    {
        QFETCH(int, asked);
        QFETCH(int, answering);
        QFETCH(ReplyStatus, status);
        m_link->stationAddress = qint16(asked);
        m_link->writeRegister = 10033;
        m_link->writeValue = 7;
        QVERIFY(m_link->SendWriteRequest());
        QCOMPARE(replyWith({TestFrames::writeEcho(answering, 10033, 7)}), status);
    }

    // A tick that finds no new bytes has no reply, even though the last event
    // was a receive and the buffer still holds a matching identity.
    void staleReplyIsNotEvaluatedAgain()
    {
        send(Request::Identify0);
        QCOMPARE(replyWith({identityReply(1, 0)}), ReplyStatus::IdentityMatched);
        send(Request::Identify0);
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);

        // A short identification reply waits for the rest; what is left
        // over from the earlier one never completes it.
        send(Request::Identify0);
        m_wire->deliverToHost(identityReply(1, 0).left(20));
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);

        // The same holds for reads: the old reply is not counted again.
        send(Request::Read);
        QCOMPARE(replyWith({TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}), ReplyStatus::ReadValid);
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);
    }

    void overLongInputStoresNothing()
    {
        send(Request::Read);
        QCOMPARE(replyWith({TestFrames::readReply(1, {0x1111, 2, 3, 4, 5, 6, 7, 8, 9, 10})}), ReplyStatus::ReadValid);
        send(Request::Read);
        QCOMPARE(replyWith({QByteArray(CModbusLink::kReplyBufferSize + 1, '\x77')}), ReplyStatus::Invalid);
        QCOMPARE(m_link->ReplyWordAtByte(3), 0x1111);
        QCOMPARE(m_link->ReplyWordAtByte(62), 0);
    }

    void partialReplyPickedUpEarly()
    {
        // An owner polling on its timer may take a reply before it is whole:
        // the part is no reply yet, and the reply counts once the rest is in.
        send(Request::Read);
        const QByteArray read = TestFrames::readReply(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        m_wire->deliverToHost(read.left(25));
        QCOMPARE(m_link->ReadReply(), ReplyStatus::ReadValid);
        send(Request::Read);
        m_wire->deliverToHost(read.left(10));
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);
        m_wire->deliverToHost(read.mid(10));
        QCOMPARE(m_link->ReadReply(), ReplyStatus::ReadValid);
    }

    void noEventNoReply()
    {
        send(Request::Read);
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);
        // Fewer bytes than the threshold raise no receive event.
        m_wire->deliverToHost(bytes({1, 3}));
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);
    }

    void openTwiceClosesThePort()
    {
        QVERIFY(m_link->IsPortOpen());
        QCOMPARE(m_link->OpenPort(), 0);
        QVERIFY(!m_link->IsPortOpen());
        QVERIFY(!m_wire->hostIsOpen());
        QCOMPARE(m_link->OpenPort(), 1);
        QCOMPARE(m_wire->hostSettings().baudRate, 9600);
        QCOMPARE(m_wire->hostSettings().parity, 'n');
    }

    void closedPortIsHarmless()
    {
        m_link->ClosePort();
        QVERIFY(!m_link->IsPortOpen());
        send(Request::Read);
        send(Request::Write);
        m_link->SendClockWrite();
        QVERIFY(m_wire->sent().isEmpty());
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);
        // The request buffer is built all the same; the owner may read it.
        QCOMPARE(m_link->requestBuffer()[1], std::uint8_t(16));
        QCOMPARE(m_link->OpenPort(), 1);
    }

    void busyOrMissingPortLeavesItClosed()
    {
        m_link->ClosePort();
        m_wire->setBusy(true);
        QCOMPARE(m_link->OpenPort(), 0);
        QVERIFY(!m_link->IsPortOpen());
        QVERIFY(!m_link->lastError().isEmpty());
        m_wire->setBusy(false);
        QCOMPARE(m_link->OpenPort(), 1);

        CModbusLink other(QStringLiteral("Diagnostic"));
        other.portNumber = kPort;
        QCOMPARE(other.OpenPort(), 0);
        QVERIFY(!other.IsPortOpen());
    }

    // An unplugged adapter closes the port; the sends that follow try it
    // again once a second, and the first that finds it back sends.
    void unpluggedAdapterClosesThePort()
    {
        QSignalSpy lost(m_link, &CModbusLink::portLost);
        QSignalSpy restored(m_link, &CModbusLink::portRestored);
        m_wire->unplug();
        QCOMPARE(lost.count(), 1);
        QVERIFY(!m_link->IsPortOpen());
        QVERIFY(m_link->PortLost());
        QCOMPARE(m_link->ReadReply(), ReplyStatus::NoReply);

        m_wire->setBusy(true); // still gone
        m_link->readStart = 0;
        m_link->readCount = 10;
        m_nowMs += CModbusLink::kReopenIntervalMs;
        QVERIFY(!m_link->SendReadRequest());
        QVERIFY(!m_link->SendReadRequest()); // within the second: not tried again
        QCOMPARE(restored.count(), 0);

        m_wire->setBusy(false);
        m_wire->clearSent();
        m_nowMs += CModbusLink::kReopenIntervalMs;
        QVERIFY(m_link->SendReadRequest());
        QCOMPARE(restored.count(), 1);
        QVERIFY(!m_link->PortLost());
        QCOMPARE(m_wire->sent().size(), 8);

        // A port closed on purpose stays closed.
        m_link->ClosePort();
        m_nowMs += CModbusLink::kReopenIntervalMs;
        QVERIFY(!m_link->SendReadRequest());
        QVERIFY(!m_link->IsPortOpen());
    }
};

QTEST_GUILESS_MAIN(TestModbusLink)
#include "tst_modbus_link.moc"
