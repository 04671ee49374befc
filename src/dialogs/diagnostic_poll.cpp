#include "diagnostic_poll.h"

#include "device_model.h"
#include "modbus_link.h"
#include "texts.h"
#include "window_timers.h"

#include <cmath>

namespace {

// Indexes of the live blocks.
enum LiveBlock : int { Measurements = 0, MoreMeasurements = 1, Status = 2 };

// Whole numbers are shown as the device's signed 16-bit values.
qint16 asSigned(quint16 v) { return static_cast<qint16>(v); }

// Measurements with a decimal are shown as whole units, the fraction dropped.
float wholeUnits(const LiveRegisters &live, int slot)
{
    return float(std::trunc(live.value(PolledQuantities()[static_cast<size_t>(slot)])));
}

// The page's copy of registers 0..9, or of 100..111, as the device model
// keeps them.
template<size_t N>
LiveRegisters asLiveRegisters(int block, const std::array<quint16, N> &registers)
{
    LiveRegisters live;
    const int first = kLiveBlocks[static_cast<size_t>(block)].start;
    for (size_t k = 0; k < N; ++k)
        live.setRegister(first + int(k), registers[k]);
    return live;
}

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
    const LiveRegisters live = asLiveRegisters(Status, registers);
    for (size_t group = 0; group < fields.statusWords.size(); ++group)
        fields.statusWords[group] = live.word(LiveSlot::StatusWord0 + int(group));
    fields.inverterFault = FaultCodeText(live.word(LiveSlot::InverterFault));
    fields.inverterWarning = FaultCodeText(live.word(LiveSlot::InverterWarning));
    fields.mpptFault = FaultCodeText(live.word(LiveSlot::MpptFault));
    fields.mpptWarning = FaultCodeText(live.word(LiveSlot::MpptWarning));
}

void DiagnosticPoll::ApplyMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers)
{
    const LiveRegisters live = asLiveRegisters(Measurements, registers);
    fields.outputCurrent = wholeUnits(live, LiveSlot::OutputCurrent);
    fields.outputVoltage = asSigned(live.word(LiveSlot::OutputVoltage));
    fields.gridVoltage = asSigned(live.word(LiveSlot::GridVoltage));
    // The page shows the MPPT current in the device's tenths of an ampere.
    fields.mpptCurrent = float(live.word(LiveSlot::MpptCurrent));
    fields.busVoltage = asSigned(live.word(LiveSlot::DcBusVoltage));
    fields.batteryVoltage = wholeUnits(live, LiveSlot::BatteryVoltage);
}

void DiagnosticPoll::ApplyMoreMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers)
{
    const LiveRegisters live = asLiveRegisters(Measurements, registers);
    fields.pvVoltage = wholeUnits(live, LiveSlot::PvVoltage);
    fields.inverterTemperature = asSigned(live.word(LiveSlot::InverterTemperature));
    fields.mpptTemperature = asSigned(live.word(LiveSlot::MpptTemperature));
}
