// The main window's polling cycle: one request per poll tick to the selected
// device, rotating through the three live register blocks, with a pending
// command write sent in place of a read until the device acknowledges it.
//
// The cycle owns no timer. The window owns the two timers and passes their
// ticks in; the cycle arms and kills them through TimerControl and tells the
// window, through PollCycleHost, when to refresh the display and step the
// animations.
//
// The link sends nothing while a request is awaited, so a device slower
// than the 200 ms period is asked more slowly: the tick that finds its
// reply asks the next block, and no block is ever asked (or stored) out of
// turn.
#pragma once

#include "live_registers.h"
#include "register_map.h"

#include <QString>

#include <optional>

class CModbusLink;
class TimerControl;

// What the cycle needs from the window that runs it.
class PollCycleHost
{
public:
    // Station address of the device selected now; nothing when none is.
    virtual std::optional<qint16> SelectedStation() const = 0;

    virtual void UpdateStatusDisplay() = 0;
    // No valid reply from the selected device for kStaleTicks poll ticks
    // (false), or again one (true).
    virtual void ShowLive(bool live) = 0;
    virtual void AnimatePowerFlow() = 0;
    virtual void AnimateBattery() = 0;

protected:
    ~PollCycleHost() = default;
};

// Caption and icon of the mute button.
struct MuteButtonLook
{
    int iconId = 0;
    QString caption;

    bool operator==(const MuteButtonLook &) const = default;
};

class PollCycle
{
public:
    static constexpr int kPollTimerId = 1;
    static constexpr int kPollPeriodMs = 200;
    static constexpr int kAnimationTimerId = 2;
    static constexpr int kAnimationPeriodMs = 20;
    // Ticks without a display refresh after start-up, so that every block
    // has been read once before the first refresh.
    static constexpr qint16 kDisplayDelayTicks = 5;
    // Two seconds without a valid reply: the values shown are no longer live.
    static constexpr int kStaleTicks = 10;

    PollCycle(CModbusLink &link, LiveRegisters &registers, PollCycleHost &host, TimerControl &timers);

    // Timer 1: poll step, display refresh once the start-up delay is over,
    // one animation step, battery step.
    void OnPollTimer();
    // Timer 2: one animation step.
    void OnAnimationTimer();

    // Evaluates the reply to the previous request, stores what it carries
    // and sends the next request. With no device selected it does nothing.
    void PollStep();
    // Makes a write of the value to register 0 pending; the next poll step
    // sends it. A later command replaces an earlier one not yet sent.
    void QueueCommand(qint16 value);

    // Buttons run, forced shutdown and fault reset (values of CommandValue).
    void CommandPressed(qint16 commandValue);
    // The mute button: toggles the mute state, queues mute or unmute and
    // returns the button's new look.
    MuteButtonLook MutePressed();
    // The mute button's look for the current state ("Mute" at start-up).
    MuteButtonLook muteLook() const;

    // Both timers, as at the end of start-up and after a dialog.
    void StartTimers();
    void StopTimers();
    // Around a dialog that uses the serial port itself: timers stopped and
    // port closed, then port reopened (its result is not looked at) and
    // timers restarted. Queued commands and the rotation survive.
    void SuspendPolling();
    void ResumePolling();

    // A new device is selected: it gets its own two seconds, and the link's
    // statistics start afresh.
    void DeviceChanged();

    bool writePending() const { return m_writePending; }
    bool live() const { return m_live; }
    bool muted() const { return m_muted; }
    qint16 displayDelayCounter() const { return m_displayDelay; }
    // Block the next read asks for: 0 for 100..105, 1 for 106..111, 2 for 0..9.
    qint16 rotationIndex() const { return static_cast<qint16>(m_rotation.nextIndex()); }

private:
    enum class Request { None, Read, Write };

    void storeBlock(int block);
    void sendNextRequest();
    void followReplies(bool answered);

    CModbusLink &m_link;
    LiveRegisters &m_registers;
    PollCycleHost &m_host;
    TimerControl &m_timers;

    bool m_writePending = false;
    qint16 m_queuedValue = 0;
    LiveBlockRotation m_rotation;
    qint16 m_displayDelay = 0;
    bool m_muted = false;
    int m_ticksWithoutReply = 0;
    bool m_live = true;

    // The request on the line, so that a reply is taken only as an answer to
    // what was asked.
    Request m_lastRequest = Request::None;
    int m_lastReadBlock = 0;
    qint16 m_lastWriteValue = 0;
};
