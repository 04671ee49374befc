// The user settings of one device, as the parameter dialog shows and edits
// them: five holding registers, always read and written together, in this
// order. Register 10008 holds six switches as bits; every other bit of it is
// the device's own and goes back exactly as it was read.
#pragma once

#include <QStringList>
#include <QtGlobal>

#include <array>

namespace ParameterIndex {
enum : int {
    Flags = 0,          // 10008, bit switches
    Role = 1,           // 10046: 0 master, 1 parallel slave, 2 series slave B, 3 series slave C
    Language = 2,       // 10009: 0 English, 1 Chinese
    BatteryType = 3,    // 10514: lead-acid, NiCd, NiMH, lithium
    NominalVoltage = 4, // 10005, volts
};
}

inline constexpr int kParameterCount = 5;
using ParameterValues = std::array<qint16, kParameterCount>;
inline constexpr ParameterValues kParameterRegisters{10008, 10046, 10009, 10514, 10005};

// The switches in register 10008.
namespace SettingBit {
enum : quint16 {
    BacklightKeepOn = 0x0001,
    SixtyHertz = 0x0002,
    PrioritySolar = 0x0004,
    Fahrenheit = 0x0080,
    MainsChargingShielded = 0x1000,
    AlarmOff = 0x2000,
    All = 0x3087,
};
}

// What the controls show. The dialog copies it to its widgets and back; an
// index of -1 is a list with nothing selected.
struct ParameterControls
{
    bool backlightKeepOn = false;       // check box 1082
    bool sixtyHertz = false;            // radio 1075, else 1074
    bool prioritySolar = false;         // radio 1076, else 1077
    bool fahrenheit = false;            // radio 1078, else 1079
    bool mainsChargingShielded = false; // check box 1084
    bool alarmOff = false;              // check box 1083
    // Radio 1080 (parallel) checked, else 1081 (series). The role list
    // follows it: "Master", "Slave" for parallel, "Master", "Slave phase B",
    // "Slave Phase C" for series.
    bool parallelRole = true;
    int roleIndex = -1;                 // combo box 1003
    int languageIndex = -1;             // combo box 1085
    int batteryIndex = -1;              // combo box 1086
    qint16 nominalVoltage = 0;          // edit box 1092

    bool operator==(const ParameterControls &) const = default;
};

// The entries of the role list for the checked role radio.
QStringList RoleListTexts(bool parallelRole);

// What the write button does with the controls as they stand.
struct ParameterWritePlan
{
    // Nothing differs from the values read: say so, write nothing.
    bool unchanged = false;
    // Questions with OK and Cancel, in the order they are asked; Cancel on
    // any of them writes nothing.
    QStringList confirmations;
    // The five values to write, in register order.
    ParameterValues values{};
};

class ParameterSettings
{
public:
    // Nominal voltage ranges: devices for 120 V mains report a value below
    // this at start, all others are 230 V class devices.
    static constexpr qint16 kLowVoltageClassBelow = 150;
    static constexpr qint16 kLowVoltageMin = 90;
    static constexpr qint16 kLowVoltageMax = 130;
    static constexpr qint16 kHighVoltageMin = 190;
    static constexpr qint16 kHighVoltageMax = 250;

    // The values read when the dialog opens: sets every control from them.
    void Load(const ParameterValues &valuesRead);

    const ParameterValues &valuesRead() const { return m_read; }
    // Where the role radios keep the role between presses; changed only by
    // the radios and by the write button.
    const ParameterValues &newValues() const { return m_new; }

    // Role radios 1080 and 1081.
    void PressParallel();
    void PressSeries();

    // Up-down controls: step 100, 10 or 1. A change of -1 (the up arrow) adds
    // the step, +1 (the down arrow) subtracts it, anything else only clamps.
    void StepVoltage(int step, int change);

    // The write button: takes the new values from the controls and says
    // whether and after which questions to write them.
    ParameterWritePlan PlanWrite();

    ParameterControls controls;

private:
    qint16 roleValueFromControls() const;

    ParameterValues m_read{};
    ParameterValues m_new{};
};
