#pragma once

#include "mscomm.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>

// Reply statuses of CModbusLink::ReadReply.
namespace ReplyStatus {
enum : qint16 {
    NoReply = 0,            // no receive event, or it brought no bytes
    Invalid = 1,            // CRC wrong, input too long, identity not matched
    WriteEchoDiffers = 2,   // write-single reply echoing another value
    ReadValid = 3,          // read reply with the requested byte count
    WriteAcknowledged = 6,  // write-single reply echoing the requested value
    WrongByteCount = 10,    // read reply, valid CRC, byte count not as asked
    ClockAcknowledged = 16, // write-multiple reply with valid CRC
    IdentityMatched = 43,   // identification reply matching the expected identity
    OtherFunction = 128,    // valid CRC, any other function (exceptions included)
};
}

// CRC-16/MODBUS (reflected 0xA001, start 0xFFFF), by the two 256-entry tables
// of the serial-line Modbus protocol documents. Over a frame that ends in its own
// CRC (low byte first) it gives 0.
quint16 Crc16(const std::uint8_t *bytes, int count);

// Computes the CRC of the first count bytes and stores it after them, low
// byte first.
void AppendCrc(int count, std::uint8_t *buffer);

// The Modbus RTU master side of one serial port. The owner sets the station
// and request fields, sends one request, and later, on its timer or on
// replyNotified(), asks ReadReply() what came back. No queue, no retries,
// no timers: those belong to the owner.
class CModbusLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestBufferSize = 20;
    static constexpr int kReplyBufferSize = 64;
    // Control id of the serial control in every window that owns a link.
    static constexpr int kSerialControlId = 1043;

    explicit CModbusLink(const QString &name, QObject *owner = nullptr);
    ~CModbusLink() override;

    // 1 when this call opened the port, else 0. Opening a port that is
    // already open closes it and returns 0.
    int OpenPort();
    void ClosePort();
    bool IsPortOpen() const;

    // Sends on a closed port do nothing; the owner notices the missing reply.
    void SendReadRequest();
    void SendWriteRequest();
    void SendClockWrite();
    void SendClockWrite(const QDateTime &localTime);
    void SendIdentifyRequest(quint16 objectId);

    qint16 ReadReply();
    // Reply bytes pos (high) and pos+1 (low); register k of a read reply is
    // at position 3 + 2k. Positions outside 0..62 give 0.
    int RegisterAt(qint16 pos) const;
    bool MatchIdentity(quint16 objectId) const;

    // Why the port could not be opened or was lost.
    QString lastError() const;
    const std::array<std::uint8_t, kRequestBufferSize> &requestBuffer() const { return m_request; }
    const std::array<std::uint8_t, kReplyBufferSize> &replyBuffer() const { return m_reply; }

    // Set by the owner before sending.
    quint16 portNumber = 1;
    qint16 stationAddress = 1;
    qint16 readStart = 0;
    qint16 readCount = 0;
    qint16 writeRegister = 0;
    qint16 writeValue = 0;

signals:
    // The receive threshold was reached: the expected number of bytes is in.
    void replyNotified();
    // The serial line failed while open; the port is closed now.
    void portLost(const QString &reason);

private:
    void send(int frameLength, qint16 receiveThreshold);

    QString m_name;
    QPointer<QObject> m_owner;
    CMSComm *m_comm = nullptr;   // created at the first open, lives with the link
    std::array<std::uint8_t, kRequestBufferSize> m_request{};
    std::array<std::uint8_t, kReplyBufferSize> m_reply{};
    QString m_lastError;
};
