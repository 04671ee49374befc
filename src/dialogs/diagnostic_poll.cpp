/*
 * Asks a device for three register blocks in turn over the Modbus bus and turns each answer into
 * the fields a diagnostic page shows. AttachBus() must come before a step can ask anything; after
 * that OnPollTimer() drives PollStep(), which lets the bus do its work and asks for the next block
 * when the client is free. Answers arrive in onCompletion(), which has the words copied into
 * m_status or m_measurements and decoded into m_fields, and usually asks for the next block
 * itself. m_taken carries the news of a taken block from there to the next step.
 */
#include "diagnostic_poll.h"

#include "device_model.h"
#include "modbus_bus.h"
#include "texts.h"
#include "window_timers.h"

#include <cmath>
#include <utility>

namespace {

// Indexes of the live blocks.
enum LiveBlock : int { Measurements = 0, MoreMeasurements = 1, Status = 2 };

// Whole numbers are shown as the device's signed 16-bit values.
qint16 asSigned(quint16 v) { return static_cast<qint16>(v); }

// Measurements with a decimal are shown as whole units, the fraction dropped.
float wholeUnits(const LiveRegisters &live, int slot)
{
    // Truncation goes towards zero: 52.7 becomes 52 and -3.9 becomes -3. The slot is also the
    // index into PolledQuantities(), so both must keep the same order.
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
    // With a status word of 0x0004, bit 2 shifts down to 1 and reads true; bit 1 leaves 2, whose
    // lowest bit is 0, and reads false.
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

DiagnosticPoll::DiagnosticPoll(TimerControl &timers)
    : m_timers(timers)
{
}

void DiagnosticPoll::AttachBus(std::shared_ptr<ModbusBus> bus)
{
    m_client = std::make_unique<BusClient>(std::move(bus), BusPriority::Poll);
    // The callback captures this, so the poll must stay at its address while the client lives.
    m_client->setCompletion([this](const BusRequest &asked, const BusResult &result) { onCompletion(asked, result); });
}

void DiagnosticPoll::Start()
{
    m_timers.SetTimer(kPollTimerId, kPollPeriodMs);
}

void DiagnosticPoll::Stop()
{
    m_timers.KillTimer(kPollTimerId);
    // From here on PollStep() returns at its null check, while the fields and raw registers keep
    // their last values.
    m_client.reset();
}

DiagnosticPoll::Block DiagnosticPoll::OnPollTimer(std::optional<qint16> station)
{
    // Killed for the length of the step and armed anew after it, so the 200 ms run from the end of
    // a step and no expiry falls inside one.
    m_timers.KillTimer(kPollTimerId);
    const Block taken = PollStep(station);
    m_timers.SetTimer(kPollTimerId, kPollPeriodMs);
    return taken;
}

DiagnosticPoll::Block DiagnosticPoll::PollStep(std::optional<qint16> station)
{
    // Leaves before m_taken is emptied, so a block already taken is still reported by the next
    // step that has a station.
    if (!station || !m_client)
        return Block::None;
    // Looked up on every step, so a new selection is asked on this very step.
    m_station = *station;
    m_client->bus().update();
    // Read after update(), so a block completed during that call is returned by this very step.
    // The exchange makes sure a block is reported once; of several taken since the last step only
    // the last is returned.
    const Block taken = std::exchange(m_taken, Block::None);
    askNext();
    return taken;
}

void DiagnosticPoll::askNext()
{
    // onCompletion() may already have asked for the next block, and a second request here would
    // break the rule of one at a time.
    if (m_client->busy())
        return;
    const RegisterBlock &next = m_rotation.next();
    m_client->ask(BusRequest::read(m_station, next.start, next.count));
}

void DiagnosticPoll::onCompletion(const BusRequest &asked, const BusResult &result)
{
    // Nothing went out: the same block is asked on the next step.
    if (result.outcome == BusOutcome::PortLost || result.outcome == BusOutcome::NotSent)
        return;
    // Moves on even when the reply was an error or never came, so one unanswered block does not
    // hold up the other two.
    m_rotation.advance();
    if (result.status == ReplyStatus::ReadValid) {
        // The block is found from the address asked, because the rotation already points to the
        // next one.
        m_taken = takeBlock(LiveBlockIndex(asked.start), result);
        if (m_blockTaken && m_taken != Block::None)
            m_blockTaken(m_taken);
    }
    // Whatever the device answered, the line is free: the next block goes
    // at once. A request given up waits for the timer.
    if (result.outcome != BusOutcome::NoReply)
        askNext();
}

DiagnosticPoll::Block DiagnosticPoll::takeBlock(int block, const BusResult &result)
{
    const auto registerAt = [&result](int k) { return static_cast<quint16>(result.registerAt(k)); };
    switch (block) {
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
        // The reply counts from 0 again: its word 0 is register 106 and goes to index 6, its word
        // 5 is register 111 and goes to index 11. The first half stays as last read.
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
    // Measurements, not MoreMeasurements, because the array starts at register 100 here too;
    // starting at 106 would file each word six registers too high.
    const LiveRegisters live = asLiveRegisters(Measurements, registers);
    fields.pvVoltage = wholeUnits(live, LiveSlot::PvVoltage);
    fields.inverterTemperature = asSigned(live.word(LiveSlot::InverterTemperature));
    fields.mpptTemperature = asSigned(live.word(LiveSlot::MpptTemperature));
}
