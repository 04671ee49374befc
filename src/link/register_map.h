// The device registers the program reads and writes by number, the values of
// the command register, and the live blocks every poller reads. Lists that
// belong to one window (settings, fault record, information, daily energy)
// stay beside that window's decoding.
#pragma once

#include <QtGlobal>

#include <array>

namespace Register {
enum : qint16 {
    Command = 0,           // written with a CommandValue
    Clock = 200,           // five registers: year - 2000, month, day, hour, minute
    StationAddress = 10033, // written at station 255 to give a device its address
};
}

// Values of the command register.
namespace CommandValue {
enum : qint16 {
    Run = 0,
    ForcedShutdown = 5,
    FaultReset = 6,
    ClearFaultRecord = 7,
    Unmute = 9,
    Mute = 10,
};
}

struct RegisterBlock
{
    qint16 start;
    qint16 count;
};

// The live registers, in the order they are polled, one block a request: the
// measurements 100..105, the further measurements 106..111, the status words
// and codes 0..9. Each repeats every third request.
constexpr std::array<RegisterBlock, 3> kLiveBlocks{{{100, 6}, {106, 6}, {0, 10}}};

// Index of the live block that starts at the register; -1 for none.
constexpr int LiveBlockIndex(int startRegister)
{
    for (size_t i = 0; i < kLiveBlocks.size(); ++i)
        if (kLiveBlocks[i].start == startRegister)
            return int(i);
    return -1;
}

// Where a poller is in the rotation of the live blocks. It moves on only
// when a request for the block went out.
class LiveBlockRotation
{
public:
    // 0 for 100..105, 1 for 106..111, 2 for 0..9.
    int nextIndex() const { return m_next; }
    const RegisterBlock &next() const { return kLiveBlocks[static_cast<size_t>(m_next)]; }
    void advance() { m_next = (m_next + 1) % int(kLiveBlocks.size()); }

private:
    int m_next = 0;
};
