// The one owner of a serial port: its link, and the queue of every request
// the windows and services make of the devices on it.
//
// Clients (BusClient) ask one request at a time and are told how it ended.
// The bus opens the port once and keeps it open until it is closed on
// purpose or the last holder lets go; a line that fails comes back as the
// link brings it back, and no client opens or closes anything.
//
// The rules of the line are the link's (CModbusLink): one request on the
// line at a time; a request given up may be answered late, so only a copy
// of it may go out until no answer can come any more; a reply is taken as
// soon as it is complete. The bus adds the order: when the line is free,
// the queued request of the highest priority goes, the first asked among
// equals. A background request therefore only takes idle line time, and
// never stands between a request and its copy, which the link refuses to
// any other request while the late answer may still come.
//
// A station whose last request went unanswered is silent until it answers
// again, in time or late (an answer that comes when nothing is awaited tells
// the station is there, only slow). The window's poll and the background readers ask a silent station
// briefly (probeWaitingTimeFor): long enough for a device that is back, not
// a whole waiting time, so a device switched off costs the line little and
// is noticed at once when it returns. Transfers and commands, which the
// operator waits for, always get the station's whole waiting time.
//
// A background request goes in the gaps a client on a clock (the window's
// poll) leaves: only when it fits before that client asks next, and with a
// waiting time that ends by then, so a silent device never delays the poll.
// When no gap has held a background request for kBackgroundPatienceMs (a
// slow line, or a slow device beside a fast one), it goes after the next
// request of the other clients instead, never twice in a row: the poll
// keeps at least half its rate and the recording goes on.
//
// Nothing here runs on its own clock alone: every client call first takes
// what has come in and gives up what is overdue, so a client stepping a
// virtual clock sees the same as one on real time. A timer does the same
// when no client calls.
#pragma once

#include "bus_request.h"
#include "link_statistics.h"
#include "modbus_link.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class BusClient;

class ModbusBus : public QObject, public std::enable_shared_from_this<ModbusBus>
{
    Q_OBJECT
public:
    // The bus of port n (COMn) that every window shares: made at the first
    // call, ended when its last holder lets go.
    static std::shared_ptr<ModbusBus> forPort(quint16 portNumber);

    explicit ModbusBus(quint16 portNumber, QObject *parent = nullptr);
    ~ModbusBus() override;

    quint16 portNumber() const { return m_link.portNumber; }

    // Opens the port unless it is open; true when it is open now. A port
    // that leads to a gateway is open while its connection is made.
    bool open();
    // Closes the port: every request waiting is told PortLost.
    void close();
    bool isOpen() const { return m_link.IsPortOpen(); }
    bool isEstablished() const { return m_link.IsPortEstablished(); }
    bool isPortLost() const { return m_link.PortLost(); }
    QString lastError() const { return m_link.lastError(); }
    // What a window tells the operator when open() failed.
    QString notOpenedMessage() const { return PortNotOpenedMessage(m_link); }

    // Takes what the line has brought, gives up what is overdue and sends
    // what may go now.
    void update();
    // The same without taking a reply: what a client's question of its
    // own request needs, so that asking never takes an answer out of turn.
    void catchUp();

    // Milliseconds on a monotonic clock; tests step their own.
    void setClock(std::function<qint64()> nowMs);
    qint64 nowMs() const { return m_link.nowMs(); }
    qint64 baseWaitingTimeMs() const { return m_link.baseWaitingTimeMs(); }
    qint64 waitingTimeFor(qint16 station) const { return m_link.waitingTimeFor(station); }
    // A request that may still be answered: only its copy may go out.
    bool lateAnswerPossible() const { return m_link.LateAnswerPossible(); }
    const LinkStatistics &statistics(qint16 station) const { return m_link.statistics(station); }
    void resetStatistics(qint16 station) { m_link.resetStatistics(station); }

    int queuedRequests() const { return int(m_queue.size()); }

    // How long a background request may wait for a gap before it goes
    // between two requests of the other clients.
    // A poll period: a read that fits a gap finds one sooner.
    static constexpr qint64 kBackgroundPatienceMs = 200;
    // The station's last request went unanswered, and nothing has come
    // from it since.
    bool isSilent(qint16 station) const;
    // How long a request to a silent station is waited for: twice what its
    // answers took when it last answered, or twice what the line's rate
    // needs, and never more than its waiting time.
    qint64 probeWaitingTimeFor(const BusRequest &request) const;

signals:
    // A request went on the line (a copy included).
    void requestSent(const QByteArray &frame);
    // A request ended and its client, if still there, was told. Whoever
    // listens hears every answer on the line, whichever client asked: a
    // recorder takes the live values a window's poll brought without asking
    // again.
    // The client is the one that asked, or null once it has withdrawn.
    void requestEnded(const BusClient *client, const BusRequest &request, const BusResult &result);
    // The line failed; said once until it is back.
    void portLost(const QString &reason);
    void portRestored();

private:
    friend class BusClient;

    struct Entry
    {
        BusClient *client = nullptr;
        BusRequest request;
        BusPriority priority = BusPriority::Poll;
        quint64 order = 0;
    };
    enum class SendResult { Sent, Wait, PortLost, NotSent };

    void enqueue(BusClient *client, const BusRequest &request, BusPriority priority);
    // The client's queued request is dropped; one on the line runs out
    // unheard.
    void withdraw(BusClient *client);
    bool hasRequestOf(const BusClient *client) const;
    bool onLineFor(const BusClient *client) const { return m_onLine && m_onLine->client == client; }
    bool givenUpFor(const BusClient *client) const
    {
        return m_givenUp && m_givenUp->client == client && m_link.LateAnswerPossible();
    }

    void pass(bool takeReplies);
    void takeReply();
    void giveUpOverdue();
    void sendNext();
    SendResult send(const Entry &entry, qint64 waitingMs);
    // The waiting time the entry goes with: 0 for its station's own.
    qint64 waitingTimeOf(const Entry &entry) const;
    // Milliseconds until the first client on a clock other than the
    // entry's asks next, when that is still ahead.
    std::optional<qint64> roomBeforeNextAsk(const Entry &entry) const;
    // A background request held back for a poll may go now all the same.
    bool backgroundMayCutIn() const;
    void noteAnswerFrom(quint8 station);
    void noteUnclaimedAnswer();
    // A background request would still be on the line when a client that
    // said when it asks next asks.
    bool wouldDelayAnAsk(const Entry &entry) const;
    // How long the request and its answer take, from what the station's
    // answers took lately or, before any, from the line's rate.
    qint64 exchangeEstimateMs(const BusRequest &request) const;
    void deliver(const Entry &entry, const BusResult &result);
    void scheduleWake();

    CModbusLink m_link;
    std::deque<Entry> m_queue;
    std::optional<Entry> m_onLine;
    // The request given up whose answer may still come: told to its client
    // as a late answer when nothing else was asked meanwhile.
    std::optional<Entry> m_givenUp;
    quint64 m_nextOrder = 0;
    // When the clients that ask on a clock ask next.
    std::map<const BusClient *, qint64> m_expectedAsks;
    bool m_updating = false;
    bool m_updateAgain = false;
    // Stations given up on and not heard from since.
    std::set<quint8> m_silent;
    // How long each station's last answer took, from the send of its copy.
    std::map<quint8, qint64> m_lastExchangeMs;
    // The last answer's, whatever its station.
    std::optional<qint64> m_lineExchangeMs;
    qint64 m_sentAtMs = 0;
    // When each station was last sent a request.
    std::map<quint8, qint64> m_lastSentToMs;
    // Since when a background request has waited for a gap, and whether a
    // request of another priority went since the last background one.
    std::optional<qint64> m_backgroundHeldSinceMs;
    bool m_othersSentSinceBackground = true;
    QTimer m_wake;
    qint64 m_wakeAtMs = 0;
};
