#include "poll_cycle.h"

#include "artwork_ids.h"
#include "modbus_link.h"
#include "texts.h"
#include "window_timers.h"

PollCycle::PollCycle(CModbusLink &link, LiveRegisters &registers, PollCycleHost &host, TimerControl &timers)
    : m_link(link)
    , m_registers(registers)
    , m_host(host)
    , m_timers(timers)
{
}

void PollCycle::OnPollTimer()
{
    m_timers.KillTimer(kPollTimerId);
    PollStep();
    if (m_displayDelay >= kDisplayDelayTicks) {
        m_host.UpdateStatusDisplay();
        m_displayDelay = kDisplayDelayTicks;
    } else {
        ++m_displayDelay;
    }
    m_host.AnimatePowerFlow();
    m_timers.SetTimer(kPollTimerId, kPollPeriodMs);
    m_host.AnimateBattery();
}

void PollCycle::OnAnimationTimer()
{
    m_timers.KillTimer(kAnimationTimerId);
    m_host.AnimatePowerFlow();
    m_timers.SetTimer(kAnimationTimerId, kAnimationPeriodMs);
}

void PollCycle::PollStep()
{
    // With no device there is nobody to ask; whatever is on the line stays
    // for the step that has a device again.
    const std::optional<qint16> station = m_host.SelectedStation();
    if (!station)
        return;
    // Looked up on every step, so a new selection is asked on this very step.
    m_link.stationAddress = *station;

    const qint16 status = m_link.ReadReply();
    bool answered = false;
    if (status == ReplyStatus::WriteAcknowledged && m_lastRequest == Request::Write) {
        // A command queued while this write was on the line is still to go.
        if (m_queuedValue == m_lastWriteValue)
            m_writePending = false;
        answered = true;
    } else if (status == ReplyStatus::ReadValid && m_lastRequest == Request::Read) {
        storeBlock(m_lastReadBlock);
        answered = true;
    }
    followReplies(answered);
    // Any other status leaves everything as it was: the display keeps the
    // last values and a pending write goes out again.

    sendNextRequest();
}

void PollCycle::followReplies(bool answered)
{
    m_ticksWithoutReply = answered ? 0 : m_ticksWithoutReply + 1;
    const bool live = m_ticksWithoutReply < kStaleTicks;
    if (live != m_live) {
        m_live = live;
        m_host.ShowLive(live);
    }
}

void PollCycle::DeviceChanged()
{
    m_ticksWithoutReply = 0;
    // The numbers shown are the selected device's own.
    m_link.resetStatistics();
    if (!m_live) {
        m_live = true;
        m_host.ShowLive(true);
    }
}

void PollCycle::sendNextRequest()
{
    // The rotation moves on with every request that goes out; the block of
    // a step that sends a write is skipped for this round. While the device
    // has yet to answer, nothing goes out and nothing moves.
    const RegisterBlock &next = m_rotation.next();
    m_link.readStart = next.start;
    m_link.readCount = next.count;
    if (m_writePending) {
        m_link.writeRegister = Register::Command;
        m_link.writeValue = m_queuedValue;
        if (!m_link.SendWriteRequest())
            return;
        m_lastRequest = Request::Write;
        m_lastWriteValue = m_queuedValue;
    } else {
        if (!m_link.SendReadRequest())
            return;
        m_lastRequest = Request::Read;
        m_lastReadBlock = m_rotation.nextIndex();
    }
    m_rotation.advance();
}

void PollCycle::storeBlock(int block)
{
    const RegisterBlock &b = kLiveBlocks[static_cast<std::size_t>(block)];
    const ReplyView reply = m_link.reply();
    for (int k = 0; k < b.count; ++k)
        m_registers[LiveSlotOfRegister(b.start + k)] = reply.registerAt(k);
}

void PollCycle::QueueCommand(qint16 value)
{
    // The link's write fields are filled when the write goes out.
    m_queuedValue = value;
    m_writePending = true;
}

void PollCycle::CommandPressed(qint16 commandValue)
{
    // The press restarts the poll period, so the write goes out one full
    // period later.
    StopTimers();
    QueueCommand(commandValue);
    StartTimers();
}

MuteButtonLook PollCycle::MutePressed()
{
    // The state is only the record of the last press: the device is not
    // asked, and every program start begins unmuted.
    const bool muting = !m_muted;
    m_muted = muting;
    CommandPressed(muting ? CommandValue::Mute : CommandValue::Unmute);
    return muteLook();
}

MuteButtonLook PollCycle::muteLook() const
{
    const TextSet &t = Texts();
    if (m_muted)
        return {Artwork::MutedIcon, t.commandUnmute};
    return {Artwork::SoundOnIcon, t.commandMute};
}

void PollCycle::StartTimers()
{
    m_timers.SetTimer(kPollTimerId, kPollPeriodMs);
    m_timers.SetTimer(kAnimationTimerId, kAnimationPeriodMs);
}

void PollCycle::StopTimers()
{
    m_timers.KillTimer(kAnimationTimerId);
    m_timers.KillTimer(kPollTimerId);
}

void PollCycle::SuspendPolling()
{
    StopTimers();
    m_link.ClosePort();
}

void PollCycle::ResumePolling()
{
    // A failed reopen is not reported: polling goes on and gets no replies.
    m_link.OpenPort();
    StartTimers();
}
