// The main window's polling cycle: one request per poll tick to the selected
// device, rotating through the three live register blocks, with a pending
// command write sent in place of a read until the device acknowledges it.
//
// The cycle owns no timer. The window owns the two timers and passes their
// ticks in; the cycle arms and kills them through TimerControl and tells the
// window, through PollCycleHost, when to refresh the display and step the
// animations.
//
// The cycle is a client of the port's bus: it asks one request at a time,
// and the values it stores are taken as soon as the answer is complete. A
// device slower than the 200 ms period is asked more slowly: the first tick
// after its answer asks the next block, and no block is ever asked (or
// stored) out of turn. A request that got no answer (given up, or answered
// with a damaged frame) is asked again as it was, which the bus lets go
// while any other request would have to wait for a late answer.
//
// A command belongs to the device it was pressed for. It goes out only to
// that station and only within one waiting time of the press; when the
// selection changes, the port is gone, or the line does not become free in
// time, it is dropped and the window says so once. It is never carried out
// later.
#pragma once

#include "live_registers.h"
#include "register_map.h"

#include "bus_client.h"

#include <QString>

#include <memory>
#include <optional>

class ModbusBus;
class TimerControl;

// What the values the window shows are worth.
enum class ValuesState {
    // The selected device has not answered every block since it was
    // selected: there is nothing of its own to show.
    Unconfirmed,
    Live,
    // No valid reply for two requests in a row and two seconds.
    Stale,
};

// What the cycle needs from the window that runs it.
class PollCycleHost
{
public:
    // Station address of the device selected now; nothing when none is.
    virtual std::optional<qint16> SelectedStation() const = 0;

    virtual void UpdateStatusDisplay() = 0;
    // In place of the display refresh while there are no values to show:
    // what the requests met is worth seeing all the more.
    virtual void UpdateLinkStatus() = 0;
    virtual void ShowValuesState(ValuesState state) = 0;
    // A command was dropped or not confirmed: said once, as it happens.
    virtual void ShowCommandNotice(const QString &notice) = 0;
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
    // The values shown are no longer live once this many requests in a row
    // and this long went without a valid reply: one lost or damaged reply
    // is asked again and greys nothing.
    static constexpr int kStaleRequests = 2;
    static constexpr qint64 kStaleMs = 2000;
    // How often a device that does not answer is asked.
    static constexpr qint64 kSilentAskSpacingMs = 1000;

    PollCycle(LiveRegisters &registers, PollCycleHost &host, TimerControl &timers);

    // The bus the cycle asks through, from the window's start-up on; until
    // then a step asks nothing.
    void AttachBus(std::shared_ptr<ModbusBus> bus);
    ModbusBus *bus() const;

    // Timer 1: poll step, display refresh once the start-up delay is over
    // and the device has answered every block, one animation step, battery
    // step.
    void OnPollTimer();
    // Timer 2: one animation step.
    void OnAnimationTimer();

    // Evaluates the reply to the previous request, stores what it carries
    // and sends the next request. With no device selected it sends nothing.
    void PollStep();
    // Makes a write of the value to register 0 pending for the selected
    // device; the next poll step sends it. A later command replaces an
    // earlier one not yet acknowledged.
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
    // Around a dialog that asks the devices itself: timers stopped and the
    // cycle's request withdrawn, then the port opened should it be closed
    // (its result is not looked at) and timers restarted. The port stays
    // open meanwhile. The rotation survives; a command not yet sent is
    // dropped, since it could only go out after the dialog.
    void SuspendPolling();
    void ResumePolling();

    // A new device is selected: nothing is shown of it until it has
    // answered, it gets its own two seconds, a command pressed for the
    // device before is dropped, and its statistics start afresh.
    void DeviceChanged();

    bool writePending() const { return m_command.has_value(); }
    ValuesState valuesState() const { return m_state; }
    bool live() const { return m_state == ValuesState::Live; }
    // Every block has been read from the selected device since it was
    // selected.
    bool confirmed() const { return m_blocksConfirmed == kAllBlocks; }
    // The exception code of the reply that last refused a request; 0 when
    // the last failure was no reply at all.
    int lastExceptionCode() const { return m_lastExceptionCode; }
    bool muted() const { return m_muted; }
    qint16 displayDelayCounter() const { return m_displayDelay; }
    // Block the next read asks for: 0 for 100..105, 1 for 106..111, 2 for 0..9.
    qint16 rotationIndex() const { return static_cast<qint16>(m_rotation.nextIndex()); }

private:
    enum class Request { None, Read, Write };
    static constexpr int kAllBlocks = (1 << kLiveBlocks.size()) - 1;

    struct PendingCommand
    {
        qint16 value = 0;
        qint16 station = 0;
        // No copy of the write goes out from then on.
        qint64 deadlineMs = 0;
        bool sent = false;
        // The code of the exception that refused it last, 0 if none did.
        int exceptionCode = 0;
    };

    void onCompletion(const BusRequest &asked, const BusResult &result);
    void sendNextRequest(qint16 station);
    // false when the request was refused at once (no port): nothing is
    // on its way.
    bool sendRead(int block, qint16 station);
    // The next read may go on this tick.
    bool readDue(qint16 station) const;
    bool ask(const BusRequest &request, BusPriority priority);
    void storeBlock(int block, const BusResult &result);
    // The pending command's write is on the line or has been.
    void noteCommandSent();
    qint64 nowMs() const;
    // Drops the pending command once it can no longer go out as pressed.
    void checkCommand(std::optional<qint16> station);
    void dropCommand(const QString &notice);
    void requestFailed(int exceptionCode);
    void validReply();
    void followState();

    std::unique_ptr<BusClient> m_client;
    LiveRegisters &m_registers;
    PollCycleHost &m_host;
    TimerControl &m_timers;

    std::optional<PendingCommand> m_command;
    LiveBlockRotation m_rotation;
    qint16 m_displayDelay = 0;
    bool m_muted = false;

    // The request last sent, so that a reply is taken only as an answer to
    // what was asked, and asked again as it was when it got none.
    Request m_lastRequest = Request::None;
    int m_lastReadBlock = 0;
    qint16 m_lastWriteValue = 0;
    qint16 m_lastStation = 0;
    bool m_awaiting = false;
    bool m_askAgain = false;
    bool m_refusedAtOnce = false;

    // Freshness of what the selected device said.
    ValuesState m_state = ValuesState::Unconfirmed;
    int m_blocksConfirmed = 0;
    bool m_portWasLost = false;
    int m_failedRequests = 0;
    qint64 m_lastValidMs = 0;
    int m_lastExceptionCode = 0;
};
