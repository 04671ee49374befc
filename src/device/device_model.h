// What the live registers mean, in one place: a table of every register the
// pollers read (its key, block, scale, sign and unit), the registers of one
// device as it sent them, and the powers worked out from them. The main
// window, the diagnostic page and the overview read live values through
// here, so that a register means the same in each; a power is worked out
// here too, in one of the two roundings named below.
//
// Whatever records or publishes the live values walks the table:
//
//   for (const LiveQuantity &q : LiveQuantities())
//       publish(q.key, registers.text(q), q.unit);
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

struct LiveRegisters;

enum class LiveQuantityKind {
    StatusBits,  // a word of status bits
    Reserved,    // polled with its block, carries nothing the program uses
    Code,        // a fault or warning code, named by FaultCodeText
    Measurement,
    Derived,     // worked out from other registers, no register of its own
};

struct LiveQuantity
{
    // Stable name for files and topics: lower case, words joined by '_'.
    QLatin1StringView key;
    LiveQuantityKind kind;
    // -1 for a derived quantity.
    int registerNumber;
    // Index in kLiveBlocks of the block the register is read with; -1 for
    // a derived quantity.
    int block;
    // The device counts in units of the last decimal: the value is the raw
    // number divided by ten to this power.
    int decimals;
    // The register is a signed 16-bit number (two's complement).
    bool isSigned;
    // Empty for none.
    QStringView unit;
    // A derived quantity's raw number (in units of its last decimal).
    qint64 (*derive)(const LiveRegisters &) = nullptr;

    double scale() const;
    bool derived() const { return kind == LiveQuantityKind::Derived; }
};

// Where each polled register is kept in LiveRegisters, which is also its
// position in LiveQuantities(): registers 0..9 at 0..9, 100..111 at 10..21.
namespace LiveSlot {
enum : int {
    // Registers 0..9.
    StatusWord0 = 0,
    StatusWord1 = 1,
    StatusWord2 = 2,
    Reserved3 = 3,
    Reserved4 = 4,
    Reserved5 = 5,
    InverterFault = 6,
    InverterWarning = 7,
    MpptFault = 8,
    MpptWarning = 9,
    // Registers 100..105.
    OutputCurrent = 10,    // 0.1 A
    OutputVoltage = 11,    // 1 V
    GridVoltage = 12,      // 1 V
    MpptCurrent = 13,      // 0.1 A
    DcBusVoltage = 14,     // 1 V
    BatteryVoltage = 15,   // 0.1 V
    // Registers 106..111.
    PvVoltage = 16,        // 0.1 V
    PvCurrent = 17,        // 0.1 A
    InverterTemperature = 18, // degrees Celsius, signed 16-bit
    MpptTemperature = 19,  // degrees Celsius, signed 16-bit
    LoadPercent = 20,      // % of the rated output
    BatteryLevelRegister = 21, // 0..100 and more
};
} // namespace LiveSlot

// Positions of the derived quantities in LiveQuantities(), after the
// registers.
namespace DerivedQuantity {
enum : int {
    OutputPower = 22, // W
    SolarPower = 23,  // W, hundredths
};
} // namespace DerivedQuantity

constexpr int LiveSlotOfRegister(int registerNumber)
{
    return registerNumber >= 100 ? registerNumber - 90 : registerNumber;
}

// Every live quantity: the polled registers in slot order, then the derived
// quantities.
std::span<const LiveQuantity> LiveQuantities();
// The polled registers alone, in slot order.
std::span<const LiveQuantity> PolledQuantities();
// The quantity with this key; nullptr when there is none.
const LiveQuantity *FindLiveQuantity(QStringView key);

// The live registers of one device, as it sent them, and nothing worked out
// from them. A register not yet received reads 0.
struct LiveRegisters
{
    static constexpr int kSlotCount = 22;

    // Each slot holds its register as read, 0..65535.
    std::array<qint32, kSlotCount> values{};

    qint32 &operator[](int slot) { return values.at(static_cast<std::size_t>(slot)); }
    qint32 operator[](int slot) const { return values.at(static_cast<std::size_t>(slot)); }

    // Keeps a register of a reply; a register outside the live blocks has
    // no slot and is not kept.
    void setRegister(int registerNumber, quint16 value);
    // A slot's 16 bits as the device sent them.
    quint16 word(int slot) const { return static_cast<quint16>((*this)[slot] & 0xFFFF); }

    // A quantity in units of its last decimal: a register as the device
    // means it (signed where the table says so), a derived quantity as
    // worked out from the registers.
    qint64 raw(const LiveQuantity &quantity) const;
    double value(const LiveQuantity &quantity) const;
    // Nothing for a key that is not in the table.
    std::optional<double> value(QStringView key) const;
    // The value with the quantity's decimals, without unit: "26.2", "-5".
    QString text(const LiveQuantity &quantity) const;
};

// A voltage to the nearest ten volts, halves up. The main window shows the
// output voltage so, and works its output power out with it.
constexpr qint32 ToNearestTenVolts(qint32 volts)
{
    return (volts + 5) / 10 * 10;
}

// Two ways of working a power out of the same two registers. The main
// window's boxes show the power of the values they show beside it, in whole
// watts or hundredths; the overview's bars stand for a coarser figure, the
// exact product cut to a multiple of ten watts. 10.5 A at 231 V is 2415 W in
// the main window (231 V shows as 230 V) and 2420 W in the overview.

// Watts at the inverter's output: the output current (0.1 A) times the
// output voltage to the nearest ten volts, in whole watts. Any two register
// values fit: at most 6553.5 A x 65540 V. The "output_power" quantity.
double OutputPowerAtRoundedVoltage(quint16 outputCurrent, quint16 outputVoltage);
double OutputPowerAtRoundedVoltage(const LiveRegisters &registers);
// Watts the MPPT charger brings to the battery: the MPPT current (0.1 A)
// times the battery voltage (0.1 V), to the hundredth of a watt, as exactly
// as the two registers give it. The "solar_power" quantity.
double SolarPowerToHundredths(quint16 mpptCurrent, quint16 batteryVoltage);
double SolarPowerToHundredths(const LiveRegisters &registers);

// Watts at the inverter's output: the output current (0.1 A) times the
// output voltage (1 V) as read, truncated to a multiple of 10 W
// (I x U / 100 x 10). The product is taken on 64 bits; the result of any
// two registers, at most 429483620 W, fits 32 bits.
qint32 OutputPowerTruncatedToTens(quint16 outputCurrent, quint16 outputVoltage);
qint32 OutputPowerTruncatedToTens(const LiveRegisters &registers);
// Watts the MPPT charger brings: the MPPT current (0.1 A) times the battery
// voltage (0.1 V), truncated to a multiple of 10 W (I x U / 1000 x 10).
qint32 SolarPowerTruncatedToTens(quint16 mpptCurrent, quint16 batteryVoltage);
qint32 SolarPowerTruncatedToTens(const LiveRegisters &registers);
