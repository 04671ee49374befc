#include "poll_cycle.h"

#include "artwork_ids.h"
#include "modbus_bus.h"
#include "texts.h"
#include "window_timers.h"

#include <utility>

PollCycle::PollCycle(LiveRegisters &registers, PollCycleHost &host, TimerControl &timers)
    : m_registers(registers)
    , m_host(host)
    , m_timers(timers)
{
}

void PollCycle::AttachBus(std::shared_ptr<ModbusBus> bus)
{
    m_client = std::make_unique<BusClient>(std::move(bus), BusPriority::Poll);
    m_client->setCompletion([this](const BusRequest &asked, const BusResult &result) { onCompletion(asked, result); });
    m_lastValidMs = nowMs();
}

ModbusBus *PollCycle::bus() const
{
    return m_client ? &m_client->bus() : nullptr;
}

qint64 PollCycle::nowMs() const
{
    return m_client ? m_client->bus().nowMs() : 0;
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
    // Background readers leave the line free for the next step.
    if (m_client)
        m_client->expectAskAt(nowMs() + kPollPeriodMs);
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
    if (!m_client)
        return;
    // A request asked on an earlier step that had to wait for the line is
    // this step's request, should it go out now.
    const bool askedBefore = m_client->queued();
    // What the line brought since the last step is stored first, and a
    // request overdue is given up.
    m_client->bus().update();
    noteCommandSent();
    const std::optional<qint16> station = m_host.SelectedStation();
    // After the reply: an acknowledgement that came in time is no drop.
    checkCommand(station);
    // With no device there is nobody to ask.
    if (!station)
        return;
    if (!askedBefore)
        sendNextRequest(*station);
    // Nothing can be asked on a port that is not there: as good as a
    // request unanswered. What was read before the loss stays in sight,
    // greyed, while it lasts; once the port is back it is shown again only
    // when the device has said it anew, as after a device switch.
    if (!m_client->bus().isEstablished()) {
        requestFailed(0);
        m_portWasLost = true;
    } else if (std::exchange(m_portWasLost, false)) {
        m_blocksConfirmed = 0;
    }
    followState();
}

void PollCycle::onCompletion(const BusRequest &asked, const BusResult &result)
{
    // An answer from the device selected before is no word of this one.
    const bool selectedAnswers = m_host.SelectedStation() == asked.station;
    const bool isWrite = asked.function == BusRequest::Function::Write;
    const bool commandAnswers = isWrite && m_command && m_command->station == asked.station
        && m_command->value == asked.value;
    if (result.outcome == BusOutcome::PortLost || result.outcome == BusOutcome::NotSent) {
        // Nothing went out: the same is asked again once it can, and the
        // step counts the missing port.
        m_awaiting = false;
        m_refusedAtOnce = true;
        return;
    }
    if (commandAnswers)
        m_command->sent = true;
    m_awaiting = false;
    m_askAgain = false;
    switch (result.outcome) {
    case BusOutcome::Answered:
        if (result.status == ReplyStatus::WriteAcknowledged && isWrite) {
            // A command pressed while this write was on the line is still to go.
            if (commandAnswers)
                m_command.reset();
            if (selectedAnswers)
                validReply();
        } else if (result.status == ReplyStatus::ReadValid && !isWrite) {
            const int block = LiveBlockIndex(asked.start);
            if (selectedAnswers && block >= 0) {
                storeBlock(block, result);
                m_blocksConfirmed |= 1 << block;
                validReply();
            }
        } else if (selectedAnswers) {
            requestFailed(0);
        }
        return;
    case BusOutcome::Refused:
        // The write goes out again while its time lasts.
        if (commandAnswers)
            m_command->exceptionCode = result.exceptionCode;
        if (selectedAnswers)
            requestFailed(result.exceptionCode);
        return;
    case BusOutcome::NoReply:
    case BusOutcome::Damaged:
        // Asked again as it was on the next step.
        m_askAgain = true;
        if (selectedAnswers)
            requestFailed(0);
        return;
    case BusOutcome::PortLost:
    case BusOutcome::NotSent:
        return;
    }
}

void PollCycle::noteCommandSent()
{
    if (m_command && m_lastRequest == Request::Write && m_client && m_client->onLine())
        m_command->sent = true;
}

void PollCycle::sendNextRequest(qint16 station)
{
    if (m_client->busy())
        return;

    if (m_command && m_command->station == station) {
        // Reads wait: the line is kept free for the command, which goes out
        // only while its time lasts.
        if (nowMs() >= m_command->deadlineMs)
            return;
        m_lastRequest = Request::Write;
        m_lastWriteValue = m_command->value;
        m_lastStation = station;
        m_awaiting = true;
        m_askAgain = false;
        // The block of a step that asks a write is skipped for this round.
        if (ask(BusRequest::write(station, Register::Command, m_command->value), BusPriority::Command))
            m_rotation.advance();
        noteCommandSent();
        return;
    }

    if (!readDue(station))
        return;
    // A read that got no answer is asked again, so a lost reply costs one
    // waiting time and never the late limit of another request.
    if (m_askAgain && m_lastRequest == Request::Read && m_lastStation == station) {
        sendRead(m_lastReadBlock, station);
        return;
    }
    // The rotation moves on with every request that may go out.
    if (sendRead(m_rotation.nextIndex(), station))
        m_rotation.advance();
}

bool PollCycle::readDue(qint16 station) const
{
    const std::optional<qint64> lastSentMs = m_client->lastSentAtMs();
    if (!lastSentMs)
        return true;
    const qint64 sinceMs = nowMs() - *lastSentMs;
    // A silent device is asked once a second, and the bus waits for it
    // briefly: the line between is the other devices'.
    if (m_client->bus().isSilent(station) && sinceMs < kSilentAskSpacingMs)
        return false;
    // A request that had to wait for the line went out late in its tick:
    // the next one keeps a whole period from it.
    return *lastSentMs <= m_client->lastAskedAtMs() || sinceMs >= kPollPeriodMs;
}

bool PollCycle::sendRead(int block, qint16 station)
{
    const RegisterBlock &b = kLiveBlocks[static_cast<std::size_t>(block)];
    // Set before asking: a port that is not there tells at once.
    m_lastRequest = Request::Read;
    m_lastReadBlock = block;
    m_lastStation = station;
    m_awaiting = true;
    return ask(BusRequest::read(station, b.start, b.count), BusPriority::Poll);
}

bool PollCycle::ask(const BusRequest &request, BusPriority priority)
{
    m_refusedAtOnce = false;
    m_client->ask(request, priority);
    return !m_refusedAtOnce;
}

void PollCycle::storeBlock(int block, const BusResult &result)
{
    const RegisterBlock &b = kLiveBlocks[static_cast<std::size_t>(block)];
    for (int k = 0; k < b.count; ++k)
        m_registers[LiveSlotOfRegister(b.start + k)] = result.registerAt(k);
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
    m_lastValidMs = nowMs();
}

void PollCycle::followState()
{
    const bool stale = m_failedRequests >= kStaleRequests && nowMs() - m_lastValidMs >= kStaleMs;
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
    } else if (!m_client || !m_client->bus().isEstablished()) {
        dropCommand(t.commandNoPort);
    } else if (nowMs() >= m_command->deadlineMs) {
        // Its time is over: no copy goes out any more. One on the line may
        // still be acknowledged until no answer can come.
        const bool writeOnTheLine = m_lastRequest == Request::Write && m_client->mayStillBeAnswered();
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
    // A write still queued never goes out; one on the line runs out.
    if (m_client && m_lastRequest == Request::Write && !m_client->onLine())
        m_client->withdraw();
    m_command.reset();
    m_host.ShowCommandNotice((sent ? t.commandNotConfirmed : t.commandNotSent).arg(reason));
}

void PollCycle::DeviceChanged()
{
    // The numbers and the values shown are the selected device's own.
    const std::optional<qint16> station = m_host.SelectedStation();
    if (m_client && station)
        m_client->bus().resetStatistics(*station);
    m_blocksConfirmed = 0;
    m_failedRequests = 0;
    m_lastExceptionCode = 0;
    m_lastValidMs = nowMs();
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
    if (!m_client || !m_client->bus().isEstablished()) {
        m_host.ShowCommandNotice(t.commandNotSent.arg(t.commandNoPort));
        return;
    }
    // The write is asked on the next step. A command still pending is
    // replaced: only the last press counts.
    m_command = PendingCommand{value, *station, nowMs() + m_client->bus().waitingTimeFor(*station), false, 0};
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
    // The dialog asks the devices now; the answer to a read of the cycle's
    // still on the line is not waited for.
    if (m_client)
        m_client->withdraw();
    m_awaiting = m_askAgain = false;
}

void PollCycle::ResumePolling()
{
    // A port that failed to open is tried again; a failure is not
    // reported: polling goes on and gets no replies.
    if (m_client)
        m_client->bus().open();
    StartTimers();
}
