#include "modbus_bus.h"

#include "bus_client.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr std::uint8_t kIdentification = 43;
// A client's timer fires a little after its moment when the event loop is
// busy: until it has asked, or this long after, the line stays free for it.
constexpr qint64 kExpectedAskGraceMs = 50;
// Margin for the computer's own latency.
constexpr qint64 kMarginMs = 5;

// Milliseconds a request and its answer take on the line at 9600 baud, ten
// bits a byte, with as long again for the device to begin.
qint64 lineRateExchangeMs(const BusRequest &request)
{
    const int replyBytes = request.function == BusRequest::Function::Read ? 5 + 2 * request.count : 8;
    return 2 * (8 + replyBytes) * 10 * 1000 / 9600 + kMarginMs;
}

bool briefWhenSilent(BusPriority priority)
{
    return priority == BusPriority::Poll || priority == BusPriority::Background;
}

std::map<quint16, std::weak_ptr<ModbusBus>> &sharedBuses()
{
    static std::map<quint16, std::weak_ptr<ModbusBus>> buses;
    return buses;
}

} // namespace

std::shared_ptr<ModbusBus> ModbusBus::forPort(quint16 portNumber)
{
    std::weak_ptr<ModbusBus> &slot = sharedBuses()[portNumber];
    std::shared_ptr<ModbusBus> bus = slot.lock();
    if (!bus) {
        bus = std::make_shared<ModbusBus>(portNumber);
        slot = bus;
    }
    return bus;
}

ModbusBus::ModbusBus(quint16 portNumber, QObject *parent)
    : QObject(parent)
    , m_link(QStringLiteral("Bus"), this)
{
    m_link.portNumber = portNumber;
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &ModbusBus::update);
    // Every arrival, however short: the link's length rule alone tells when
    // an answer is whole, so the receive threshold decides nothing here.
    connect(&m_link, &CModbusLink::bytesArrived, this, &ModbusBus::update);
    connect(&m_link, &CModbusLink::portLost, this, &ModbusBus::portLost);
    connect(&m_link, &CModbusLink::portRestored, this, &ModbusBus::portRestored);
}

ModbusBus::~ModbusBus()
{
    m_link.ClosePort();
}

bool ModbusBus::open()
{
    // Opening an open port would close it: the link refuses a second open.
    if (m_link.IsPortOpen())
        return true;
    return m_link.OpenPort() == 1;
}

void ModbusBus::close()
{
    m_link.ClosePort();
    update();
}

void ModbusBus::setClock(std::function<qint64()> nowMs)
{
    m_link.setClock(std::move(nowMs));
}

void ModbusBus::enqueue(BusClient *client, const BusRequest &request, BusPriority priority)
{
    m_queue.push_back({client, request, priority, m_nextOrder++});
    update();
}

void ModbusBus::withdraw(BusClient *client)
{
    std::erase_if(m_queue, [client](const Entry &e) { return e.client == client; });
    for (std::optional<Entry> *entry : {&m_onLine, &m_givenUp})
        if (*entry && (*entry)->client == client)
            (*entry)->client = nullptr;
}

bool ModbusBus::hasRequestOf(const BusClient *client) const
{
    return (m_onLine && m_onLine->client == client)
        || std::any_of(m_queue.begin(), m_queue.end(), [client](const Entry &e) { return e.client == client; });
}

void ModbusBus::update()
{
    pass(true);
}

void ModbusBus::catchUp()
{
    pass(false);
}

void ModbusBus::pass(bool takeReplies)
{
    // A client told of its request may ask the next at once: that runs in
    // this same pass.
    if (m_updating) {
        m_updateAgain = true;
        return;
    }
    // A client told of its request may let go of the bus, the last holder
    // among them: it ends after this pass, not in it.
    const std::shared_ptr<ModbusBus> keepAlive = weak_from_this().lock();
    m_updating = true;
    // One reply a pass: a device that answers before the send returns (one
    // inside this process) would otherwise keep the pass going for ever.
    if (takeReplies)
        takeReply();
    do {
        m_updateAgain = false;
        giveUpOverdue();
        sendNext();
    } while (m_updateAgain);
    m_updating = false;
    scheduleWake();
}

void ModbusBus::takeReply()
{
    // Bytes while nothing is awaited answer nobody; the next send flushes
    // them. An answer to a copy whose request has its answer already is
    // taken and dropped, so that the line is free for the next at once.
    if (!m_link.AwaitingAnswer()) {
        noteUnclaimedAnswer();
        return;
    }
    const ReplyStatus status = m_link.ReadReply();
    if (status == ReplyStatus::NoReply || !m_link.lastReplyEndedCopy())
        return;

    BusResult result;
    result.status = status;
    result.request = m_link.requestFrame();
    result.reply = m_link.replyFrame();
    if (status == ReplyStatus::OtherFunction) {
        result.outcome = BusOutcome::Refused;
        result.exceptionCode = result.view().exceptionCode();
    } else if (status == ReplyStatus::Invalid && static_cast<std::uint8_t>(result.reply.at(1)) != kIdentification) {
        // An identification reply carries no CRC: one that does not match
        // is another identity, answered all the same.
        result.outcome = BusOutcome::Damaged;
    } else {
        result.outcome = BusOutcome::Answered;
    }
    result.late = !m_onLine;
    // Whoever hears a request to 255 answers it: it tells nothing of one
    // station.
    if (const quint8 station = quint8(result.request.isEmpty() ? 0 : result.request.at(0)); station != 255)
        noteAnswerFrom(station);
    if (m_onLine) {
        m_givenUp.reset();
        deliver(*std::exchange(m_onLine, std::nullopt), result);
        return;
    }
    // A late answer is told only to a client that has asked nothing since:
    // one that has moved on would take it for its new request.
    const std::optional<Entry> givenUp = std::exchange(m_givenUp, std::nullopt);
    if (givenUp && !hasRequestOf(givenUp->client))
        deliver(*givenUp, result);
}

void ModbusBus::giveUpOverdue()
{
    if (m_onLine && !m_link.RequestInFlight()) {
        const Entry entry = *std::exchange(m_onLine, std::nullopt);
        BusResult result;
        result.request = m_link.requestFrame();
        result.outcome = m_link.IsPortEstablished() ? BusOutcome::NoReply : BusOutcome::PortLost;
        // Waited for at least as long as its answer should take (a gap
        // short of that never holds it): the station is silent.
        if (result.outcome == BusOutcome::NoReply)
            m_silent.insert(quint8(entry.request.station));
        if (result.outcome == BusOutcome::NoReply && m_link.LateAnswerPossible())
            m_givenUp = entry;
        deliver(entry, result);
    }
    if (m_givenUp && !m_link.LateAnswerPossible())
        m_givenUp.reset();
}

void ModbusBus::sendNext()
{
    const auto isBackground = [](const Entry &e) { return e.priority == BusPriority::Background; };
    if (std::none_of(m_queue.begin(), m_queue.end(), isBackground))
        m_backgroundHeldSinceMs.reset();
    while (!m_onLine && !m_queue.empty()) {
        const auto next = std::min_element(m_queue.begin(), m_queue.end(), [](const Entry &a, const Entry &b) {
            return std::pair(a.priority, a.order) < std::pair(b.priority, b.order);
        });
        qint64 waitingMs = waitingTimeOf(*next);
        if (isBackground(*next)) {
            if (wouldDelayAnAsk(*next)) {
                if (!m_backgroundHeldSinceMs)
                    m_backgroundHeldSinceMs = nowMs();
                if (!backgroundMayCutIn())
                    return;
            } else if (const std::optional<qint64> room = roomBeforeNextAsk(*next)) {
                // Given up in time for the poll, should the device be silent.
                const qint64 byThen = std::max<qint64>(1, *room - kMarginMs);
                waitingMs = std::min(waitingMs > 0 ? waitingMs : waitingTimeFor(next->request.station), byThen);
            }
        }
        const SendResult sent = send(*next, waitingMs);
        if (sent == SendResult::Wait)
            return;
        const Entry entry = *next;
        m_queue.erase(next);
        if (sent == SendResult::Sent) {
            // A copy of the request given up takes its place; any other
            // request goes only once no late answer can come.
            m_givenUp.reset();
            m_onLine = entry;
            m_sentAtMs = nowMs();
            m_lastSentToMs[quint8(entry.request.station)] = m_sentAtMs;
            if (isBackground(entry)) {
                m_backgroundHeldSinceMs.reset();
                m_othersSentSinceBackground = false;
            } else {
                m_othersSentSinceBackground = true;
            }
            if (entry.client)
                entry.client->m_lastSentAtMs = m_sentAtMs;
            emit requestSent(m_link.requestFrame());
            return;
        }
        BusResult result;
        result.outcome = sent == SendResult::PortLost ? BusOutcome::PortLost : BusOutcome::NotSent;
        deliver(entry, result);
    }
}

qint64 ModbusBus::waitingTimeOf(const Entry &entry) const
{
    if (briefWhenSilent(entry.priority) && isSilent(entry.request.station))
        return probeWaitingTimeFor(entry.request);
    return 0;
}

bool ModbusBus::isSilent(qint16 station) const
{
    return m_silent.contains(quint8(station));
}

qint64 ModbusBus::probeWaitingTimeFor(const BusRequest &request) const
{
    qint64 ms = 2 * lineRateExchangeMs(request);
    if (const auto last = m_lastExchangeMs.find(quint8(request.station)); last != m_lastExchangeMs.end())
        ms = std::max(ms, 2 * last->second + kMarginMs);
    return std::min(ms, waitingTimeFor(request.station));
}

void ModbusBus::noteUnclaimedAnswer()
{
    // A silent station answers after all, too late for its request: it is
    // slow, and gets its whole waiting time again, with an estimate that
    // keeps it out of gaps too short for it.
    const std::optional<std::uint8_t> station = m_link.UnclaimedAnswerStation();
    if (!station || *station == 255 || !m_silent.contains(*station))
        return;
    const auto sent = m_lastSentToMs.find(*station);
    if (sent == m_lastSentToMs.end())
        return;
    m_silent.erase(*station);
    m_lastExchangeMs[*station] = nowMs() - sent->second;
}

void ModbusBus::noteAnswerFrom(quint8 station)
{
    m_silent.erase(station);
    m_lastExchangeMs[station] = nowMs() - m_sentAtMs;
    m_lineExchangeMs = m_lastExchangeMs[station];
}

bool ModbusBus::backgroundMayCutIn() const
{
    return m_backgroundHeldSinceMs && nowMs() - *m_backgroundHeldSinceMs >= kBackgroundPatienceMs
        && m_othersSentSinceBackground;
}

std::optional<qint64> ModbusBus::roomBeforeNextAsk(const Entry &entry) const
{
    const qint64 now = nowMs();
    std::optional<qint64> room;
    for (const auto &[client, atMs] : m_expectedAsks)
        if (client != entry.client && atMs > now)
            room = std::min(room.value_or(atMs - now), atMs - now);
    return room;
}

ModbusBus::SendResult ModbusBus::send(const Entry &entry, qint64 waitingMs)
{
    const BusRequest &request = entry.request;
    m_link.stationAddress = request.station;
    m_link.requestWaitingMs = waitingMs;
    bool sent = false;
    switch (request.function) {
    case BusRequest::Function::Read:
        m_link.readStart = request.start;
        m_link.readCount = request.count;
        sent = m_link.SendReadRequest();
        break;
    case BusRequest::Function::Write:
        m_link.writeRegister = request.start;
        m_link.writeValue = request.value;
        sent = m_link.SendWriteRequest();
        break;
    case BusRequest::Function::Clock:
        sent = request.clockTime.isValid() ? m_link.SendClockWrite(request.clockTime) : m_link.SendClockWrite();
        break;
    case BusRequest::Function::Identify:
        sent = m_link.SendIdentifyRequest(request.objectId);
        break;
    }
    if (sent)
        return SendResult::Sent;
    if (!m_link.IsPortEstablished())
        return SendResult::PortLost;
    const bool readable = request.function != BusRequest::Function::Read
        || (request.count >= 1 && request.count <= CModbusLink::kMaxReadCount);
    // Station 0 is the broadcast address: no device answers it.
    if ((request.station & 0xFF) == 0 || !readable)
        return SendResult::NotSent;
    return SendResult::Wait;
}

bool ModbusBus::wouldDelayAnAsk(const Entry &entry) const
{
    const qint64 now = nowMs();
    const qint64 doneMs = now + exchangeEstimateMs(entry.request) + kMarginMs;
    for (const auto &[client, atMs] : m_expectedAsks)
        if (client != entry.client && atMs + kExpectedAskGraceMs > now && atMs < doneMs)
            return true;
    return false;
}

qint64 ModbusBus::exchangeEstimateMs(const BusRequest &request) const
{
    // A silent station holds the line for its brief wait; it may answer
    // at once, but the line must be free for the poll if it does not.
    if (isSilent(request.station))
        return probeWaitingTimeFor(request) + kMarginMs;
    // Never less than the line's rate allows for this request: a station's
    // median mixes short reads with long ones.
    const qint64 atLineRate = lineRateExchangeMs(request);
    const auto last = m_lastExchangeMs.find(quint8(request.station));
    qint64 ms = last != m_lastExchangeMs.end() ? last->second + kMarginMs : 0;
    if (const std::optional<qint64> median = m_link.statistics(request.station).medianResponseMs())
        ms = std::max(ms, *median + kMarginMs);
    else if (last == m_lastExchangeMs.end())
        // A station not heard yet is taken to be as quick as the line's
        // last answer: on a slow line it waits for a gap that holds it
        // rather than being given up early.
        ms = m_lineExchangeMs.value_or(0) + kMarginMs;
    return std::max(ms, atLineRate);
}

void ModbusBus::deliver(const Entry &entry, const BusResult &result)
{
    if (entry.client)
        entry.client->complete(entry.request, result);
    emit requestEnded(entry.client, entry.request, result);
}

void ModbusBus::scheduleWake()
{
    std::optional<qint64> ms = m_link.msUntilLineChanges();
    // A background request held back for a poll that did not come after
    // all goes once the moment has passed.
    const bool backgroundWaits = !m_onLine && std::any_of(m_queue.begin(), m_queue.end(), [](const Entry &e) {
        return e.priority == BusPriority::Background;
    });
    if (backgroundWaits) {
        for (const auto &[client, atMs] : m_expectedAsks) {
            const qint64 passedInMs = atMs + kExpectedAskGraceMs - nowMs();
            if (passedInMs > 0)
                ms = std::min(ms.value_or(passedInMs), passedInMs);
        }
        // Its patience runs out.
        if (m_backgroundHeldSinceMs) {
            const qint64 patienceEndsInMs = *m_backgroundHeldSinceMs + kBackgroundPatienceMs - nowMs();
            if (patienceEndsInMs > 0)
                ms = std::min(ms.value_or(patienceEndsInMs), patienceEndsInMs);
        }
    }
    if (!ms) {
        m_wake.stop();
        return;
    }
    // Re-armed only when the moment moves: most passes (a byte of an
    // answer on its way) leave it where it was.
    const qint64 wakeAtMs = nowMs() + std::max<qint64>(1, *ms);
    if (m_wake.isActive() && wakeAtMs == m_wakeAtMs)
        return;
    m_wakeAtMs = wakeAtMs;
    m_wake.start(int(wakeAtMs - nowMs()));
}
