#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Modbus RTU framing as the simulated devices see it. Kept apart from the
// program's link code on purpose: the CRC here is the bitwise form of the
// algorithm, the link uses the table form, so one slip cannot hide on both
// sides of the wire.
namespace SimRtu {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final
// XOR. Over a frame that carries its own CRC (low byte first) it yields 0.
quint16 crc16(QByteArrayView bytes);

// Appends the CRC, low byte first.
QByteArray withCrc(QByteArray frame);

// At least station, function and CRC, and the CRC checks.
bool hasValidCrc(QByteArrayView frame);

// Length of a request frame, CRC included, as far as the bytes seen so far
// tell it. nullopt while more bytes are needed to know (write-multiple before
// its byte count) or when the function has no fixed layout; such frames end
// at the inter-frame silence instead.
std::optional<int> requestLength(QByteArrayView head);

// An exception reply: station, function + 0x80, code, CRC.
QByteArray exceptionReply(quint8 station, quint8 function, quint8 code);

// Exception codes used by the devices.
enum ExceptionCode : quint8 {
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
    DeviceFailure = 4,
};

inline quint16 wordAt(QByteArrayView frame, int pos)
{
    return quint16(quint8(frame[pos]) << 8 | quint8(frame[pos + 1]));
}

inline void appendWord(QByteArray &frame, quint16 value)
{
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
}

} // namespace SimRtu
