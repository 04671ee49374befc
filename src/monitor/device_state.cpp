/*
 * Turns one sample into the JSON published for a device. DeviceStateJson() joins the recorded
 * quantities, the energies passed in, and the texts and flags decoded from the registers, while
 * DeviceFaultJson() picks out the code quantities alone. Two tables tie each key to its text box
 * or flag; the key lists offered to callers are derived from these same tables, so a key is spelt
 * in one place.
 */
#include "device_state.h"

#include "live_registers.h"
#include "main_window_ids.h"
#include "status_display.h"
#include "texts.h"

#include <QDateTime>
#include <QJsonDocument>

#include <array>
#include <cmath>

namespace {

namespace C = MainWindowControl;

struct StatusText
{
    // The box whose text display.text() is asked for.
    int controlId;
    QLatin1StringView key;
};

// The boxes of the window's status column, its fault column and its two
// frequencies, by the key the state gives them.
constexpr std::array<StatusText, 15> kStatusTexts{{
    {C::MainsInputText, QLatin1StringView("mains_input")},
    {C::FrequencyQualifiedText, QLatin1StringView("frequency_qualified")},
    {C::PhaseLockingText, QLatin1StringView("phase_locking")},
    {C::RelayText, QLatin1StringView("relay")},
    {C::MainsChargingText, QLatin1StringView("mains_charging")},
    {C::ForcedShutdownText, QLatin1StringView("forced_shutdown")},
    {C::BoostWorkText, QLatin1StringView("boost_work")},
    {C::InverterWorkingText, QLatin1StringView("inverter_working")},
    {C::MpptChargingText, QLatin1StringView("mppt_charging")},
    {C::InverterFaultText, QLatin1StringView("inverter_fault")},
    {C::InverterWarningText, QLatin1StringView("inverter_warning")},
    {C::MpptFaultText, QLatin1StringView("mppt_fault")},
    {C::MpptWarningText, QLatin1StringView("mppt_warning")},
    {C::GridFrequencyText, QLatin1StringView("grid_frequency")},
    {C::OutputFrequencyText, QLatin1StringView("output_frequency")},
}};

// Computed at compile time from kStatusTexts, in the same order. Its size must follow the table by
// hand: a longer table would index past the end and fail to compile, a shorter one would leave
// empty keys.
constexpr std::array<QLatin1StringView, 15> kStatusTextKeys = [] {
    std::array<QLatin1StringView, 15> keys{};
    for (std::size_t i = 0; i < kStatusTexts.size(); ++i)
        keys[i] = kStatusTexts[i].key;
    return keys;
}();

struct StatusFlag
{
    QLatin1StringView key;
    // A pointer to member, so that one loop can read each flag from the decoded display.
    bool StatusFlags::*flag;
};

constexpr std::array<StatusFlag, 9> kStatusFlags{{
    {QLatin1StringView("mains_input"), &StatusFlags::MainsInput},
    {QLatin1StringView("relay_pulled"), &StatusFlags::RelayPulled},
    {QLatin1StringView("phase_locked"), &StatusFlags::PhaseLocked},
    {QLatin1StringView("inverter_working"), &StatusFlags::InverterWorking},
    {QLatin1StringView("output_active"), &StatusFlags::OutputActive},
    {QLatin1StringView("pv_available"), &StatusFlags::PvAvailable},
    {QLatin1StringView("mppt_charging"), &StatusFlags::MpptCharging},
    {QLatin1StringView("mains_charging"), &StatusFlags::MainsCharging},
    {QLatin1StringView("charging"), &StatusFlags::Charging},
}};

// Kept out of kStatusFlags because it has no member there: DeviceStateJson() works it out from two
// registers.
constexpr QLatin1StringView kFaultFlag("fault");

// The nine keys of kStatusFlags at positions 0 to 8, then the fault key at position 9.
constexpr std::array<QLatin1StringView, 10> kStatusFlagKeys = [] {
    std::array<QLatin1StringView, 10> keys{};
    for (std::size_t i = 0; i < kStatusFlags.size(); ++i)
        keys[i] = kStatusFlags[i].key;
    keys[kStatusFlags.size()] = kFaultFlag;
    return keys;
}();

// kWh to the watt-hour: the energy dashboard needs no more, and a counter
// that grows by rounding noise would look like consumption.
double wattHours(double kWh)
{
    // 1.23456 kWh becomes 1234.56, is rounded to 1235 and returned as 1.235.
    return std::round(kWh * 1000.0) / 1000.0;
}

} // namespace

std::span<const QLatin1StringView> StatusTextKeys()
{
    // The array has static storage, so the span stays valid after the call.
    return kStatusTextKeys;
}

std::span<const QLatin1StringView> StatusFlagKeys()
{
    return kStatusFlagKeys;
}

QJsonObject DeviceStateJson(const HistorySample &sample, const DeviceEnergies &energies)
{
    QJsonObject state;
    // Without registers the object stays empty, without even time or name, and the payload is
    // "{}".
    if (!sample.registers)
        return state;
    const LiveRegisters &registers = *sample.registers;
    state.insert(QLatin1StringView("time"),
                 QDateTime::fromMSecsSinceEpoch(sample.utcMs, Qt::UTC).toString(Qt::ISODateWithMs));
    state.insert(QLatin1StringView("station"), sample.station);
    state.insert(QLatin1StringView("name"), sample.deviceName);
    for (const LiveQuantity *q : RecordedQuantities())
        state.insert(q->key, registers.value(*q));
    state.insert(kSolarEnergyKey, wattHours(energies.solarKWh));
    state.insert(kOutputEnergyKey, wattHours(energies.outputKWh));

    // The window's texts in degrees Celsius, the unit the device counts in.
    StatusPictureMemory pictures;
    // The picture memory is new on each call, so nothing in it carries over from another sample or
    // device.
    const StatusDisplay display = DecodeStatusDisplay(registers, TemperatureUnitIndex::Celsius,
                                                      TemperatureUnitIndex::Celsius, pictures);
    QJsonObject status;
    for (const StatusText &t : kStatusTexts)
        status.insert(t.key, display.text(t.controlId));
    // Texts and flags go into objects of their own because they share keys: "mains_input" is a
    // text here and a boolean under "flags".
    state.insert(QLatin1StringView("status"), status);

    QJsonObject flags;
    for (const StatusFlag &f : kStatusFlags)
        flags.insert(f.key, display.flags.*f.flag);
    // Either fault register is enough: 0 and 3 give true, 0 and 0 false. The warning registers do
    // not count.
    flags.insert(kFaultFlag, registers[LiveSlot::InverterFault] != 0 || registers[LiveSlot::MpptFault] != 0);
    state.insert(QLatin1StringView("flags"), flags);
    return state;
}

QByteArray DeviceStatePayload(const HistorySample &sample, const DeviceEnergies &energies)
{
    return QJsonDocument(DeviceStateJson(sample, energies)).toJson(QJsonDocument::Compact);
}

QJsonObject DeviceFaultJson(const LiveRegisters &registers)
{
    QJsonObject fault;
    for (const LiveQuantity *q : RecordedQuantities()) {
        if (q->kind != LiveQuantityKind::Code)
            continue;
        // Looked up as an unsigned word: a register holding -1 is code 65535.
        const auto code = static_cast<quint16>(registers.word(LiveSlotOfRegister(q->registerNumber)));
        QJsonObject entry;
        entry.insert(QLatin1StringView("code"), registers.value(*q));
        entry.insert(QLatin1StringView("text"), FaultCodeText(code));
        // A code of zero gets its entry as well, so a fault that clears shows up as a changed
        // entry when DeviceRoster::takeSample() compares the objects.
        fault.insert(q->key, entry);
    }
    return fault;
}
