#include "diagnostic_poll.h"

#include "modbus_link.h"
#include "texts.h"

namespace {

struct ReadBlock
{
    qint16 start;
    qint16 count;
};

// The main window's rotation, so each block repeats every third request.
constexpr std::array<ReadBlock, 3> kRotation{{{100, 6}, {106, 6}, {0, 10}}};

constexpr qint16 kStatusStart = 0;
constexpr qint16 kMeasurementStart = 100;
constexpr qint16 kMoreMeasurementStart = 106;

// Register k of a read reply starts at this byte.
constexpr qint16 kFirstDataByte = 3;

enum StatusRegister : size_t { InverterFault = 6, InverterWarning = 7, MpptFault = 8, MpptWarning = 9 };

// Offsets from register 100.
enum MeasurementRegister : size_t {
    OutputCurrent = 0,
    OutputVoltage = 1,
    GridVoltage = 2,
    MpptCurrent = 3,
    BusVoltage = 4,
    BatteryVoltage = 5,
    PvVoltage = 6,
    InverterTemperature = 8,
    MpptTemperature = 9,
};

// Whole numbers are shown as the device's signed 16-bit values.
qint16 asSigned(quint16 v) { return static_cast<qint16>(v); }
// Tenths shown as whole units, the fraction dropped.
float wholeTenths(quint16 v) { return float(v / 10); }

} // namespace

bool DiagnosticFields::bit(int group, int bit) const
{
    if (group < 0 || group >= DiagnosticBits::kGroups || bit < 0 || bit >= DiagnosticBits::kBitsPerGroup)
        return false;
    return (statusWords[size_t(group)] >> bit) & 1;
}

QString DiagnosticNumberText(qint16 value)
{
    return QString::number(value);
}

QString DiagnosticNumberText(float value)
{
    return QString::number(double(value), 'g', 6);
}

DiagnosticPoll::DiagnosticPoll(CModbusLink &link)
    : m_link(link)
{
}

DiagnosticPoll::Block DiagnosticPoll::PollStep(std::optional<qint16> station)
{
    if (!station)
        return Block::None;
    // Looked up on every step, so a new selection is asked on this very step.
    m_link.stationAddress = *station;

    const Block taken = takeReply();

    const ReadBlock &next = kRotation[size_t(m_rotation)];
    m_link.readStart = next.start;
    m_link.readCount = next.count;
    m_rotation = static_cast<qint16>((m_rotation + 1) % int(kRotation.size()));
    m_link.SendReadRequest();
    return taken;
}

DiagnosticPoll::Block DiagnosticPoll::takeReply()
{
    if (m_link.ReadReply() != ReplyStatus::ReadValid)
        return Block::None;

    // The link's read fields still describe the request this reply answers.
    const auto registerAt = [this](int k) {
        return static_cast<quint16>(m_link.RegisterAt(static_cast<qint16>(kFirstDataByte + 2 * k)));
    };
    switch (m_link.readStart) {
    case kStatusStart:
        for (size_t k = 0; k < m_status.size(); ++k)
            m_status[k] = registerAt(int(k));
        ApplyStatusBlock(m_fields, m_status);
        return Block::Status;
    case kMeasurementStart:
        for (size_t k = 0; k < 6; ++k)
            m_measurements[k] = registerAt(int(k));
        ApplyMeasurementBlock(m_fields, m_measurements);
        return Block::Measurements;
    case kMoreMeasurementStart:
        for (size_t k = 0; k < 6; ++k)
            m_measurements[6 + k] = registerAt(int(k));
        ApplyMoreMeasurementBlock(m_fields, m_measurements);
        return Block::MoreMeasurements;
    default:
        return Block::None;
    }
}

void DiagnosticPoll::ApplyStatusBlock(DiagnosticFields &fields, const std::array<quint16, 10> &registers)
{
    for (size_t group = 0; group < fields.statusWords.size(); ++group)
        fields.statusWords[group] = registers[group];
    fields.inverterFault = FaultCodeText(registers[InverterFault]);
    fields.inverterWarning = FaultCodeText(registers[InverterWarning]);
    fields.mpptFault = FaultCodeText(registers[MpptFault]);
    fields.mpptWarning = FaultCodeText(registers[MpptWarning]);
}

void DiagnosticPoll::ApplyMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers)
{
    fields.outputCurrent = wholeTenths(registers[OutputCurrent]);
    fields.outputVoltage = asSigned(registers[OutputVoltage]);
    fields.gridVoltage = asSigned(registers[GridVoltage]);
    fields.mpptCurrent = float(registers[MpptCurrent]);
    fields.busVoltage = asSigned(registers[BusVoltage]);
    fields.batteryVoltage = wholeTenths(registers[BatteryVoltage]);
}

void DiagnosticPoll::ApplyMoreMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers)
{
    fields.pvVoltage = wholeTenths(registers[PvVoltage]);
    fields.inverterTemperature = asSigned(registers[InverterTemperature]);
    fields.mpptTemperature = asSigned(registers[MpptTemperature]);
}
