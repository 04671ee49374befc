#include "bus_collision.h"

#include "line_timing.h"

#include <algorithm>
#include <vector>

namespace BusCollision {

QList<ReceivedByte> receive(const QList<Transmission> &transmissions)
{
    qint64 lineStart = -1;
    qint64 lineEnd = 0;
    for (const Transmission &t : transmissions) {
        if (t.bytes.isEmpty())
            continue;
        lineStart = lineStart < 0 ? t.startBit : std::min(lineStart, t.startBit);
        lineEnd = std::max(lineEnd, t.startBit + qint64(t.bytes.size()) * LineTiming::kBitsPerByte);
    }
    QList<ReceivedByte> out;
    if (lineStart < 0)
        return out;

    // The line as a receiver sees it, one entry per bit time, idle high.
    std::vector<char> line(size_t(lineEnd - lineStart) + LineTiming::kBitsPerByte, 1);
    for (const Transmission &t : transmissions) {
        qint64 pos = t.startBit - lineStart;
        for (char c : t.bytes) {
            const quint8 byte = quint8(c);
            line[size_t(pos)] = 0; // start bit
            for (int bit = 0; bit < 8; ++bit)
                line[size_t(pos + 1 + bit)] &= char((byte >> bit) & 1);
            // the stop bit is high and cannot pull the line down
            pos += LineTiming::kBitsPerByte;
        }
    }

    qint64 pos = 0;
    const qint64 last = qint64(line.size()) - LineTiming::kBitsPerByte;
    while (pos <= last) {
        if (line[size_t(pos)] != 0) {
            ++pos;
            continue;
        }
        quint8 value = 0;
        for (int bit = 0; bit < 8; ++bit)
            value |= quint8(line[size_t(pos + 1 + bit)] << bit);
        // A low stop bit is a framing error; the byte still arrives, as it
        // does from most UARTs, and the search for the next start bit goes on
        // right after it.
        out.append(ReceivedByte{value, lineStart + pos + LineTiming::kBitsPerByte});
        pos += LineTiming::kBitsPerByte;
    }
    return out;
}

} // namespace BusCollision
