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
    , m_lastValidMs(link.nowMs())
{
}

void PollCycle::OnPollTimer()
{
    m_timers.KillTimer(kPollTimerId);
    PollStep();
    if (m_displayDelay >= kDisplayDelayTicks) {
        // Values the selected device has not given are never shown.
        if (confirmed())
            m_host.UpdateStatusDisplay();
        else
            m_host.UpdateLinkStatus();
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
    const std::optional<qint16> station = m_host.SelectedStation();
    if (station) {
        // Looked up on every step, so a new selection is asked on this very
        // step.
        m_link.stationAddress = *station;
        takeReply(m_link.ReadReply(), *station);
    }
    // After the reply: an acknowledgement that came in time is no drop.
    checkCommand(station);
    // With no device there is nobody to ask; whatever is on the line stays
    // for the step that has a device again.
    if (!station)
        return;
    sendNextRequest(*station);
    // Nothing can be asked on a port that is not there: as good as a
    // request unanswered.
    if (!m_link.IsPortEstablished())
        requestFailed(0);
    followState();
}

void PollCycle::takeReply(qint16 status, qint16 station)
{
    // An answer from the device selected before is no word of this one.
    const bool selectedAnswers = m_lastStation == station;
    const bool commandAnswers = m_lastRequest == Request::Write && m_command && m_command->station == m_lastStation
        && m_command->value == m_lastWriteValue;
    switch (status) {
    case ReplyStatus::WriteAcknowledged:
        if (m_lastRequest != Request::Write)
            break;
        m_awaiting = m_askAgain = false;
        // A command pressed while this write was on the line is still to go.
        if (commandAnswers)
            m_command.reset();
        if (selectedAnswers)
            validReply();
        return;
    case ReplyStatus::ReadValid:
        if (m_lastRequest != Request::Read)
            break;
        m_awaiting = m_askAgain = false;
        if (selectedAnswers) {
            storeBlock(m_lastReadBlock);
            m_blocksConfirmed |= 1 << m_lastReadBlock;
            validReply();
        }
        return;
    case ReplyStatus::OtherFunction: {
        m_awaiting = m_askAgain = false;
        const int code = m_link.reply().exceptionCode();
        // The write goes out again while its time lasts.
        if (commandAnswers)
            m_command->exceptionCode = code;
        if (selectedAnswers)
            requestFailed(code);
        return;
    }
    case ReplyStatus::WrongByteCount:
    case ReplyStatus::WriteEchoDiffers:
        m_awaiting = m_askAgain = false;
        if (selectedAnswers)
            requestFailed(0);
        return;
    default:
        break;
    }
    // No verdict: the request's copy is over once the link has given it up
    // or its answer came damaged, and it is asked again as it was.
    if (m_awaiting && !m_link.RequestInFlight()) {
        m_awaiting = false;
        m_askAgain = true;
        if (selectedAnswers)
            requestFailed(0);
    }
}

void PollCycle::sendNextRequest(qint16 station)
{
    if (m_link.RequestInFlight())
        return;

    if (m_command && m_command->station == station) {
        // Reads wait: the line is kept free for the command, which goes out
        // only while its time lasts.
        if (m_link.nowMs() >= m_command->deadlineMs)
            return;
        m_link.writeRegister = Register::Command;
        m_link.writeValue = m_command->value;
        if (!m_link.SendWriteRequest())
            return;
        m_command->sent = true;
        m_lastRequest = Request::Write;
        m_lastWriteValue = m_command->value;
        m_lastStation = station;
        m_awaiting = true;
        m_askAgain = false;
        // The block of a step that sends a write is skipped for this round.
        m_rotation.advance();
        return;
    }

    // A read that got no answer is asked again, so a lost reply costs one
    // waiting time and never the late limit of another request.
    if (m_askAgain && m_lastRequest == Request::Read && m_lastStation == station) {
        sendRead(m_lastReadBlock, station);
        return;
    }
    // The rotation moves on with every request that goes out. While the
    // device may still answer, nothing else goes out and nothing moves.
    if (sendRead(m_rotation.nextIndex(), station))
        m_rotation.advance();
}

bool PollCycle::sendRead(int block, qint16 station)
{
    const RegisterBlock &b = kLiveBlocks[static_cast<std::size_t>(block)];
    m_link.readStart = b.start;
    m_link.readCount = b.count;
    if (!m_link.SendReadRequest())
        return false;
    m_lastRequest = Request::Read;
    m_lastReadBlock = block;
    m_lastStation = station;
    m_awaiting = true;
    m_askAgain = false;
    return true;
}

void PollCycle::storeBlock(int block)
{
    const RegisterBlock &b = kLiveBlocks[static_cast<std::size_t>(block)];
    const ReplyView reply = m_link.reply();
    for (int k = 0; k < b.count; ++k)
        m_registers[LiveSlotOfRegister(b.start + k)] = reply.registerAt(k);
}

void PollCycle::requestFailed(int exceptionCode)
{
    ++m_failedRequests;
    m_lastExceptionCode = exceptionCode;
}

void PollCycle::validReply()
{
    m_failedRequests = 0;
    m_lastExceptionCode = 0;
    m_lastValidMs = m_link.nowMs();
}

void PollCycle::followState()
{
    const bool stale = m_failedRequests >= kStaleRequests && m_link.nowMs() - m_lastValidMs >= kStaleMs;
    const ValuesState state = stale ? ValuesState::Stale : confirmed() ? ValuesState::Live : ValuesState::Unconfirmed;
    if (state != m_state) {
        m_state = state;
        m_host.ShowValuesState(state);
    }
}

void PollCycle::checkCommand(std::optional<qint16> station)
{
    if (!m_command)
        return;
    const TextSet &t = Texts();
    if (station != m_command->station) {
        dropCommand(t.commandOtherDevice);
    } else if (!m_link.IsPortEstablished()) {
        dropCommand(t.commandNoPort);
    } else if (m_link.nowMs() >= m_command->deadlineMs) {
        // Its time is over: no copy goes out any more. One on the line may
        // still be acknowledged until no answer can come.
        const bool writeOnTheLine = m_lastRequest == Request::Write && m_link.LateAnswerPossible();
        if (!m_command->sent)
            dropCommand(t.commandNoAnswer);
        else if (m_command->exceptionCode != 0)
            dropCommand(t.commandRefused.arg(m_command->exceptionCode));
        else if (!writeOnTheLine)
            dropCommand(t.commandNoAnswer);
    }
}

void PollCycle::dropCommand(const QString &reason)
{
    const TextSet &t = Texts();
    const bool sent = m_command->sent;
    m_command.reset();
    m_host.ShowCommandNotice((sent ? t.commandNotConfirmed : t.commandNotSent).arg(reason));
}

void PollCycle::DeviceChanged()
{
    // The numbers and the values shown are the selected device's own.
    m_link.resetStatistics();
    m_blocksConfirmed = 0;
    m_failedRequests = 0;
    m_lastExceptionCode = 0;
    m_lastValidMs = m_link.nowMs();
    m_askAgain = false;
    checkCommand(m_host.SelectedStation());
    if (m_state != ValuesState::Unconfirmed) {
        m_state = ValuesState::Unconfirmed;
        m_host.ShowValuesState(m_state);
    }
}

void PollCycle::QueueCommand(qint16 value)
{
    const TextSet &t = Texts();
    const std::optional<qint16> station = m_host.SelectedStation();
    if (!station) {
        m_host.ShowCommandNotice(t.commandNotSent.arg(t.commandNoDevice));
        return;
    }
    if (!m_link.IsPortEstablished()) {
        m_host.ShowCommandNotice(t.commandNotSent.arg(t.commandNoPort));
        return;
    }
    // The link's fields are filled when the write goes out. A command still
    // pending is replaced: only the last press counts.
    m_command = PendingCommand{value, *station, m_link.nowMs() + m_link.waitingTimeFor(*station), false, 0};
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
    if (m_command)
        dropCommand(Texts().commandPortClosed);
    m_link.ClosePort();
    m_awaiting = m_askAgain = false;
}

void PollCycle::ResumePolling()
{
    // A failed reopen is not reported: polling goes on and gets no replies.
    m_link.OpenPort();
    StartTimers();
}
