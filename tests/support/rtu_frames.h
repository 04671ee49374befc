#pragma once

// Reply frames as a device would send them, for tests that play the device.
// The CRC here is the bitwise form, written apart from the link's table
// method so that one mistake cannot hide on both sides.

#include <QByteArray>

#include <initializer_list>

namespace TestFrames {

inline QByteArray withCrc(QByteArray frame)
{
    quint16 crc = 0xFFFF;
    for (const char c : frame) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    frame += static_cast<char>(crc & 0xFF);
    frame += static_cast<char>(crc >> 8);
    return frame;
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += static_cast<char>(v & 0xFF);
    return out;
}

// Function 3 reply carrying the given register values.
inline QByteArray readReply(int station, std::initializer_list<int> registers)
{
    QByteArray f = bytes({station, 3, static_cast<int>(registers.size() * 2)});
    for (const int r : registers)
        f += bytes({r >> 8, r});
    return withCrc(f);
}

inline QByteArray writeEcho(int station, int reg, int value)
{
    return withCrc(bytes({station, 6, reg >> 8, reg, value >> 8, value}));
}

inline QByteArray exceptionReply(int station, int function, int code)
{
    return withCrc(bytes({station, function | 0x80, code}));
}

} // namespace TestFrames
