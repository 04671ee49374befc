// What one sample of a device says, as the JSON of its state topic: every
// recorded quantity of the device model by its key, in its units (the
// status words and codes as numbers), the day's energies, the status texts
// as the main window shows them, and the status flags the window decodes.
//
//   {"time": "2026-05-01T10:00:10.000Z", "station": 1, "name": "Roof",
//    "pv_voltage": 182.4, ..., "solar_power": 1240.56,
//    "solar_energy_today": 3.21, "output_energy_today": 2.87,
//    "status": {"mains_input": "Have", ..., "inverter_fault": "Normal"},
//    "flags": {"mains_input": true, ..., "fault": false}}
#pragma once

#include "history_sample.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>

#include <span>

struct DeviceEnergies
{
    double solarKWh = 0;
    double outputKWh = 0;
};

// The keys of the energies in the state.
inline constexpr QLatin1StringView kSolarEnergyKey("solar_energy_today");
inline constexpr QLatin1StringView kOutputEnergyKey("output_energy_today");

// The main window's status texts in the state's "status" object, by key.
std::span<const QLatin1StringView> StatusTextKeys();
// The decoded flags in the state's "flags" object, by key; "fault" is set
// while the inverter or the MPPT charger reports a fault code.
std::span<const QLatin1StringView> StatusFlagKeys();

// A sample with registers; nothing is made of a gap.
QJsonObject DeviceStateJson(const HistorySample &sample, const DeviceEnergies &energies);
QByteArray DeviceStatePayload(const HistorySample &sample, const DeviceEnergies &energies);

// The four fault and warning codes with their texts, as the fault topic
// carries them; equal for equal codes, so that a change is seen by
// comparing two.
QJsonObject DeviceFaultJson(const LiveRegisters &registers);
