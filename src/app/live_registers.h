// The main window's cache of the selected device's live registers, and the
// status flags decoded from it.
#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>

// Slots 0..21 hold the polled registers as read (0..65535); slots 23..33 are
// derived by each status refresh. Slot 22 is unused.
struct LiveRegisters
{
    static constexpr int kSlotCount = 34;

    std::array<qint32, kSlotCount> values{};

    qint32 &operator[](int slot) { return values.at(static_cast<std::size_t>(slot)); }
    qint32 operator[](int slot) const { return values.at(static_cast<std::size_t>(slot)); }
};

namespace LiveSlot {
enum : int {
    // Registers 0..9.
    StatusWord0 = 0,
    StatusWord1 = 1,
    StatusWord2 = 2,
    InverterFault = 6,
    InverterWarning = 7,
    MpptFault = 8,
    MpptWarning = 9,
    // Registers 100..105.
    OutputCurrent = 10,    // 0.1 A
    OutputVoltage = 11,    // 1 V
    GridVoltage = 12,      // 1 V
    MpptCurrent = 13,      // 0.1 A
    DcBusVoltage = 14,
    BatteryVoltage = 15,   // 0.1 V
    // Registers 106..111.
    PvVoltage = 16,        // 0.1 V
    PvCurrent = 17,        // 0.1 A
    InverterTemperature = 18, // degrees Celsius, signed 16-bit
    MpptTemperature = 19,  // degrees Celsius, signed 16-bit
    BatteryLevelRegister = 21, // 0..100 and more

    // Derived by the status refresh.
    OutputPowerEstimate = 23,
    ChargePowerEstimate = 24,
    ShownOutputCurrent = 25,
    ShownOutputVoltage = 26,
    ShownGridVoltage = 27,
    ShownMpptCurrent = 28,
    ShownBatteryVoltage = 29,
    ShownPvVoltage = 30,
    ShownPvCurrent = 31,
    ShownInverterTemperature = 32,
    ShownMpptTemperature = 33,
};
} // namespace LiveSlot

// Slot of a polled register: registers 0..9 in slots 0..9, 100..111 in
// slots 10..21.
constexpr int LiveSlotOfRegister(int registerNumber)
{
    return registerNumber >= 100 ? registerNumber - 90 : registerNumber;
}

// The device's state as the main window reads it from status words 0..2 and
// the fault codes. The names are the window's own; the diagnostic page names
// some of the same bits differently.
struct StatusFlags
{
    bool RelayPulled = false;       // word 0 bit 0
    bool Output60Hz = false;        // word 0 bit 2
    bool MpptAbnormal = false;      // word 0 bit 3 clear, or an MPPT fault code
    bool InverterWorking = false;   // word 0 bit 8
    bool MainsInput = false;        // word 1 bit 0
    bool PhaseLocked = false;       // word 1 bit 2
    bool PvAvailable = false;       // word 2 bit 1 clear
    bool MpptCharging = false;      // word 2 bit 4
    bool MainsCharging = false;     // word 2 bit 6
    bool MainsThroughRelay = false; // RelayPulled and MainsInput
    bool OutputActive = false;      // MainsThroughRelay or InverterWorking
    bool Charging = false;          // MainsCharging or MpptCharging
    bool InverterFaultFree = false; // inverter fault code 0

    bool operator==(const StatusFlags &) const = default;
};

StatusFlags DecodeStatusFlags(const LiveRegisters &registers);
