// What the main window shows of the selected device, decoded from its live
// registers without any widget: texts by control id, the two powers, the
// battery level, the status flags and the status pictures that change.
#pragma once

#include "live_registers.h"
#include "picture_change.h"

#include <QString>

#include <array>
#include <vector>

// Entries of the two temperature-unit selectors. Any other index (an empty
// selector) shows degrees Celsius.
namespace TemperatureUnitIndex {
enum : int { Celsius = 0, Fahrenheit = 1 };
}

struct ControlText
{
    int controlId = 0;
    QString text;

    bool operator==(const ControlText &) const = default;
};

// The five status pictures (MPPT module, PV panel, grid, output, inverter)
// and the state each one last showed. A picture is reloaded only when its
// flag differs from that state.
class StatusPictureMemory
{
public:
    // At start-up and on every change of device: the next refresh sets all
    // five pictures and restarts every flow line.
    void Reset() { m_initialised = false; }
    bool initialised() const { return m_initialised; }

    // The pictures to reload for these flags. The first call after a Reset
    // is the initialisation pass: it reports so and sets every picture.
    PictureChanges Update(const StatusFlags &flags, bool *initialisationPass = nullptr);

private:
    static constexpr int kPictureCount = 5;
    bool m_initialised = false;
    std::array<bool, kPictureCount> m_shown{};
};

struct StatusDisplay
{
    StatusFlags flags;
    qint16 batteryLevel = 0;         // 0..5
    qint32 outputPowerEstimate = 0;  // slot 23, for the power-flow picture
    qint32 chargePowerEstimate = 0;  // slot 24, for the power-flow picture
    double outputPower = 0;          // watts, box 1034
    double batteryPower = 0;         // watts, box 1033

    // Every box the refresh fills, in one list: status, fault and warning
    // texts, measurements, both powers and both frequencies.
    std::vector<ControlText> texts;
    // Status pictures whose state changed since the last refresh.
    PictureChanges pictures;
    // This refresh was the first after start-up or a change of device: the
    // power-flow animation restarts every line.
    bool initialisationPass = false;

    // The text for a control, empty when the refresh does not fill it.
    QString text(int controlId) const;
};

// One status refresh: writes the derived slots 23..33 and returns what the
// window shows. The unit indexes are those of selectors 1030 (inverter) and
// 1031 (MPPT).
StatusDisplay DecodeStatusDisplay(LiveRegisters &registers, int inverterUnitIndex, int mpptUnitIndex,
                                  StatusPictureMemory &pictures);

// Battery level 0..5 from register 111 (0..100 and more).
qint16 BatteryLevel(qint32 registerValue);

// A power in watts with at most six significant digits and no trailing zeros.
QString FormatPower(double watts);

// Degrees Fahrenheit rounded to the nearest degree, kept within 16 bits.
qint16 CelsiusToFahrenheit(qint16 celsius);
