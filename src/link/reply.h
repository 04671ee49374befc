// What a Modbus reply is to the request it answers: the link's verdict, and
// the bytes as the owners read them.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>

// The verdict on a complete frame, with the numbers the windows have always
// used for them.
enum class ReplyStatus : qint16 {
    NoReply = 0,            // nothing complete came, or it answers nothing awaited
    Invalid = 1,            // no answer to the request on the line: CRC wrong, another
                            // station or function, wrong length, identity not matched
    WriteEchoDiffers = 2,   // write-single reply echoing another value
    ReadValid = 3,          // read reply with the requested byte count
    WriteAcknowledged = 6,  // write-single reply echoing the requested value
    WrongByteCount = 10,    // read reply, valid CRC, byte count not as asked
    ClockAcknowledged = 16, // write-multiple reply with valid CRC
    IdentityMatched = 43,   // identification reply matching the expected identity
    OtherFunction = 128,    // exception reply to the requested function
};

// The answers a transfer takes as done.
constexpr bool IsSuccess(ReplyStatus status)
{
    return status == ReplyStatus::ReadValid || status == ReplyStatus::WriteAcknowledged
        || status == ReplyStatus::ClockAcknowledged || status == ReplyStatus::IdentityMatched;
}

// The bytes of one reply. It does not own them: it lives no longer than
// the reply it was made from.
class ReplyView
{
public:
    ReplyView(const std::uint8_t *bytes, int length, bool isRead)
        : m_bytes(bytes)
        , m_length(length)
        , m_isRead(isRead)
    {
    }

    // Registers a read reply carries (its byte count over two); 0 for any
    // other reply.
    int registerCount() const { return m_isRead ? m_bytes[2] / 2 : 0; }
    // Register k (from 0) of a read reply, as 0..65535; 0 when the reply
    // does not carry it, so no byte of an earlier reply is ever taken.
    int registerAt(int k) const
    {
        return k >= 0 && k < registerCount() ? (m_bytes[3 + 2 * k] << 8) | m_bytes[4 + 2 * k] : 0;
    }
    // The code an exception reply carries; 0 for any other reply.
    int exceptionCode() const { return m_length == 5 && (m_bytes[1] & 0x80) ? m_bytes[2] : 0; }
    // The reply repeats bytes 1..7 of the request: how a single-register
    // write is acknowledged.
    bool echoes(const std::uint8_t *request) const
    {
        return m_length == 8 && std::equal(request + 1, request + 8, m_bytes + 1);
    }

private:
    const std::uint8_t *m_bytes;
    int m_length;
    bool m_isRead;
};
