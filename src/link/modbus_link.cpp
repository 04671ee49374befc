#include "modbus_link.h"

#include "device_identity.h"
#include "gateway_address.h"
#include "register_map.h"
#include "serial_port_resolver.h"
#include "texts.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTime>

#include <cstring>
#include <memory>
#include <utility>

namespace {

// The serial-line Modbus CRC tables: for each index, the two bytes that the
// reflected polynomial 0xA001 contributes after eight shifts.
struct CrcTables
{
    std::uint8_t high[256];
    std::uint8_t low[256];
};

constexpr CrcTables makeCrcTables()
{
    CrcTables t{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
        t.low[i] = static_cast<std::uint8_t>(crc & 0xFF);
        t.high[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kCrcTables = makeCrcTables();

enum Function : std::uint8_t {
    ReadHoldingRegisters = 3,
    WriteSingleRegister = 6,
    WriteMultipleRegisters = 16,
    DeviceIdentification = 43,
};

constexpr std::uint8_t kMeiReadDeviceId = 14;
constexpr std::uint8_t kReadDeviceIdBasic = 1;
constexpr qint16 kClockRegister = Register::Clock;
// Requests to this station are answered by whichever device hears them,
// with its own address.
constexpr std::uint8_t kAnyStation = 255;
constexpr std::uint8_t kBroadcastStation = 0;
// Station, function | 0x80, code and CRC: the shortest answer to anything.
constexpr int kExceptionLength = 5;

// Reply bytes 2.. against the identity record of the object id.
bool matchesIdentity(const std::uint8_t *reply, quint16 objectId)
{
    if (objectId > 1)
        return false;
    const DeviceIdentity::Record &expected = DeviceIdentity::ExpectedRecord(objectId);
    return std::memcmp(reply + 2, expected.data(), DeviceIdentity::kComparedBytes) == 0;
}

// A late answer to a request to `given` cannot be taken for a request to
// `next`: every reply carries its station, and neither is answered by
// whoever hears it.
bool answersToldApart(std::uint8_t given, std::uint8_t next)
{
    return given != next && given != kAnyStation && next != kAnyStation;
}

std::uint8_t highByte(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
std::uint8_t lowByte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

} // namespace

quint16 Crc16(const std::uint8_t *bytes, int count)
{
    std::uint8_t crcLow = 0xFF;
    std::uint8_t crcHigh = 0xFF;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t index = crcLow ^ bytes[i];
        crcLow = crcHigh ^ kCrcTables.low[index];
        crcHigh = kCrcTables.high[index];
    }
    return static_cast<quint16>((crcHigh << 8) | crcLow);
}

void AppendCrc(int count, std::uint8_t *buffer)
{
    const quint16 crc = Crc16(buffer, count);
    buffer[count] = lowByte(crc);
    buffer[count + 1] = highByte(crc);
}

CModbusLink::CModbusLink(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_now = [clock] { return clock->elapsed(); };
    // The moment the answer was complete, for its response time, should the
    // owner take it later. Connected before any owner, so it runs first. A
    // notification whose bytes were taken meanwhile is stale.
    connect(this, &CModbusLink::replyNotified, this, [this] {
        if (m_comm && m_comm->RThreshold() > 0 && m_comm->InBufferCount() >= m_comm->RThreshold()) {
            currentStatistics().replyComplete();
            if (!m_replyCompleteAtMs)
                m_replyCompleteAtMs = m_now();
        }
    });
}

void CModbusLink::setClock(std::function<qint64()> nowMs)
{
    m_now = std::move(nowMs);
    for (auto &[station, statistics] : m_statistics)
        statistics.setClock(m_now);
}

LinkStatistics &CModbusLink::currentStatistics()
{
    return const_cast<LinkStatistics &>(statistics(m_request[0]));
}

const LinkStatistics &CModbusLink::statistics(qint16 station) const
{
    const auto [it, added] = m_statistics.try_emplace(lowByte(station));
    if (added)
        it->second.setClock(m_now);
    return it->second;
}

void CModbusLink::resetStatistics(qint16 station)
{
    const_cast<LinkStatistics &>(statistics(station)).reset();
}

CModbusLink::~CModbusLink() = default;

int CModbusLink::OpenPort()
{
    if (!m_comm) {
        // The control is created once and lives with the link; destroying the
        // link releases the port.
        m_comm = new CMSComm(this);
        m_comm->setObjectName(m_name);
        m_comm->setProperty("controlId", kSerialControlId);
        connect(m_comm, &CMSComm::OnComm, this, &CModbusLink::replyNotified);
        connect(m_comm, &CMSComm::InputArrived, this, &CModbusLink::bytesArrived);
        connect(m_comm, &CMSComm::PortLost, this, [this](const QString &reason) {
            m_lastError = reason;
            m_lastReopenMs = m_now();
            m_copiesSent = m_answersTaken = 0;
            m_incoming.clear();
            // A gateway that still refuses fails every attempt again: the
            // loss is told once, until the line is back.
            if (!std::exchange(m_portLost, true))
                emit portLost(reason);
        });
        connect(m_comm, &CMSComm::OnEstablished, this, &CModbusLink::restoreIfEstablished);
    }
    m_comm->SetCommPort(static_cast<qint16>(portNumber));
    if (m_comm->PortOpen()) {
        ClosePort();
        m_openFailure = OpenFailure::Unavailable;
        return 0;
    }
    m_comm->SetInBufferSize(1024);
    m_comm->SetOutBufferSize(1024);
    m_comm->SetInputLen(0);
    m_comm->SetInputMode(CMSComm::InputModeBinary);
    m_comm->SetRThreshold(7);
    m_comm->SetSettings(QStringLiteral("9600,n,8,1"));
    if (!m_comm->SetPortOpen(true)) {
        m_lastError = m_comm->lastError();
        m_openFailure = m_comm->lastOpenFailure();
        return 0;
    }
    m_lastError.clear();
    m_openFailure = OpenFailure::None;
    restoreIfEstablished();
    return 1;
}

void CModbusLink::ClosePort()
{
    // Closed on purpose: nothing to bring back.
    m_portLost = false;
    // Nothing is awaited on a closed port; the next open starts clean.
    m_copiesSent = m_answersTaken = 0;
    m_incoming.clear();
    if (!m_comm)
        return;
    m_comm->SetRThreshold(0);
    m_comm->SetRTSEnable(false);
    m_comm->SetPortOpen(false);
}

bool CModbusLink::IsPortOpen() const
{
    return m_comm && m_comm->PortOpen();
}

QString CModbusLink::lastError() const
{
    return m_lastError;
}

QString PortNotOpenedMessage(const CModbusLink &link)
{
    const TextSet &t = Texts();
    if (link.openFailure() == OpenFailure::NoPermission)
        return t.portBusy + QLatin1Char('\n') + t.portNoPermission;
    // Nothing there is no program holding it: the operator looks for the
    // adapter or another port, not for a program to close.
    if (link.openFailure() == OpenFailure::Missing)
        return t.portBusy + QLatin1Char('\n')
            + t.portMissing.arg(QDir::toNativeSeparators(SerialPortResolver::resolve(link.portNumber).systemPath));
    // A gateway's port fails to open only when its address cannot be read:
    // the open's own words say how to write it.
    if (link.openFailure() == OpenFailure::Unavailable
        && GatewayAddress::isGatewayPath(SerialPortResolver::resolve(link.portNumber).systemPath))
        return t.portBusy + QLatin1Char('\n') + link.lastError();
    return t.portBusy;
}

bool CModbusLink::RequestInFlight() const
{
    return m_copiesSent > m_answersTaken && m_now() - m_lastSentAtMs < m_sentWaitingMs;
}

bool CModbusLink::LateAnswerPossible() const
{
    return m_copiesSent > m_answersTaken && m_now() - m_lastSentAtMs < 2 * lateLimitMs();
}

std::optional<qint64> CModbusLink::msUntilLineChanges() const
{
    if (m_copiesSent <= m_answersTaken)
        return std::nullopt;
    const qint64 since = m_now() - m_lastSentAtMs;
    if (since < m_sentWaitingMs)
        return m_sentWaitingMs - since;
    if (since < 2 * lateLimitMs())
        return 2 * lateLimitMs() - since;
    return std::nullopt;
}

qint64 CModbusLink::lateLimitMs() const
{
    // An answer that came late has raised the station's waiting time: the
    // copies sent before it may be answered as late.
    return std::max(m_sentWaitingMs, m_waitingTimes.forStation(m_request[0]));
}

qint64 CModbusLink::waitingTimeFor(qint16 station) const
{
    return m_waitingTimes.forStation(lowByte(station));
}

void CModbusLink::copyAnswered()
{
    ++m_answersTaken;
    const qint64 completeAtMs = m_replyCompleteAtMs.value_or(m_now());
    m_replyCompleteAtMs.reset();
    // Copies carry no number, so an answer may be to any copy still
    // awaited: it took at least the time since the last one went out. That
    // is the time that tells the station's waiting time. Taken from the
    // oldest copy instead, one answer lost for good would make every later
    // prompt answer look a period late, and the waiting time would climb.
    // A slow device shows itself all the same: once its owner has stopped
    // sending copies, the answers to the earlier ones come later and later
    // after the last.
    // Requests to 255 are answered by whoever hears them; they tell nothing
    // of one station.
    if (m_request[0] != kAnyStation)
        m_waitingTimes.observe(m_request[0], completeAtMs - m_lastSentAtMs);
}

bool CModbusLink::IsPortEstablished() const
{
    return m_comm && m_comm->PortEstablished();
}

void CModbusLink::reopenLostPort()
{
    // A gateway's connection under way is left to be made or to fail:
    // opening again would close it.
    if (!m_portLost || IsPortOpen() || m_now() - m_lastReopenMs < kReopenIntervalMs)
        return;
    m_lastReopenMs = m_now();
    OpenPort();
}

void CModbusLink::restoreIfEstablished()
{
    // Back only once requests reach the line again: a gateway that accepts
    // the attempt and then refuses is still lost.
    if (m_portLost && IsPortEstablished()) {
        m_portLost = false;
        emit portRestored();
    }
}

bool CModbusLink::send(std::array<std::uint8_t, kRequestBufferSize> frame, int frameLength, qint16 receiveThreshold)
{
    currentStatistics().checkGiveUp(m_copiesSent > m_answersTaken);
    AppendCrc(frameLength - 2, frame.data());
    // An adapter unplugged and plugged in again comes back by itself.
    reopenLostPort();
    if (!IsPortEstablished()) {
        // Nothing is awaited on a closed port, nor on a gateway still being
        // connected; the frame is kept for a reader all the same.
        m_request = frame;
        m_requestLength = frameLength;
        return false;
    }
    // Station 0 is the broadcast address: every device on the bus would
    // carry out the request, and none answers, so it would go out again and
    // again. No owner may send to it.
    if (RequestInFlight() || frame[0] == kBroadcastStation)
        return false;
    const bool sameRequest = frameLength == m_requestLength
        && std::equal(frame.begin(), frame.begin() + frameLength, m_request.begin());
    if (sameRequest && m_copiesSent > m_answersTaken) {
        ++m_copiesSent;
    } else {
        if (LateAnswerPossible() && !answersToldApart(m_request[0], frame[0]))
            return false;
        // Copies of the request before, given up long since, are no longer
        // followed.
        currentStatistics().checkGiveUp(false);
        m_request = frame;
        m_requestLength = frameLength;
        m_copiesSent = 1;
        m_answersTaken = 0;
    }
    // Whatever came for a request given up, or came unasked, is not the
    // answer to this one, nor what the line still holds of it.
    m_comm->SetInBufferCount(0);
    m_incoming.clear();
    m_answeredSinceSend = false;
    const QByteArray bytes(reinterpret_cast<const char *>(m_request.data()), frameLength);
    m_comm->SetOutBufferCount(0);
    m_comm->SetRThreshold(receiveThreshold);
    expectNextBytes();
    m_comm->SetOutput(bytes);
    m_lastSentAtMs = m_now();
    m_sentWaitingMs = m_waitingTimes.forStation(m_request[0]);
    if (requestWaitingMs > 0)
        m_sentWaitingMs = std::min(m_sentWaitingMs, requestWaitingMs);
    m_replyCompleteAtMs.reset();
    currentStatistics().requestSent(m_sentWaitingMs);
    return true;
}

bool CModbusLink::SendReadRequest()
{
    // The reply's byte count is one byte, so 125 registers (250 bytes) are
    // the most one read can carry; a device answers more, or none, with an
    // exception at best.
    if (readCount < 1 || readCount > kMaxReadCount)
        return false;
    std::array<std::uint8_t, kRequestBufferSize> f{};
    f[0] = lowByte(stationAddress);
    f[1] = ReadHoldingRegisters;
    f[2] = highByte(readStart);
    f[3] = lowByte(readStart);
    f[4] = highByte(readCount);
    f[5] = lowByte(readCount);
    return send(f, 8, static_cast<qint16>(2 * readCount + 5));
}

bool CModbusLink::SendWriteRequest()
{
    std::array<std::uint8_t, kRequestBufferSize> f{};
    f[0] = lowByte(stationAddress);
    f[1] = WriteSingleRegister;
    f[2] = highByte(writeRegister);
    f[3] = lowByte(writeRegister);
    f[4] = highByte(writeValue);
    f[5] = lowByte(writeValue);
    return send(f, 8, 8);
}

bool CModbusLink::SendClockWrite()
{
    return SendClockWrite(QDateTime::currentDateTime());
}

bool CModbusLink::SendClockWrite(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    std::array<std::uint8_t, kRequestBufferSize> f{};
    f[0] = lowByte(stationAddress);
    f[1] = WriteMultipleRegisters;
    f[2] = highByte(kClockRegister);
    f[3] = lowByte(kClockRegister);
    // Devices take five registers carried as five bytes, one per value; the
    // frame says so (quantity 5, byte count 5). Seconds are not sent.
    f[4] = 0;
    f[5] = 5;
    f[6] = 5;
    f[7] = lowByte(date.year() - 2000);
    f[8] = lowByte(date.month());
    f[9] = lowByte(date.day());
    f[10] = lowByte(time.hour());
    f[11] = lowByte(time.minute());
    // One more than a standard write-multiple reply: the receive event never
    // fires for the reply, and the owner picks it up on its timer.
    return send(f, 14, 9);
}

bool CModbusLink::SendIdentifyRequest(quint16 objectId)
{
    std::array<std::uint8_t, kRequestBufferSize> f{};
    f[0] = lowByte(stationAddress);
    f[1] = DeviceIdentification;
    f[2] = kMeiReadDeviceId;
    f[3] = kReadDeviceIdBasic;
    f[4] = lowByte(objectId);
    return send(f, 7, DeviceIdentity::kReplySize);
}

int CModbusLink::expectedReplyLength() const
{
    // As far as the bytes in tell: a frame from another station or with
    // another function is no answer, and is judged as soon as it shows; an
    // exception is five bytes; a read reply says its own length.
    const auto byte = [this](int i) { return static_cast<std::uint8_t>(m_incoming.at(i)); };
    const std::uint8_t asked = m_request[1];
    const qsizetype have = m_incoming.size();
    if (have >= 1 && m_request[0] != kAnyStation && byte(0) != m_request[0])
        return 1;
    if (have >= 2 && byte(1) != asked)
        return byte(1) == (asked | 0x80) ? 5 : 2;
    switch (asked) {
    case ReadHoldingRegisters: return have >= 3 ? 5 + byte(2) : 5 + 2 * ((m_request[4] << 8) | m_request[5]);
    case DeviceIdentification: return DeviceIdentity::kReplySize;
    default: return 8;
    }
}

void CModbusLink::expectNextBytes()
{
    // Nothing awaited: bytes come to the owner as they arrive, as they would
    // without any hint.
    if (m_copiesSent <= m_answersTaken) {
        m_comm->expectBytes(1);
        return;
    }
    // A frame is judged once it is as long as its length rule says, or as
    // soon as it overflows the reply buffer.
    const int length = std::min(expectedReplyLength(), kReplyBufferSize + 1);
    // Before the first bytes show what comes, the answer may be the
    // shortest there is: an exception is taken as soon as it is complete.
    if (m_incoming.isEmpty())
        m_comm->expectBytes(std::min(kExceptionLength, length));
    else
        m_comm->expectBytes(length - int(m_incoming.size()));
}

ReplyStatus CModbusLink::ReadReply()
{
    m_lastEndedCopy = false;
    if (!m_comm)
        return ReplyStatus::NoReply;
    LinkStatistics &statistics = currentStatistics();
    statistics.checkGiveUp(m_copiesSent > m_answersTaken);
    const qint16 event = m_comm->CommEvent();
    if (event == CMSComm::EventSend) {
        m_comm->Input();
        return ReplyStatus::NoReply;
    }
    // A reply shorter than the receive threshold (an exception) raises no
    // event; while an answer is awaited its bytes are taken all the same.
    if (event != CMSComm::EventReceive && m_copiesSent <= m_answersTaken)
        return ReplyStatus::NoReply;

    // The event stays 2 until the next one: a tick that finds no new bytes
    // has no reply, whatever the buffer still holds from an earlier one.
    const QByteArray input = m_comm->Input();
    if (input.isEmpty())
        return ReplyStatus::NoReply;
    // Nothing was asked, or every answer is in: these bytes answer nobody.
    if (m_copiesSent <= m_answersTaken)
        return ReplyStatus::NoReply;
    m_incoming += input;
    if (m_incoming.size() > kReplyBufferSize) {
        m_incoming.clear();
        expectNextBytes();
        statistics.frameTaken(ReplyStatus::Invalid, false);
        return ReplyStatus::Invalid;
    }
    if (m_incoming.size() < expectedReplyLength()) {
        expectNextBytes();
        return ReplyStatus::NoReply;
    }

    const QByteArray frame = std::exchange(m_incoming, QByteArray());
    const Verdict verdict = check(frame);
    m_lastEndedCopy = verdict.answered || verdict.garbled;
    if (m_lastEndedCopy)
        copyAnswered();
    expectNextBytes();
    if (verdict.answered) {
        // A second answer since the last send (another copy's) carries
        // nothing new, and the owner may be waiting for another request by
        // now. Counted per send, not since the request was first asked, so
        // that one answer lost for good does not silence every later one.
        if (std::exchange(m_answeredSinceSend, true)) {
            statistics.duplicateDropped();
            return ReplyStatus::NoReply;
        }
    }
    statistics.frameTaken(verdict.status, verdict.answered, verdict.garbled);
    m_replyLength = static_cast<int>(frame.size());
    std::memcpy(m_reply.data(), frame.constData(), static_cast<size_t>(m_replyLength));
    m_replyIsRead = verdict.status == ReplyStatus::ReadValid;
    return verdict.status;
}

CModbusLink::Verdict CModbusLink::check(const QByteArray &frame) const
{
    const int n = static_cast<int>(frame.size());
    const auto *reply = reinterpret_cast<const std::uint8_t *>(frame.constData());
    const Verdict noAnswer{ReplyStatus::Invalid, false};
    const auto answer = [](ReplyStatus status) { return Verdict{status, true}; };

    // Checked in the order a Modbus master checks a confirmation: station,
    // then (identification aside) CRC, function or exception, length.
    const std::uint8_t asked = m_request[1];
    if (m_request[0] != kAnyStation && reply[0] != m_request[0])
        return noAnswer;

    // Identification replies are not CRC-checked; devices in the field rely
    // on that. Without the CRC only the length tells where the answer ends,
    // so bytes after it make the frame no answer, as for every other reply.
    // Any answer of the right length from the station ends the wait, a
    // foreign identity included.
    if (asked == DeviceIdentification && reply[1] == DeviceIdentification) {
        if (n != DeviceIdentity::kReplySize)
            return noAnswer;
        return answer(matchesIdentity(reply, m_request[4]) ? ReplyStatus::IdentityMatched : ReplyStatus::Invalid);
    }
    if (Crc16(reply, n) != 0) {
        // Damaged on the line, but the station's own answer (or exception)
        // to what was asked: nothing more comes for this copy.
        const bool fromAsked = reply[1] == asked || reply[1] == (asked | 0x80);
        return Verdict{ReplyStatus::Invalid, false, fromAsked};
    }
    if (reply[1] == (asked | 0x80))
        return n == 5 ? answer(ReplyStatus::OtherFunction) : noAnswer;
    if (reply[1] != asked)
        return noAnswer;

    switch (asked) {
    case ReadHoldingRegisters:
        if (n != 5 + reply[2])
            return noAnswer;
        return answer(reply[2] == static_cast<std::uint8_t>(2 * m_request[5]) ? ReplyStatus::ReadValid
                                                                               : ReplyStatus::WrongByteCount);
    case WriteSingleRegister:
        if (n != 8)
            return noAnswer;
        return answer((reply[4] == m_request[4] && reply[5] == m_request[5]) ? ReplyStatus::WriteAcknowledged
                                                                              : ReplyStatus::WriteEchoDiffers);
    case WriteMultipleRegisters:
        return n == 8 ? answer(ReplyStatus::ClockAcknowledged) : noAnswer;
    default:
        return noAnswer;
    }
}

std::optional<std::uint8_t> CModbusLink::UnclaimedAnswerStation() const
{
    if (!m_comm || AwaitingAnswer())
        return std::nullopt;
    const QByteArray &bytes = m_comm->PeekInput();
    const auto *frame = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    if (bytes.size() < kExceptionLength || Crc16(frame, int(bytes.size())) != 0)
        return std::nullopt;
    return frame[0];
}

ReplyView CModbusLink::reply() const
{
    return ReplyView(m_reply.data(), m_replyLength, m_replyIsRead);
}

QByteArray CModbusLink::replyFrame() const
{
    return QByteArray(reinterpret_cast<const char *>(m_reply.data()), m_replyLength);
}

QByteArray CModbusLink::requestFrame() const
{
    return QByteArray(reinterpret_cast<const char *>(m_request.data()), m_requestLength);
}

int CModbusLink::ReplyWordAtByte(qint16 pos) const
{
    if (pos < 0 || pos > m_replyLength - 2)
        return 0;
    return (m_reply[pos] << 8) | m_reply[pos + 1];
}

bool CModbusLink::MatchIdentity(quint16 objectId) const
{
    return matchesIdentity(m_reply.data(), objectId);
}
