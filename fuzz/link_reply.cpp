// Fuzz target: the link's reply reading. The input is a list of steps
// (link_steps.h): requests of every kind, device bytes in pieces of any size
// through the in-process wire, the link's clock moving on, the port closed
// and opened, and well-formed answers to fresh requests, whole, in pieces or
// with one byte changed.
//
// Properties, after every ReadReply:
// - no reply is taken with a bad CRC, from another station than the one
//   asked (255 takes any), for another function, or at another length;
//   identification replies are the exception by design: they are taken by
//   their content, never by their CRC;
// - what is taken is a run of bytes that came after the request on the line,
//   never an earlier reply's;
// - a read reply counts as valid only with the byte count asked for, and its
//   registers are the bytes it carried.
// And around them: every request goes out with the bytes and CRC it should
// have, a refused send puts nothing on the line, a send goes once twice the
// waiting time has passed, a well-formed answer is taken on its last byte and
// not before, and an answer with one byte changed is not taken (unless the
// byte is one identification does not compare).

#include "device_identity.h"
#include "fuzz_check.h"
#include "in_process_wire.h"
#include "link_steps.h"
#include "modbus_link.h"
#include "rtu_frames.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

using namespace LinkSteps;
using TestFrames::bytes;
using TestFrames::withCrc;

namespace {

constexpr quint16 kPort = 3;
constexpr std::uint8_t kAnyStation = 255;

bool crcHolds(const QByteArray &frame)
{
    return frame.size() >= 3 && withCrc(frame.left(frame.size() - 2)) == frame;
}

QDateTime clockTime(int pick)
{
    static const QDateTime times[4] = {
        QDateTime(QDate(2031, 2, 28), QTime(23, 59)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2024, 6, 15), QTime(12, 30)),
        QDateTime(QDate(2099, 12, 31), QTime(7, 5)),
    };
    return times[pick & 3];
}

QByteArray clockFrame(int station, const QDateTime &t)
{
    return withCrc(bytes({station, 16, 0, 200, 0, 5, 5, t.date().year() - 2000, t.date().month(), t.date().day(),
                          t.time().hour(), t.time().minute()}));
}

QByteArray hex(const QByteArray &b) { return b.toHex(' '); }

// QMV_FUZZ_TRACE=1 prints what goes on the line and what the link makes of
// it, for reading one input.
void trace(const char *what, const QByteArray &detail)
{
    static const bool on = qEnvironmentVariableIntValue("QMV_FUZZ_TRACE") != 0;
    if (on)
        std::fprintf(stderr, "%-10s %s\n", what, detail.constData());
}

class Line
{
public:
    Line()
    {
        m_wire.install(kPort);
        m_link.portNumber = kPort;
        m_link.setClock([this] { return m_now; });
        FUZZ_CHECK(m_link.OpenPort() == 1, "the in-process port opens");
    }

    ~Line() { InProcessWire::uninstallAll(); }

    void run(StepReader &in)
    {
        while (!in.atEnd()) {
            const std::uint8_t op = in.byte();
            switch (op & 7) {
            case SendRead: {
                const int station = in.byte();
                const int start = in.word();
                const int count = 1 + in.byte() % 125;
                m_link.stationAddress = static_cast<qint16>(station);
                m_link.readStart = static_cast<qint16>(start);
                m_link.readCount = static_cast<qint16>(count);
                sent(m_link.SendReadRequest(), withCrc(bytes({station, 3, start >> 8, start, count >> 8, count})));
                break;
            }
            case SendWrite: {
                const int station = in.byte();
                const int reg = in.word();
                const int value = in.word();
                m_link.stationAddress = static_cast<qint16>(station);
                m_link.writeRegister = static_cast<qint16>(reg);
                m_link.writeValue = static_cast<qint16>(value);
                sent(m_link.SendWriteRequest(), withCrc(bytes({station, 6, reg >> 8, reg, value >> 8, value})));
                break;
            }
            case SendClock: {
                const int station = in.byte();
                const QDateTime t = clockTime(in.byte());
                m_link.stationAddress = static_cast<qint16>(station);
                sent(m_link.SendClockWrite(t), clockFrame(station, t));
                break;
            }
            case SendIdentify: {
                const int station = in.byte();
                const int objectId = in.byte();
                m_link.stationAddress = static_cast<qint16>(station);
                sent(m_link.SendIdentifyRequest(static_cast<quint16>(objectId)),
                     withCrc(bytes({station, 43, 14, 1, objectId})));
                break;
            }
            case Deliver: deliver(in.take(in.byte())); break;
            case Answer: answer(in); continue;
            case Wait: m_now += 8 * in.byte(); break;
            case TogglePort:
                if (m_link.IsPortOpen())
                    m_link.ClosePort();
                else
                    FUZZ_CHECK(m_link.OpenPort() == 1, "a closed in-process port opens again");
                break;
            }
            if (op & kThenRead)
                readReply();
        }
    }

private:
    // After a send: what went on the line, and that the link keeps its one
    // request on the line without ever stalling.
    bool sent(bool went, const QByteArray &expected)
    {
        const QByteArray out = m_wire.sent();
        m_wire.clearSent();
        trace(went ? "sent" : "refused", hex(expected) + " at " + QByteArray::number(m_now) + " ms");
        // Station 0 is the broadcast address: nothing ever goes to it.
        const bool broadcast = !expected.isEmpty() && expected.at(0) == 0;
        if (broadcast)
            FUZZ_CHECK(!went, "nothing is sent to station 0");
        else if (m_link.IsPortOpen() && (m_lastSentAt < 0 || m_now - m_lastSentAt >= 2 * StationWaitingTimes::kMaxWaitingTimeMs))
            FUZZ_CHECK(went, "a send goes once nothing can be answered any more");
        if (!went) {
            FUZZ_CHECK_BYTES(out.isEmpty(), "a refused send puts nothing on the line", hex(out));
            return false;
        }
        FUZZ_CHECK_BYTES(out == expected, "a request goes out as built, with its CRC",
                         hex(out) + " instead of " + hex(expected));
        FUZZ_CHECK(crcHolds(out), "a request goes out with its CRC");
        m_lastRequest = out;
        m_sinceRequest.clear();
        m_lastSentAt = m_now;
        return true;
    }

    void deliver(const QByteArray &b)
    {
        if (m_link.IsPortOpen())
            m_sinceRequest += b;
        trace(m_link.IsPortOpen() ? "delivered" : "dropped", hex(b));
        m_wire.deliverToHost(b);
    }

    ReplyStatus readReply()
    {
        const ReplyStatus status = m_link.ReadReply();
        trace("ReadReply", QByteArray::number(qint16(status)));
        checkTaken(status);
        return status;
    }

    // What the link took, against the last request that went on the line.
    void checkTaken(ReplyStatus status)
    {
        using enum ReplyStatus;
        switch (status) {
        case NoReply:
        case Invalid: return;
        case WriteEchoDiffers:
        case ReadValid:
        case WriteAcknowledged:
        case WrongByteCount:
        case ClockAcknowledged:
        case IdentityMatched:
        case OtherFunction: break;
        default: Fuzz::fail("ReadReply answers one of its statuses", QByteArray::number(qint16(status)));
        }
        FUZZ_CHECK(!m_lastRequest.isEmpty(), "an answer is taken only after a request went out");
        const auto &buffer = m_link.replyBuffer();
        const QByteArray reply(reinterpret_cast<const char *>(buffer.data()), static_cast<qsizetype>(buffer.size()));
        const auto at = [&reply](int i) { return static_cast<std::uint8_t>(reply.at(i)); };
        const auto asked = [this](int i) { return static_cast<std::uint8_t>(m_lastRequest.at(i)); };
        const QByteArray context = "request " + hex(m_lastRequest) + ", reply buffer " + hex(reply) + ", status "
            + QByteArray::number(qint16(status));

        FUZZ_CHECK_BYTES(asked(0) == kAnyStation || at(0) == asked(0), "no reply is taken from the wrong station",
                         context);
        int length = 0;
        switch (status) {
        case IdentityMatched:
            FUZZ_CHECK_BYTES(asked(1) == 43 && at(1) == 43, "identification is taken only for identification",
                             context);
            FUZZ_CHECK_BYTES(asked(4) <= 1
                                 && reply.mid(2, DeviceIdentity::kComparedBytes)
                                     == identityRecord(asked(4)).left(DeviceIdentity::kComparedBytes),
                             "an identification reply is taken by its content", context);
            length = DeviceIdentity::kReplySize;
            break;
        case OtherFunction:
            FUZZ_CHECK_BYTES(at(1) == (asked(1) | 0x80), "an exception is taken for its own function", context);
            length = 5;
            break;
        case ReadValid:
        case WrongByteCount: {
            FUZZ_CHECK_BYTES(asked(1) == 3 && at(1) == 3, "a read reply is taken only for a read", context);
            length = 5 + at(2);
            FUZZ_CHECK_BYTES(length <= CModbusLink::kReplyBufferSize, "a taken reply fits the reply buffer", context);
            const int count = (asked(4) << 8) | asked(5);
            FUZZ_CHECK_BYTES((at(2) == 2 * count) == (status == ReadValid),
                             "a read reply is valid exactly when it carries the registers asked for", context);
            break;
        }
        case WriteAcknowledged:
        case WriteEchoDiffers:
            FUZZ_CHECK_BYTES(asked(1) == 6 && at(1) == 6, "a write echo is taken only for a write", context);
            FUZZ_CHECK_BYTES((reply.mid(4, 2) == m_lastRequest.mid(4, 2)) == (status == WriteAcknowledged),
                             "a write is acknowledged exactly when its value is echoed", context);
            length = 8;
            break;
        case ClockAcknowledged:
            FUZZ_CHECK_BYTES(asked(1) == 16 && at(1) == 16, "a clock acknowledgement is taken only for a clock write",
                             context);
            length = 8;
            break;
        case NoReply:
        case Invalid:
            // Left above: nothing was taken.
            return;
        }
        const QByteArray frame = reply.left(length);
        if (status != IdentityMatched)
            FUZZ_CHECK_BYTES(crcHolds(frame), "no reply is taken with a bad CRC", context);
        FUZZ_CHECK_BYTES(m_sinceRequest.contains(frame), "a reply taken is made of bytes that came after its request",
                         context + ", since the request " + hex(m_sinceRequest));

        if (status == ReadValid) {
            const ReplyView view = m_link.reply();
            const int registers = at(2) / 2;
            FUZZ_CHECK_BYTES(view.registerCount() == registers, "a valid read reply counts its registers", context);
            for (int k = 0; k <= registers; ++k) {
                const int expected = k < registers ? (at(3 + 2 * k) << 8) | at(4 + 2 * k) : 0;
                FUZZ_CHECK_BYTES(view.registerAt(k) == expected, "registers are the bytes the reply carried", context);
                FUZZ_CHECK_BYTES(k == registers || m_link.ReplyWordAtByte(static_cast<qint16>(3 + 2 * k)) == expected,
                                 "registers are the bytes the reply carried", context);
            }
        }
    }

    // A fresh request and its well-formed answer: taken on its last byte and
    // not before; with one bit changed, not taken.
    void answer(StepReader &in)
    {
        if (!m_link.IsPortOpen())
            FUZZ_CHECK(m_link.OpenPort() == 1, "a closed in-process port opens again");
        m_now += 2 * StationWaitingTimes::kMaxWaitingTimeMs;
        const int kind = in.byte() % kAnswerKinds;
        const int station = in.byte();
        const int answering = station == kAnyStation ? in.byte() : station;
        m_link.stationAddress = static_cast<qint16>(station);

        QByteArray reply;
        ReplyStatus expected = ReplyStatus::NoReply;
        int registers = 0;
        bool went = false;
        switch (kind) {
        case AnswerRead: {
            const int start = in.word();
            registers = 1 + in.byte() % 29;
            m_link.readStart = static_cast<qint16>(start);
            m_link.readCount = static_cast<qint16>(registers);
            went = sent(m_link.SendReadRequest(), withCrc(bytes({station, 3, start >> 8, start, 0, registers})));
            QByteArray values = in.take(2 * registers);
            values += QByteArray(2 * registers - values.size(), '\0');
            reply = withCrc(bytes({answering, 3, 2 * registers}) + values);
            expected = ReplyStatus::ReadValid;
            break;
        }
        case AnswerWrite:
        case AnswerWriteOther: {
            const int reg = in.word();
            const int value = in.word();
            m_link.writeRegister = static_cast<qint16>(reg);
            m_link.writeValue = static_cast<qint16>(value);
            went = sent(m_link.SendWriteRequest(), withCrc(bytes({station, 6, reg >> 8, reg, value >> 8, value})));
            const int echoed = kind == AnswerWrite ? value : value ^ 0x0100;
            reply = TestFrames::writeEcho(answering, reg, echoed);
            expected = kind == AnswerWrite ? ReplyStatus::WriteAcknowledged : ReplyStatus::WriteEchoDiffers;
            break;
        }
        case AnswerClock: {
            const QDateTime t = clockTime(0);
            went = sent(m_link.SendClockWrite(t), clockFrame(station, t));
            reply = withCrc(bytes({answering, 16, 0, 200, 0, 5}));
            expected = ReplyStatus::ClockAcknowledged;
            break;
        }
        case AnswerIdentify: {
            const int objectId = in.byte() & 1;
            went = sent(m_link.SendIdentifyRequest(static_cast<quint16>(objectId)),
                        withCrc(bytes({station, 43, 14, 1, objectId})));
            reply = withCrc(bytes({answering, 43}) + identityRecord(objectId));
            expected = ReplyStatus::IdentityMatched;
            break;
        }
        case AnswerException: {
            const int code = in.byte();
            m_link.readStart = 0;
            m_link.readCount = 1;
            went = sent(m_link.SendReadRequest(), withCrc(bytes({station, 3, 0, 0, 0, 1})));
            reply = TestFrames::exceptionReply(answering, 3, code);
            expected = ReplyStatus::OtherFunction;
            break;
        }
        }
        if (station == 0)
            return; // the broadcast address: refused, nothing to answer (checked in sent())
        FUZZ_CHECK(went, "a send goes once nothing can be answered any more");
        const QByteArray context = "request " + hex(m_lastRequest) + ", answer " + hex(reply);

        const int change = in.byte();
        if (change != 0) {
            const int at = (change - 1) % static_cast<int>(reply.size());
            const int mask = in.byte();
            reply[at] = static_cast<char>(reply.at(at) ^ (mask != 0 ? mask : 1));
            deliver(reply);
            const ReplyStatus status = readReply();
            // Identification compares neither its last two revision letters
            // nor its CRC, and a request to 255 takes any station.
            const bool stillTaken = kind == AnswerIdentify
                && (at >= 2 + DeviceIdentity::kComparedBytes || (at == 0 && station == kAnyStation));
            const QByteArray changed = context + ", byte " + QByteArray::number(at) + " changed, status "
                + QByteArray::number(qint16(status));
            if (stillTaken)
                FUZZ_CHECK_BYTES(status == expected, "identification is taken by the bytes it compares", changed);
            else
                FUZZ_CHECK_BYTES(status == ReplyStatus::NoReply || status == ReplyStatus::Invalid,
                                 "an answer with one byte changed is not taken", changed);
            return;
        }

        std::set<int> cuts;
        const int cutCount = in.byte() % 4;
        for (int i = 0; i < cutCount; ++i)
            cuts.insert(1 + in.byte() % static_cast<int>(reply.size() - 1));
        cuts.insert(static_cast<int>(reply.size()));
        int from = 0;
        for (const int to : cuts) {
            deliver(reply.mid(from, to - from));
            const ReplyStatus status = readReply();
            if (to < reply.size())
                FUZZ_CHECK_BYTES(status == ReplyStatus::NoReply, "an answer is not taken before its last byte",
                                 context + ", in at " + QByteArray::number(to));
            else
                FUZZ_CHECK_BYTES(status == expected, "a well-formed answer to a fresh request is taken",
                                 context + ", status " + QByteArray::number(qint16(status)));
            from = to;
        }
        if (expected == ReplyStatus::ReadValid) {
            for (int k = 0; k < registers; ++k) {
                const int value = (static_cast<std::uint8_t>(reply.at(3 + 2 * k)) << 8)
                    | static_cast<std::uint8_t>(reply.at(4 + 2 * k));
                FUZZ_CHECK_BYTES(m_link.reply().registerAt(k) == value, "the registers read are the ones answered",
                                 context);
            }
        }
    }

    // The wire outlives the link, which closes its port on the way out.
    InProcessWire m_wire;
    CModbusLink m_link{QStringLiteral("QMV_USERDlg")};
    qint64 m_now = 0;
    qint64 m_lastSentAt = -1;
    QByteArray m_lastRequest;
    QByteArray m_sinceRequest;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The serial control raises its receive event through the event queue.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        Line line;
        StepReader in(data, size);
        line.run(in);
    }
    // Receive events queued for controls that are gone.
    QCoreApplication::sendPostedEvents();
    return 0;
}
