#pragma once

// The input of the link target: a list of steps, each an op byte and its
// operands, read one byte at a time. An input that ends inside a step ends
// there (missing operands read as 0). The seed writer spells its seeds with
// StepWriter below, so the target and its corpus agree on the layout.

#include "device_identity.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace LinkSteps {

// Low three bits of the op byte.
enum Op : std::uint8_t {
    SendRead = 0,     // station, start (2, high first), count (1 + b % 125)
    SendWrite = 1,    // station, register (2), value (2)
    SendClock = 2,    // station, time (b % 4 picks one of four)
    SendIdentify = 3, // station, object id
    Deliver = 4,      // n, then n bytes from the device
    Answer = 5,       // a fresh request and its well-formed answer; see below
    Wait = 6,         // b * 8 ms on the link's clock
    TogglePort = 7,   // closes an open port, opens a closed one
};
// Set in the op byte: ReadReply after the step (Answer reads by itself).
constexpr std::uint8_t kThenRead = 0x80;

// Answer: kind, station asked, [answering station when 255 was asked],
// the kind's operands, then change (0: none; else byte (change - 1) % length
// of the answer is XORed with the next byte, 1 when that is 0, and the answer
// goes in one piece), and with no change a cut count (b % 4) and that many cut
// positions (1 + b % (length - 1)).
enum AnswerKind : std::uint8_t {
    AnswerRead = 0,        // start (2), count (1 + b % 29), 2 * count register bytes
    AnswerWrite = 1,       // register (2), value (2): the echo
    AnswerWriteOther = 2,  // register (2), value (2): an echo of another value
    AnswerClock = 3,       // -
    AnswerIdentify = 4,    // object id (b & 1)
    AnswerException = 5,   // exception code, to a read of one register at 0
    kAnswerKinds = 6,
};

// The identification record from the MEI type on, laid out from the identity
// strings by the protocol's object list, apart from the link's own records.
inline QByteArray identityRecord(int objectId)
{
    QByteArray r;
    for (const int b : {14, 1, 1, 0, 0, 1, objectId & 1, 17})
        r += static_cast<char>(b);
    r += DeviceIdentity::kVendorText;
    r += "\x01\x07";
    r += DeviceIdentity::kProductCode;
    r += "\x02\x03";
    r += DeviceIdentity::kRevisionText[objectId & 1];
    return r;
}

class StepReader
{
public:
    StepReader(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int word()
    {
        const int high = byte();
        return (high << 8) | byte();
    }
    QByteArray take(int n)
    {
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), m_size - std::min(m_pos, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), static_cast<qsizetype>(count));
        m_pos += count;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class StepWriter
{
public:
    StepWriter &op(Op o, bool thenRead = false)
    {
        m_out += static_cast<char>(o | (thenRead ? kThenRead : 0));
        return *this;
    }
    StepWriter &byte(int b)
    {
        m_out += static_cast<char>(b & 0xFF);
        return *this;
    }
    StepWriter &word(int w) { return byte(w >> 8).byte(w); }
    StepWriter &deliver(const QByteArray &bytes, bool thenRead = true)
    {
        op(Deliver, thenRead).byte(static_cast<int>(bytes.size()));
        m_out += bytes;
        return *this;
    }
    QByteArray bytes() const { return m_out; }

private:
    QByteArray m_out;
};

} // namespace LinkSteps
