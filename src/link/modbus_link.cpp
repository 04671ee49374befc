#include "modbus_link.h"

#include "device_identity.h"

#include <QDate>
#include <QTime>

#include <cstring>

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
constexpr qint16 kClockRegister = 200;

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

CModbusLink::CModbusLink(const QString &name, QObject *owner)
    : QObject(owner)
    , m_name(name)
    , m_owner(owner)
{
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
        connect(m_comm, &CMSComm::PortLost, this, [this](const QString &reason) {
            m_lastError = reason;
            emit portLost(reason);
        });
    }
    m_comm->SetCommPort(static_cast<qint16>(portNumber));
    if (m_comm->PortOpen()) {
        ClosePort();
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
        return 0;
    }
    m_lastError.clear();
    return 1;
}

void CModbusLink::ClosePort()
{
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

void CModbusLink::send(int frameLength, qint16 receiveThreshold)
{
    AppendCrc(frameLength - 2, m_request.data());
    if (!IsPortOpen())
        return;
    const QByteArray frame(reinterpret_cast<const char *>(m_request.data()), frameLength);
    m_comm->SetOutBufferCount(0);
    m_comm->SetRThreshold(receiveThreshold);
    m_comm->SetOutput(frame);
}

void CModbusLink::SendReadRequest()
{
    m_request[0] = lowByte(stationAddress);
    m_request[1] = ReadHoldingRegisters;
    m_request[2] = highByte(readStart);
    m_request[3] = lowByte(readStart);
    m_request[4] = highByte(readCount);
    m_request[5] = lowByte(readCount);
    send(8, static_cast<qint16>(2 * readCount + 5));
}

void CModbusLink::SendWriteRequest()
{
    m_request[0] = lowByte(stationAddress);
    m_request[1] = WriteSingleRegister;
    m_request[2] = highByte(writeRegister);
    m_request[3] = lowByte(writeRegister);
    m_request[4] = highByte(writeValue);
    m_request[5] = lowByte(writeValue);
    send(8, 8);
}

void CModbusLink::SendClockWrite()
{
    SendClockWrite(QDateTime::currentDateTime());
}

void CModbusLink::SendClockWrite(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    m_request[0] = lowByte(stationAddress);
    m_request[1] = WriteMultipleRegisters;
    m_request[2] = highByte(kClockRegister);
    m_request[3] = lowByte(kClockRegister);
    // Devices take five registers carried as five bytes, one per value; the
    // frame says so (quantity 5, byte count 5). Seconds are not sent.
    m_request[4] = 0;
    m_request[5] = 5;
    m_request[6] = 5;
    m_request[7] = lowByte(date.year() - 2000);
    m_request[8] = lowByte(date.month());
    m_request[9] = lowByte(date.day());
    m_request[10] = lowByte(time.hour());
    m_request[11] = lowByte(time.minute());
    // One more than a standard write-multiple reply: the receive event never
    // fires for the reply, and the owner picks it up on its timer.
    send(14, 9);
}

void CModbusLink::SendIdentifyRequest(quint16 objectId)
{
    m_request[0] = lowByte(stationAddress);
    m_request[1] = DeviceIdentification;
    m_request[2] = kMeiReadDeviceId;
    m_request[3] = kReadDeviceIdBasic;
    m_request[4] = lowByte(objectId);
    send(7, DeviceIdentity::kReplySize);
}

qint16 CModbusLink::ReadReply()
{
    if (!m_comm)
        return ReplyStatus::NoReply;
    const qint16 event = m_comm->CommEvent();
    if (event == CMSComm::EventSend) {
        m_comm->Input();
        return ReplyStatus::NoReply;
    }
    if (event != CMSComm::EventReceive)
        return ReplyStatus::NoReply;

    const QByteArray input = m_comm->Input();
    const int n = static_cast<int>(input.size());
    // The event stays 2 until the next one: a tick that finds no new bytes
    // has no reply, whatever the buffer still holds from an earlier one.
    if (n == 0)
        return ReplyStatus::NoReply;
    if (n > kReplyBufferSize)
        return ReplyStatus::Invalid;
    std::memcpy(m_reply.data(), input.constData(), static_cast<size_t>(n));
    if (n < 2)
        return ReplyStatus::Invalid;

    // Identification replies are not CRC-checked; devices in the field rely
    // on that. Only bytes received now take part in the comparison.
    if (m_reply[1] == DeviceIdentification) {
        const bool matched = n >= 2 + DeviceIdentity::kComparedBytes && MatchIdentity(m_request[4]);
        return matched ? ReplyStatus::IdentityMatched : ReplyStatus::Invalid;
    }

    if (Crc16(m_reply.data(), n) != 0)
        return ReplyStatus::Invalid;

    qint16 status = m_reply[1] == m_request[1] ? ReplyStatus::WrongByteCount : ReplyStatus::Invalid;
    switch (m_reply[1]) {
    case ReadHoldingRegisters:
        if (m_reply[2] == static_cast<std::uint8_t>(2 * m_request[5]))
            status = ReplyStatus::ReadValid;
        break;
    case WriteSingleRegister:
        status = (m_reply[4] == m_request[4] && m_reply[5] == m_request[5]) ? ReplyStatus::WriteAcknowledged
                                                                              : ReplyStatus::WriteEchoDiffers;
        break;
    case WriteMultipleRegisters:
        status = ReplyStatus::ClockAcknowledged;
        break;
    default:
        status = ReplyStatus::OtherFunction;
        break;
    }
    return status;
}

int CModbusLink::RegisterAt(qint16 pos) const
{
    if (pos < 0 || pos > kReplyBufferSize - 2)
        return 0;
    return (m_reply[pos] << 8) | m_reply[pos + 1];
}

bool CModbusLink::MatchIdentity(quint16 objectId) const
{
    if (objectId > 1)
        return false;
    const DeviceIdentity::Record &expected = DeviceIdentity::ExpectedRecord(objectId);
    return std::memcmp(m_reply.data() + 2, expected.data(), DeviceIdentity::kComparedBytes) == 0;
}
