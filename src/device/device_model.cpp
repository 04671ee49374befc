#include "device_model.h"

#include "register_map.h"

#include <cmath>

namespace {

using Kind = LiveQuantityKind;

// The block a register is polled with, so that the table cannot disagree
// with the pollers.
constexpr int blockOf(int registerNumber)
{
    // A block runs from start up to, but not including, start + count. A register in none of them
    // gets -1, the mark a derived quantity carries too.
    for (std::size_t i = 0; i < kLiveBlocks.size(); ++i) {
        const RegisterBlock &b = kLiveBlocks[i];
        if (registerNumber >= b.start && registerNumber < b.start + b.count)
            return int(i);
    }
    return -1;
}

// The key must be a string literal or live as long: the entry keeps a view of it, not a copy.
constexpr LiveQuantity polled(int registerNumber, const char *key, Kind kind, int decimals = 0,
                              QStringView unit = {}, bool isSigned = false)
{
    return {QLatin1StringView(key), kind, registerNumber, blockOf(registerNumber), decimals, isSigned, unit};
}

constexpr LiveQuantity derived(const char *key, int decimals, QStringView unit, qint64 (*derive)(const LiveRegisters &))
{
    return {QLatin1StringView(key), Kind::Derived, -1, -1, decimals, false, unit, derive};
}

// Tenths of an ampere times a multiple of ten volts: whole watts, at most
// 65535 x 6554, far inside 64 bits.
qint64 outputPowerWatts(quint16 outputCurrent, quint16 outputVoltage)
{
    // The division is exact, since the rounded voltage is a multiple of ten. For 12.3 A and 234 V:
    // 123 x (230 / 10) = 2829 W.
    return qint64(outputCurrent) * (ToNearestTenVolts(outputVoltage) / 10);
}

// Tenths of an ampere times tenths of a volt: hundredths of a watt. The
// product of two registers needs 32 bits unsigned.
qint64 solarPowerHundredths(quint16 mpptCurrent, quint16 batteryVoltage)
{
    // Widening one factor first keeps the product out of int, which 65535 x 65535 would overflow.
    // For 10.5 A and 26.2 V: 105 x 262 = 27510, shown as 275.10 W.
    return qint64(mpptCurrent) * batteryVoltage;
}

qint64 deriveOutputPower(const LiveRegisters &r)
{
    return outputPowerWatts(r.word(LiveSlot::OutputCurrent), r.word(LiveSlot::OutputVoltage));
}

qint64 deriveSolarPower(const LiveRegisters &r)
{
    return solarPowerHundredths(r.word(LiveSlot::MpptCurrent), r.word(LiveSlot::BatteryVoltage));
}

constexpr QStringView kAmpere = u"A";
constexpr QStringView kVolt = u"V";
constexpr QStringView kCelsius = u"\u00b0C";
constexpr QStringView kPercent = u"%";
constexpr QStringView kWatt = u"W";

// Registers 3..5 carry nothing the program uses.
constexpr std::array<LiveQuantity, LiveRegisters::kSlotCount + 2> kQuantities{{
    polled(0, "status_word_0", Kind::StatusBits),
    polled(1, "status_word_1", Kind::StatusBits),
    polled(2, "status_word_2", Kind::StatusBits),
    polled(3, "reserved_3", Kind::Reserved),
    polled(4, "reserved_4", Kind::Reserved),
    polled(5, "reserved_5", Kind::Reserved),
    // Codes are signed, as FaultCodeText reads them.
    polled(6, "inverter_fault_code", Kind::Code, 0, {}, true),
    polled(7, "inverter_warning_code", Kind::Code, 0, {}, true),
    polled(8, "mppt_fault_code", Kind::Code, 0, {}, true),
    polled(9, "mppt_warning_code", Kind::Code, 0, {}, true),

    polled(100, "output_current", Kind::Measurement, 1, kAmpere),
    polled(101, "output_voltage", Kind::Measurement, 0, kVolt),
    polled(102, "grid_voltage", Kind::Measurement, 0, kVolt),
    polled(103, "mppt_current", Kind::Measurement, 1, kAmpere),
    polled(104, "dc_bus_voltage", Kind::Measurement, 0, kVolt),
    polled(105, "battery_voltage", Kind::Measurement, 1, kVolt),
    polled(106, "pv_voltage", Kind::Measurement, 1, kVolt),
    polled(107, "pv_current", Kind::Measurement, 1, kAmpere),
    polled(108, "inverter_temperature", Kind::Measurement, 0, kCelsius, true),
    polled(109, "mppt_temperature", Kind::Measurement, 0, kCelsius, true),
    polled(110, "load_percent", Kind::Measurement, 0, kPercent),
    polled(111, "battery_level", Kind::Measurement, 0, kPercent),

    derived("output_power", 0, kWatt, deriveOutputPower),
    derived("solar_power", 2, kWatt, deriveSolarPower),
}};

// The enum positions are written apart from the table; a row added, removed or swapped that shifts
// the derived entries stops the build here.
static_assert(kQuantities[DerivedQuantity::OutputPower].derive == deriveOutputPower);
static_assert(kQuantities[DerivedQuantity::SolarPower].derive == deriveSolarPower);

double tenToThe(int decimals)
{
    return std::pow(10.0, decimals);
}

} // namespace

double LiveQuantity::scale() const
{
    return 1.0 / tenToThe(decimals);
}

std::span<const LiveQuantity> LiveQuantities()
{
    return kQuantities;
}

std::span<const LiveQuantity> PolledQuantities()
{
    return std::span<const LiveQuantity>(kQuantities).first(LiveRegisters::kSlotCount);
}

const LiveQuantity *FindLiveQuantity(QStringView key)
{
    for (const LiveQuantity &q : kQuantities) {
        if (key == q.key)
            return &q;
    }
    return nullptr;
}

void LiveRegisters::setRegister(int registerNumber, quint16 value)
{
    const int slot = LiveSlotOfRegister(registerNumber);
    // The last test refuses numbers that fall between the blocks. Register 105 goes to slot 15,
    // whose row says 105; register 12 would land in slot 12, which belongs to register 102, and
    // would overwrite the grid voltage.
    if (slot < 0 || slot >= kSlotCount || kQuantities[std::size_t(slot)].registerNumber != registerNumber)
        return;
    (*this)[slot] = value;
}

qint64 LiveRegisters::raw(const LiveQuantity &quantity) const
{
    // Must come before the slot lookup: a derived quantity has register number -1, for which at()
    // would throw.
    if (quantity.derive)
        return quantity.derive(*this);
    const quint16 w = word(LiveSlotOfRegister(quantity.registerNumber));
    // The same word 0xFFFB reads -5 when signed and 65531 when not.
    return quantity.isSigned ? qint64(static_cast<qint16>(w)) : qint64(w);
}

double LiveRegisters::value(const LiveQuantity &quantity) const
{
    // Divided, not multiplied by the scale: 262 reads 26.2, not 26.200000000000003.
    return double(raw(quantity)) / tenToThe(quantity.decimals);
}

std::optional<double> LiveRegisters::value(QStringView key) const
{
    if (const LiveQuantity *q = FindLiveQuantity(key))
        return value(*q);
    return std::nullopt;
}

QString LiveRegisters::text(const LiveQuantity &quantity) const
{
    // QString::number() ignores the user's locale, so the decimal sign is a point everywhere.
    return QString::number(value(quantity), 'f', quantity.decimals);
}

double OutputPowerAtRoundedVoltage(quint16 outputCurrent, quint16 outputVoltage)
{
    LiveRegisters registers;
    registers[LiveSlot::OutputCurrent] = outputCurrent;
    registers[LiveSlot::OutputVoltage] = outputVoltage;
    return OutputPowerAtRoundedVoltage(registers);
}

double OutputPowerAtRoundedVoltage(const LiveRegisters &registers)
{
    return registers.value(kQuantities[DerivedQuantity::OutputPower]);
}

double SolarPowerToHundredths(quint16 mpptCurrent, quint16 batteryVoltage)
{
    LiveRegisters registers;
    registers[LiveSlot::MpptCurrent] = mpptCurrent;
    registers[LiveSlot::BatteryVoltage] = batteryVoltage;
    return SolarPowerToHundredths(registers);
}

double SolarPowerToHundredths(const LiveRegisters &registers)
{
    return registers.value(kQuantities[DerivedQuantity::SolarPower]);
}

qint32 OutputPowerTruncatedToTens(quint16 outputCurrent, quint16 outputVoltage)
{
    return static_cast<qint32>(qint64(outputCurrent) * outputVoltage / 100 * 10);
}

qint32 OutputPowerTruncatedToTens(const LiveRegisters &registers)
{
    return OutputPowerTruncatedToTens(registers.word(LiveSlot::OutputCurrent), registers.word(LiveSlot::OutputVoltage));
}

qint32 SolarPowerTruncatedToTens(quint16 mpptCurrent, quint16 batteryVoltage)
{
    return static_cast<qint32>(qint64(mpptCurrent) * batteryVoltage / 1000 * 10);
}

qint32 SolarPowerTruncatedToTens(const LiveRegisters &registers)
{
    return SolarPowerTruncatedToTens(registers.word(LiveSlot::MpptCurrent), registers.word(LiveSlot::BatteryVoltage));
}
