#pragma once

#include <QtGlobal>

#include <array>

class SimRandom;

// The device's fault history, holding registers 400..439: one half for the
// inverter (400..419), one for the MPPT charger (420..439). Each half holds
// the latest code, nine operating values taken when it occurred, the nine
// older codes from the newest to the oldest, and a count of faults.
class FaultRecord
{
public:
    static constexpr int kFirstRegister = 400;
    static constexpr int kRegisterCount = 40;

    enum class Half { Inverter = 0, Mppt = 20 };
    using Snapshot = std::array<quint16, 9>;

    // A plausible history for a device that has been in service a while.
    void fillHistory(SimRandom &random);
    void record(Half half, quint16 code, const Snapshot &values);
    void clear();

    quint16 latest(Half half) const { return m_registers[size_t(half)]; }
    // Register 400 + offset.
    quint16 at(int offset) const { return m_registers[size_t(offset)]; }

private:
    std::array<quint16, kRegisterCount> m_registers{};
};
