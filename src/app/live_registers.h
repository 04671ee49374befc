// The main window's cache of the selected device's live registers (kept as
// the device model's LiveRegisters), and the status flags decoded from it.
#pragma once

#include "device_model.h"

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
