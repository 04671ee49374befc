// One transfer with one device, as a client of the port's bus: identify the
// device, then write a list of registers (and read them back), read a list
// of registers, or set the device clock. The sequence owns no timer and no
// window: the transfer dialog (MyWrite) owns timer 1 and the progress bar
// and passes the timer's expiry in; the sequence answers through
// TransferHost.
//
// Each request is asked again on every expiry of timer 1 until a success
// status (3, 6, 16 or 43) comes back; only then does the sequence move on,
// and the next request is asked at once. An answer that is no success
// changes nothing: timer 1 runs on, so a device that answers with something
// else cannot keep the transfer alive. Timer 1 is the retry clock and the
// failure counter at once: 11 expiries since the last success end the
// transfer. The bus asks nothing else while an earlier request may still be
// answered, so a repeated request's second answer is never taken for the
// next item. The clock write's acknowledgement moves nothing on: the
// transfer finishes on the expiry after it, as it always has.
#pragma once

#include "bus_client.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>

class TimerControl;

// Transfer modes, the values a caller puts into TransferOrder::mode.
namespace TransferMode {
enum : qint16 {
    WriteAndVerify = 0, // identify, write each item (function 6), read each back and compare
    Write = 1,          // write each item, no identification, no completion message
    Read = 2,           // identify, read each item, one register per request
    Identify = 3,       // identification only, no completion message
    Clock = 4,          // identify with object id 1, then write the clock (function 16)
};
}

// How a transfer ended.
enum class TransferEnd : quint8 {
    NotRun,           // not started yet, or an order with nothing to transfer
    Completed,
    PortNotOpened,    // nothing was sent
    // 11 expiries of timer 1 without a success status: a device that is
    // silent, or that is not the device asked for (its identification does
    // not match).
    Unanswered,
    ReadBackMismatch, // the device answered, with another value than written
    Cancelled,        // the operator's Cancel or the close box
};

// The transfer failed without reaching the device, so a window that asked
// for it may say so again after the transfer's own message. Not after a
// value read back otherwise (the device did answer), nor after the
// operator's Cancel (nothing failed).
constexpr bool DeviceNotReached(TransferEnd end)
{
    return end == TransferEnd::Unanswered || end == TransferEnd::PortNotOpened;
}

// What a caller asks of one transfer.
struct TransferOrder
{
    static constexpr int kMaxItems = 40;

    qint16 mode = TransferMode::Read;
    quint16 portNumber = 1;        // COMn
    qint16 stationAddress = 1;
    quint16 objectId = 0;          // identification object, 0 or 1 (the clock always uses 1)
    bool completionMessage = true; // false suppresses "…Finished！" (modes 0, 2 and 4)

    // Items: register numbers and, for the write modes, the values to write.
    // After a read that ended with OK, values[0..itemCount-1] hold the
    // registers read, as signed 16-bit numbers. A count outside 0..40 is
    // taken as 0 or 40.
    qint16 itemCount = 0;
    std::array<qint16, kMaxItems> registers{};
    std::array<qint16, kMaxItems> values{};
    // How the last run ended, set by the transfer (or by a test that plays
    // the device instead).
    TransferEnd ended = TransferEnd::NotRun;

    // Appends one item; false, and nothing added, when 40 are there already.
    bool AddItem(qint16 registerNumber, qint16 value = 0);
    void ClearItems();
};

// What the sequence needs from the window that runs it.
class TransferHost
{
public:
    // Progress bar: position 0, step 1, range 0..maximum; and one step on.
    virtual void ResetProgress(int maximum) = 0;
    virtual void AdvanceProgress() = 0;
    // The bar full, for a transfer that finished.
    virtual void CompleteProgress() = 0;
    // A message box with an OK button.
    virtual void ShowTransferMessage(const QString &text) = 0;
    // The transfer is over: true for OK, false for Cancel.
    virtual void EndTransfer(bool completed) = 0;

protected:
    ~TransferHost() = default;
};

class TransferSequence
{
public:
    static constexpr int kTimerId = 1;
    static constexpr int kFirstTickMs = 200;
    static constexpr int kRetryMs = 500;
    // The clock write's reply does not reach the receive threshold, so the
    // transfer finishes on this expiry instead.
    static constexpr int kClockSettleMs = 5000;
    // Expiries of timer 1 since the last success status that end the transfer.
    static constexpr qint16 kTicksBeforeFailure = 11;

    TransferSequence(TransferOrder &order, TransferHost &host, TimerControl &timers);

    // Takes the bus of the order's port, opens the port unless it is open
    // and arms the first tick; ends at once with Cancel (and the port
    // message) when the port cannot be opened.
    void Start();
    void TimerExpired();
    // The operator's Cancel or the close box: the request on the line runs
    // out unheard, no message. Ended either way, the transfer lets go of
    // the bus: the port closes unless another window holds it.
    void Cancel();

    bool running() const { return m_running; }
    // How the last transfer ended: true for OK.
    bool completed() const { return m_completed; }
    qint16 step() const { return m_step; }
    qint16 itemIndex() const { return m_itemIndex; }
    qint16 tickCounter() const { return m_tickCounter; }
    // Progress range of the order's mode: 0 to this.
    int progressMaximum() const;

private:
    void runStep(bool advance);
    void killTimer();
    void setTimer(int milliseconds);
    void stepWriteAndVerify(bool advance);
    void stepWrite(bool advance);
    void stepRead(bool advance);
    void stepIdentify(bool advance);
    void stepClock(bool advance);

    void onCompletion(const BusRequest &asked, const BusResult &result);
    bool writeEchoed() const;
    void ask(const BusRequest &request);
    void sendWrite();
    void sendRead();
    void advanceProgress(bool advance);
    void finish();
    void fail(TransferEnd how, const QString &message);
    void end(TransferEnd how);

    std::unique_ptr<BusClient> m_client;
    // The last answer taken.
    BusResult m_reply;
    // The clock write was acknowledged since the last expiry.
    bool m_clockAcknowledged = false;
    TransferOrder &m_order;
    TransferHost &m_host;
    TimerControl &m_timers;

    qint16 m_itemCount = 0;   // the order's count, within 0..40
    qint16 m_step = 0;
    qint16 m_itemIndex = 0;
    qint16 m_tickCounter = 0;
    bool m_running = false;
    bool m_completed = false;
    bool m_timerSetByStep = false; // the clock step arms its own, longer expiry
};
