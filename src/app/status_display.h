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

// The numbers the measurement boxes show, before they are formatted: the
// registers as read, except where the window shows them otherwise.
struct ShownMeasurements
{
    qint32 outputCurrent = 0;       // 0.1 A; while the relay is pulled, below 2.5 A reads 0
    qint32 outputVoltage = 0;       // V, to the nearest ten
    qint32 gridVoltage = 0;         // V, to the nearest ten
    qint32 mpptCurrent = 0;         // 0.1 A
    qint32 batteryVoltage = 0;      // 0.1 V
    qint32 pvVoltage = 0;           // 0.1 V
    qint32 pvCurrent = 0;           // 0.1 A
    // Degrees in the selector's unit: the register as read for Celsius,
    // converted for Fahrenheit.
    qint32 inverterTemperature = 0;
    qint32 mpptTemperature = 0;
};

struct StatusDisplay
{
    StatusFlags flags;
    qint16 batteryLevel = 0;         // 0..5
    // The device model's output and solar power, whatever the relay, for
    // the power-flow picture's battery line.
    double outputPowerEstimate = 0;
    double chargePowerEstimate = 0;
    double outputPower = 0;          // watts, box 1034
    double batteryPower = 0;         // watts, box 1033
    ShownMeasurements shown;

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

// One status refresh: what the window shows of the registers. The unit
// indexes are those of selectors 1030 (inverter) and 1031 (MPPT).
StatusDisplay DecodeStatusDisplay(const LiveRegisters &registers, int inverterUnitIndex, int mpptUnitIndex,
                                  StatusPictureMemory &pictures);

// Battery level 0..5 from register 111 (0..100 and more).
qint16 BatteryLevel(qint32 registerValue);

// A power in watts with at most six significant digits and no trailing zeros.
QString FormatPower(double watts);

// Degrees Fahrenheit rounded to the nearest degree, kept within 16 bits.
qint16 CelsiusToFahrenheit(qint16 celsius);
