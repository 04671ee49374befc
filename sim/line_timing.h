#pragma once

#include <QtGlobal>

// Timing of the devices' line, 9600 baud 8N1: a start bit, eight data bits
// and a stop bit make ten bit times per byte, so a byte takes 10/9600 s =
// 1.0417 ms and a 25-byte read reply 26.04 ms. A pseudo-terminal has no line
// rate of its own; these numbers are how the simulator gives it one.
namespace LineTiming {

inline constexpr int kBaud = 9600;
inline constexpr int kBitsPerByte = 10;

// Microseconds from the start of the bus clock to the end of bit n.
inline constexpr qint64 bitsToUs(qint64 bits)
{
    return bits * 1'000'000 / kBaud;
}

inline constexpr qint64 bytesToUs(qint64 bytes)
{
    return bitsToUs(bytes * kBitsPerByte);
}

inline constexpr qint64 usToBits(qint64 us)
{
    return us * kBaud / 1'000'000;
}

// The silence that ends a frame: 3.5 character times, 4.0104 ms. A request
// whose length the function code does not tell ends here, and so does any
// garbage the devices drop.
inline constexpr qint64 kFrameSilenceUs = bitsToUs(35);

} // namespace LineTiming
