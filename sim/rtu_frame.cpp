#include "rtu_frame.h"

namespace SimRtu {

quint16 crc16(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = crc & 1;
            crc >>= 1;
            if (carry)
                crc ^= 0xA001;
        }
    }
    return crc;
}

QByteArray withCrc(QByteArray frame)
{
    const quint16 crc = crc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

bool hasValidCrc(QByteArrayView frame)
{
    return frame.size() >= 4 && crc16(frame) == 0;
}

std::optional<int> requestLength(QByteArrayView head)
{
    if (head.size() < 2)
        return std::nullopt;
    switch (quint8(head[1])) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        // station, function, two words, CRC
        return 8;
    case 15: case 16:
        // station, function, start, quantity, byte count, data, CRC
        if (head.size() < 7)
            return std::nullopt;
        return 9 + quint8(head[6]);
    case 17:
        // report server id: station, function, CRC
        return 4;
    case 43:
        // station, 43, MEI type, read code, object id, CRC
        return 7;
    default:
        return std::nullopt;
    }
}

QByteArray exceptionReply(quint8 station, quint8 function, quint8 code)
{
    QByteArray frame;
    frame.append(char(station));
    frame.append(char(function | 0x80));
    frame.append(char(code));
    return withCrc(frame);
}

} // namespace SimRtu
