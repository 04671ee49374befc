/*
 * Runs a transfer order as a state machine fed by two events: a timer expiry, which asks the
 * current request again, and a successful bus reply, which as a rule moves on. Both meet in
 * runStep, which passes them to the step method of the order's mode as advance false or true;
 * m_step and m_itemIndex hold the position. Start must come first and only arms the timer, so the
 * first request leaves on the first expiry. Whatever ends a running transfer clears m_running,
 * releases the bus client and records the ending in the order before the host hears of it through
 * EndTransfer.
 */
#include "transfer_sequence.h"

#include "modbus_bus.h"
#include "texts.h"
#include "window_timers.h"

#include <algorithm>
#include <utility>

namespace {

// Identify and Clock are left out because they run with no items at all.
bool needsItems(qint16 mode)
{
    return mode == TransferMode::WriteAndVerify || mode == TransferMode::Write || mode == TransferMode::Read;
}

} // namespace

bool TransferOrder::AddItem(qint16 registerNumber, qint16 value)
{
    // itemCount can be set from outside, so it is brought into range before it is used as an
    // index; a full order is left unchanged and gives false.
    const int count = std::clamp<int>(itemCount, 0, kMaxItems);
    if (count >= kMaxItems)
        return false;
    registers[count] = registerNumber;
    values[count] = value;
    itemCount = static_cast<qint16>(count + 1);
    return true;
}

void TransferOrder::ClearItems()
{
    itemCount = 0;
    registers.fill(0);
    values.fill(0);
}

TransferSequence::TransferSequence(TransferOrder &order, TransferHost &host, TimerControl &timers)
    : m_order(order)
    , m_host(host)
    , m_timers(timers)
{
}

void TransferSequence::killTimer()
{
    m_timers.KillTimer(kTimerId);
}

void TransferSequence::setTimer(int milliseconds)
{
    m_timers.SetTimer(kTimerId, milliseconds);
}

// Three items give 2 * 3 + 4 = 10 for write and verify, 3 for a plain write or read, and 1 for the
// other modes.
int TransferSequence::progressMaximum() const
{
    switch (m_order.mode) {
    case TransferMode::WriteAndVerify: return 2 * m_itemCount + 4;
    case TransferMode::Write:
    case TransferMode::Read: return m_itemCount;
    default: return 1;
    }
}

void TransferSequence::Start()
{
    m_itemCount = static_cast<qint16>(std::clamp<int>(m_order.itemCount, 0, TransferOrder::kMaxItems));
    m_step = 0;
    m_itemIndex = 0;
    // A second run of the same transfer starts with a fresh failure count,
    // so that the expiry that ended a clock write does not count against it.
    m_tickCounter = 0;
    m_completed = false;
    m_order.ended = TransferEnd::NotRun;

    // An order with nothing to transfer, or a mode that does not exist, is
    // the caller's mistake: nothing goes on the line.
    if (m_order.mode < TransferMode::WriteAndVerify || m_order.mode > TransferMode::Clock
        || (needsItems(m_order.mode) && m_itemCount == 0)) {
        // ended stays NotRun here, which tells a refused order from a transfer that failed.
        m_host.EndTransfer(false);
        return;
    }

    // The bus is held while the transfer runs: a transfer on its own opens
    // the port and lets it close when it ends.
    m_client = std::make_unique<BusClient>(ModbusBus::forPort(m_order.portNumber), BusPriority::Transfer);
    m_client->setCompletion([this](const BusRequest &asked, const BusResult &result) { onCompletion(asked, result); });
    m_reply = BusResult();
    m_clockAcknowledged = false;
    if (!m_client->bus().open()) {
        m_host.ShowTransferMessage(m_client->bus().notOpenedMessage());
        m_client.reset();
        m_order.ended = TransferEnd::PortNotOpened;
        m_host.EndTransfer(false);
        return;
    }
    m_running = true;
    setTimer(kFirstTickMs);
}

void TransferSequence::TimerExpired()
{
    if (!m_running)
        return;
    // A reply sets the count back to 0, so only expiries in a row add up. The one that reaches
    // kTicksBeforeFailure ends the transfer without asking again; the expiry that sends the first
    // request counts too.
    ++m_tickCounter;
    if (m_tickCounter >= kTicksBeforeFailure) {
        fail(TransferEnd::Unanswered, Texts().communicationFailure);
        return;
    }
    // The clock's acknowledgement resets the count but moves nothing on.
    if (std::exchange(m_clockAcknowledged, false))
        m_tickCounter = 0;
    runStep(false);
}

void TransferSequence::onCompletion(const BusRequest &asked, const BusResult &result)
{
    // A failed result leaves the timer running and the count as it is, so the next expiry asks
    // again. Results that come after the end are dropped.
    if (!m_running || !result.success())
        return;
    m_reply = result;
    if (asked.function == BusRequest::Function::Clock) {
        m_clockAcknowledged = true;
        return;
    }
    killTimer();
    m_tickCounter = 0;
    runStep(true);
}

void TransferSequence::Cancel()
{
    // Does nothing before Start, after the end, or while a closing message is up, so EndTransfer
    // is not called a second time.
    if (!m_running)
        return;
    m_running = false;
    killTimer();
    m_client.reset();
    m_order.ended = TransferEnd::Cancelled;
    m_host.EndTransfer(false);
}

// advance is added to m_step or m_itemIndex as 0 or 1. At step 0 the first expiry asks and stays;
// the reply runs step 0 again, asks once more and moves to step 1, so the opening request is made
// twice.
void TransferSequence::runStep(bool advance)
{
    killTimer();
    switch (m_order.mode) {
    case TransferMode::WriteAndVerify: stepWriteAndVerify(advance); break;
    case TransferMode::Write: stepWrite(advance); break;
    case TransferMode::Read: stepRead(advance); break;
    case TransferMode::Identify: stepIdentify(advance); break;
    case TransferMode::Clock: stepClock(advance); break;
    default: break;
    }
    // A step that ended the transfer has cleared m_running, so no timer is armed after it.
    if (m_running && !m_timerSetByStep)
        setTimer(kRetryMs);
    m_timerSetByStep = false;
}

bool TransferSequence::writeEchoed() const
{
    return m_reply.echoesRequest();
}

void TransferSequence::ask(const BusRequest &request)
{
    // Asked again while the earlier copy may still be answered, it is not
    // asked twice.
    if (m_client)
        m_client->ask(request);
}

void TransferSequence::sendWrite()
{
    ask(BusRequest::write(m_order.stationAddress, m_order.registers[m_itemIndex], m_order.values[m_itemIndex]));
}

void TransferSequence::sendRead()
{
    ask(BusRequest::read(m_order.stationAddress, m_order.registers[m_itemIndex], 1));
}

void TransferSequence::advanceProgress(bool advance)
{
    if (advance)
        m_host.AdvanceProgress();
}

// With items A and B and no expiry in between, the requests after identification are write A,
// write A, write B, read A, read B; each value is compared when its read is answered.
void TransferSequence::stepWriteAndVerify(bool advance)
{
    switch (m_step) {
    case 0:
        m_host.ResetProgress(progressMaximum());
        ask(BusRequest::identify(m_order.stationAddress, m_order.objectId));
        m_step += advance;
        break;
    case 1:
        // The reply to the identification fails this test, so the first
        // item goes out twice.
        if (!writeEchoed())
            advance = false;
        advanceProgress(advance);
        sendWrite();
        m_itemIndex += advance;
        if (m_itemIndex >= m_itemCount)
            m_step += 1;
        break;
    case 2:
        // The index stands at m_itemCount after the last write and must return to 0 before
        // sendRead uses it.
        m_itemIndex = 0;
        advanceProgress(advance);
        sendRead();
        m_step += advance;
        break;
    case 3: {
        advanceProgress(advance);
        const auto readBack = static_cast<qint16>(m_reply.registerAt(0));
        const qint16 written = m_order.values[m_itemIndex];
        // An expiry gets here with an older reply still in m_reply, so a difference counts only
        // when advance marks a fresh one; otherwise the same register is read again.
        if (readBack != written) {
            if (advance) {
                fail(TransferEnd::ReadBackMismatch, FillNumbers(Texts().writeVerifyFailed, {m_order.registers[m_itemIndex], written, readBack}));
                return;
            }
            sendRead();
            break;
        }
        m_itemIndex += advance;
        if (m_itemIndex >= m_itemCount) {
            finish();
            return;
        }
        sendRead();
        break;
    }
    default:
        finish();
        break;
    }
}

void TransferSequence::stepWrite(bool advance)
{
    // A successful reply that is not a write echo must not move on, so the current item is sent
    // again.
    if (!writeEchoed())
        advance = false;
    switch (m_step) {
    case 0:
        m_host.ResetProgress(progressMaximum());
        sendWrite();
        m_step += advance;
        break;
    default:
        advanceProgress(advance);
        m_itemIndex += advance;
        if (m_itemIndex >= m_itemCount) {
            // Ends without finish, so no completion message is shown; the bar is already full,
            // having moved once for each of the m_itemCount items.
            end(TransferEnd::Completed);
            return;
        }
        sendWrite();
        break;
    }
}

// For registers 400 and 401 the requests are identify, identify, read 400, read 401. Step 1 stores
// nothing, because the reply that brings it on can be the identification's.
void TransferSequence::stepRead(bool advance)
{
    switch (m_step) {
    case 0:
        m_host.ResetProgress(progressMaximum());
        ask(BusRequest::identify(m_order.stationAddress, m_order.objectId));
        m_step += advance;
        m_itemIndex = 0;
        break;
    case 1:
        advanceProgress(advance);
        sendRead();
        m_step += advance;
        break;
    default:
        if (advance) {
            m_host.AdvanceProgress();
            // Each request asks for one register, so the value is at position 0; it must be stored
            // before the index moves to the next item.
            m_order.values[m_itemIndex] = static_cast<qint16>(m_reply.registerAt(0));
            m_itemIndex += 1;
            if (m_itemIndex >= m_itemCount) {
                finish();
                return;
            }
        }
        sendRead();
        break;
    }
}

void TransferSequence::stepIdentify(bool advance)
{
    if (m_step == 0) {
        m_host.ResetProgress(progressMaximum());
        ask(BusRequest::identify(m_order.stationAddress, m_order.objectId));
        m_step += advance;
        return;
    }
    // One identification has been answered by now, so a second reply and a mere expiry both
    // complete the transfer.
    advanceProgress(advance);
    end(TransferEnd::Completed);
}

void TransferSequence::stepClock(bool advance)
{
    switch (m_step) {
    case 0:
        ask(BusRequest::identify(m_order.stationAddress, 1));
        m_step += advance;
        m_host.ResetProgress(progressMaximum());
        break;
    case 1:
        ask(BusRequest::clock(m_order.stationAddress));
        m_step += advance;
        // A clock reply does not run a step, so this timer carries the transfer on to finish; the
        // flag keeps runStep from replacing the delay with kRetryMs.
        setTimer(kClockSettleMs);
        m_timerSetByStep = true;
        break;
    default:
        finish();
        break;
    }
}

void TransferSequence::finish()
{
    // The bar's steps do not add up to its range in every mode (the clock
    // never moves it); a finished transfer shows it full.
    m_host.CompleteProgress();
    if (m_order.completionMessage) {
        const auto &names = Texts().transferPhaseNames;
        m_running = false; // no event is taken while the message is up
        killTimer();
        m_host.ShowTransferMessage(names[static_cast<size_t>(m_order.mode)] + Texts().finished);
    }
    end(TransferEnd::Completed);
}

void TransferSequence::fail(TransferEnd how, const QString &message)
{
    // Cleared before the message, so that expiries and replies arriving while it is up are
    // ignored.
    m_running = false;
    killTimer();
    m_host.ShowTransferMessage(message);
    end(how);
}

void TransferSequence::end(TransferEnd how)
{
    m_running = false;
    m_completed = how == TransferEnd::Completed;
    m_order.ended = how;
    killTimer();
    m_client.reset();
    m_host.EndTransfer(m_completed);
}
