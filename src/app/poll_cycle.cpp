#include "poll_cycle.h"

#include "device_table.h"
#include "artwork_ids.h"
#include "main_window_ids.h"
#include "modbus_link.h"
#include "texts.h"

#include <array>

namespace {

struct ReadBlock
{
    qint16 start;
    qint16 count;
    int firstSlot;
};

// Read in this order, one block per tick, so each repeats every 600 ms.
constexpr std::array<ReadBlock, 3> kReadBlocks{{
    {100, 6, LiveSlot::OutputCurrent},
    {106, 6, LiveSlot::PvVoltage},
    {0, 10, LiveSlot::StatusWord0},
}};

// Register k of a read reply starts at this byte.
constexpr qint16 kFirstDataByte = 3;

} // namespace

PollCycle::PollCycle(CModbusLink &link, LiveRegisters &registers, PollCycleHost &host)
    : m_link(link)
    , m_registers(registers)
    , m_host(host)
{
}

void PollCycle::OnPollTimer()
{
    m_host.KillTimer(kPollTimerId);
    PollStep();
    if (m_displayDelay >= kDisplayDelayTicks) {
        m_host.UpdateStatusDisplay();
        m_displayDelay = kDisplayDelayTicks;
    } else {
        ++m_displayDelay;
    }
    m_host.AnimatePowerFlow();
    m_host.SetTimer(kPollTimerId, kPollPeriodMs);
    m_host.AnimateBattery();
}

void PollCycle::OnAnimationTimer()
{
    m_host.KillTimer(kAnimationTimerId);
    m_host.AnimatePowerFlow();
    m_host.SetTimer(kAnimationTimerId, kAnimationPeriodMs);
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
    if (status == ReplyStatus::WriteAcknowledged && m_lastRequest == Request::Write) {
        // A command queued while this write was on the line is still to go.
        if (m_queuedValue == m_lastWriteValue)
            m_writePending = false;
    } else if (status == ReplyStatus::ReadValid && m_lastRequest == Request::Read) {
        storeBlock(m_lastReadBlock);
    }
    // Any other status leaves everything as it was: the display keeps the
    // last values and a pending write goes out again.

    // The rotation advances on every step; the block of a step that sends a
    // write is skipped for this round.
    const int block = m_rotation;
    const ReadBlock &next = kReadBlocks[static_cast<std::size_t>(block)];
    m_link.readStart = next.start;
    m_link.readCount = next.count;
    m_rotation = static_cast<qint16>((m_rotation + 1) % int(kReadBlocks.size()));

    if (m_writePending) {
        m_link.writeRegister = kCommandRegister;
        m_link.writeValue = m_queuedValue;
        m_link.SendWriteRequest();
        m_lastRequest = Request::Write;
        m_lastWriteValue = m_queuedValue;
    } else {
        m_link.SendReadRequest();
        m_lastRequest = Request::Read;
        m_lastReadBlock = block;
    }
}

void PollCycle::storeBlock(int block)
{
    const ReadBlock &b = kReadBlocks[static_cast<std::size_t>(block)];
    for (int k = 0; k < b.count; ++k)
        m_registers[b.firstSlot + k] = m_link.RegisterAt(static_cast<qint16>(kFirstDataByte + 2 * k));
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
    m_host.SetTimer(kPollTimerId, kPollPeriodMs);
    m_host.SetTimer(kAnimationTimerId, kAnimationPeriodMs);
}

void PollCycle::StopTimers()
{
    m_host.KillTimer(kAnimationTimerId);
    m_host.KillTimer(kPollTimerId);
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

std::optional<qint16> StationOfSelection(const DeviceTable &devices, qint16 deviceCount, int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= deviceCount || selectedIndex >= DeviceTable::kCapacity)
        return std::nullopt;
    return devices[selectedIndex].stationAddress;
}
