/*
 * Translates between five raw register values and the state of the controls, without touching a
 * widget or the device. Load fills the controls and keeps two copies of the values: m_read stays
 * as the reference, m_new follows the role radios and the write button. PlanWrite turns the
 * controls back into registers and compares them with m_read, so Load has to come first.
 */
#include "parameter_settings.h"

#include "texts.h"

#include <algorithm>

namespace {

bool hasBit(qint16 value, quint16 bit)
{
    return (static_cast<quint16>(value) & bit) != 0;
}

// A register value as a list index; values outside the list select nothing.
int listIndex(qint16 value, int listSize)
{
    return (value >= 0 && value < listSize) ? value : -1;
}

} // namespace

QStringList RoleListTexts(bool parallelRole)
{
    const TextSet &t = Texts();
    if (parallelRole)
        return {t.roleMaster, t.roleSlave};
    return {t.roleMaster, t.roleSlavePhaseB, t.roleSlavePhaseC};
}

void ParameterSettings::Load(const ParameterValues &valuesRead)
{
    m_read = valuesRead;
    m_new = valuesRead;

    const qint16 flags = valuesRead[ParameterIndex::Flags];
    controls.backlightKeepOn = hasBit(flags, SettingBit::BacklightKeepOn);
    controls.sixtyHertz = hasBit(flags, SettingBit::SixtyHertz);
    controls.prioritySolar = hasBit(flags, SettingBit::PrioritySolar);
    controls.fahrenheit = hasBit(flags, SettingBit::Fahrenheit);
    controls.mainsChargingShielded = hasBit(flags, SettingBit::MainsChargingShielded);
    controls.alarmOff = hasBit(flags, SettingBit::AlarmOff);

    const qint16 role = valuesRead[ParameterIndex::Role];
    // Series roles sit one higher than their list index: role 3 gives index 2. Role 5 gives index
    // 4, outside the list, so nothing is selected; a negative role counts as parallel, also
    // without a selection.
    controls.parallelRole = role < 2;
    controls.roleIndex = controls.parallelRole ? listIndex(role, 2) : listIndex(static_cast<qint16>(role - 1), 3);

    controls.languageIndex = listIndex(valuesRead[ParameterIndex::Language], 2);
    controls.batteryIndex = listIndex(valuesRead[ParameterIndex::BatteryType], 4);
    controls.nominalVoltage = valuesRead[ParameterIndex::NominalVoltage];
}

// Starts from the role in m_new, not from the list's selection. A master stays master and any
// slave becomes 1, so the phase is not remembered: from role 3, parallel gives 1 and series
// afterwards gives 2.
void ParameterSettings::PressParallel()
{
    qint16 &role = m_new[ParameterIndex::Role];
    if (role != 0)
        role = 1;
    controls.parallelRole = true;
    controls.roleIndex = role;
}

void ParameterSettings::PressSeries()
{
    qint16 &role = m_new[ParameterIndex::Role];
    if (role != 0)
        role = 2;
    controls.parallelRole = false;
    // Role 2 is index 1 of the series list, and master is index 0 in both lists.
    controls.roleIndex = role != 0 ? role - 1 : 0;
}

void ParameterSettings::StepVoltage(int step, int change)
{
    // Computed as int, so that a step cannot overflow the 16-bit value before it is clamped.
    int v = controls.nominalVoltage;
    if (change == -1)
        v += step;
    else if (change == 1)
        v -= step;
    // The class comes from the value read, so stepping cannot carry a device into the other range:
    // with 120 read, adding 100 gives 220, which is clamped to 130. A value read outside its range
    // is pulled in by the first step.
    if (m_read[ParameterIndex::NominalVoltage] < kLowVoltageClassBelow)
        v = std::clamp<int>(v, kLowVoltageMin, kLowVoltageMax);
    else
        v = std::clamp<int>(v, kHighVoltageMin, kHighVoltageMax);
    controls.nominalVoltage = static_cast<qint16>(v);
}

qint16 ParameterSettings::roleValueFromControls() const
{
    const int selection = controls.roleIndex;
    // A role outside the list shows no selection and goes back as it was read.
    if (selection < 0)
        return m_read[ParameterIndex::Role];
    if (controls.parallelRole)
        return static_cast<qint16>(std::min(selection, 1));
    // The reverse of the shift in Load: series index 0 is role 0, index 1 is role 2 and index 2 is
    // role 3.
    return static_cast<qint16>(selection == 0 ? 0 : std::min(selection + 1, 3));
}

ParameterWritePlan ParameterSettings::PlanWrite()
{
    // Clears just the six switch bits and then sets those that are on. With 0x4003 read and only
    // 60 Hz checked, 0x4000 remains and the result is 0x4002.
    quint16 flags = static_cast<quint16>(m_read[ParameterIndex::Flags]) & static_cast<quint16>(~SettingBit::All);
    const auto setIf = [&flags](bool on, quint16 bit) {
        if (on)
            flags |= bit;
    };
    setIf(controls.backlightKeepOn, SettingBit::BacklightKeepOn);
    setIf(controls.sixtyHertz, SettingBit::SixtyHertz);
    setIf(controls.prioritySolar, SettingBit::PrioritySolar);
    setIf(controls.fahrenheit, SettingBit::Fahrenheit);
    setIf(controls.mainsChargingShielded, SettingBit::MainsChargingShielded);
    setIf(controls.alarmOff, SettingBit::AlarmOff);

    // A list showing no selection writes back the value as read, never -1.
    const auto fromList = [this](int selection, int index) {
        return selection >= 0 ? static_cast<qint16>(selection) : m_read[index];
    };

    // m_read is left alone, so if the operator cancels a question and presses write again, the
    // comparison is still with the values read.
    m_new[ParameterIndex::Flags] = static_cast<qint16>(flags);
    m_new[ParameterIndex::Role] = roleValueFromControls();
    m_new[ParameterIndex::Language] = fromList(controls.languageIndex, ParameterIndex::Language);
    m_new[ParameterIndex::BatteryType] = fromList(controls.batteryIndex, ParameterIndex::BatteryType);
    m_new[ParameterIndex::NominalVoltage] = controls.nominalVoltage;

    ParameterWritePlan plan;
    plan.values = m_new;
    if (m_new == m_read) {
        plan.unchanged = true;
        return plan;
    }

    // Settings that can stop the inverter or a parallel system are asked
    // about, priority first.
    const TextSet &t = Texts();
    const QString danger = QStringLiteral(":") + t.dangerousOperation;
    // XOR leaves a 1 where a switch differs: 0x0004 against 0x0006 gives 0x0002, so only the
    // frequency is asked about.
    const quint16 changedBits = static_cast<quint16>(m_new[ParameterIndex::Flags] ^ m_read[ParameterIndex::Flags]);
    if (changedBits & SettingBit::PrioritySolar)
        plan.confirmations << t.priorityGroup + danger;
    if (changedBits & SettingBit::SixtyHertz)
        plan.confirmations << t.frequencyStandard + danger;
    if (m_new[ParameterIndex::Role] != m_read[ParameterIndex::Role])
        plan.confirmations << t.outputLineSelect + danger;
    return plan;
}
