#include "diagnostic_poll.h"

#include "modbus_link.h"
#include "texts.h"
#include "window_timers.h"

namespace {

// Indexes of the live blocks.
enum LiveBlock : int { Measurements = 0, MoreMeasurements = 1, Status = 2 };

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

DiagnosticPoll::DiagnosticPoll(CModbusLink &link, TimerControl &timers)
    : m_link(link)
    , m_timers(timers)
{
}

void DiagnosticPoll::Start()
{
    m_timers.SetTimer(kPollTimerId, kPollPeriodMs);
}

void DiagnosticPoll::Stop()
{
    m_timers.KillTimer(kPollTimerId);
}

DiagnosticPoll::Block DiagnosticPoll::OnPollTimer(std::optional<qint16> station)
{
    m_timers.KillTimer(kPollTimerId);
    const Block taken = PollStep(station);
    m_timers.SetTimer(kPollTimerId, kPollPeriodMs);
    return taken;
}

DiagnosticPoll::Block DiagnosticPoll::ReplyNotified(std::optional<qint16> station)
{
    return PollStep(station);
}

DiagnosticPoll::Block DiagnosticPoll::PollStep(std::optional<qint16> station)
{
    if (!station)
        return Block::None;
    // Looked up on every step, so a new selection is asked on this very step.
    m_link.stationAddress = *station;

    const Block taken = takeReply();

    const RegisterBlock &next = m_rotation.next();
    m_link.readStart = next.start;
    m_link.readCount = next.count;
    if (m_link.SendReadRequest()) {
        m_blockAsked = m_rotation.nextIndex();
        m_rotation.advance();
    }
    return taken;
}

DiagnosticPoll::Block DiagnosticPoll::takeReply()
{
    if (m_link.ReadReply() != ReplyStatus::ReadValid)
        return Block::None;

    const ReplyView reply = m_link.reply();
    const auto registerAt = [&reply](int k) { return static_cast<quint16>(reply.registerAt(k)); };
    switch (m_blockAsked) {
    case Status:
        for (size_t k = 0; k < m_status.size(); ++k)
            m_status[k] = registerAt(int(k));
        ApplyStatusBlock(m_fields, m_status);
        return Block::Status;
    case Measurements:
        for (size_t k = 0; k < 6; ++k)
            m_measurements[k] = registerAt(int(k));
        ApplyMeasurementBlock(m_fields, m_measurements);
        return Block::Measurements;
    case MoreMeasurements:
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
