// One user of a bus: a window's poll, a transfer, a background reader. It
// asks one request at a time and is told how it ended through its
// completion, at once if the line can tell at once (a lost port), else
// when the answer is complete or the waiting time has passed.
//
//   BusClient client(bus, BusPriority::Poll);
//   client.setCompletion([](const BusRequest &asked, const BusResult &result) {
//       if (result.answered()) use(result.registerAt(0));
//   });
//   client.ask(BusRequest::read(station, 100, 6));
#pragma once

#include "bus_request.h"

#include <functional>
#include <memory>
#include <optional>

class ModbusBus;

class BusClient
{
public:
    using Completion = std::function<void(const BusRequest &asked, const BusResult &result)>;

    BusClient(std::shared_ptr<ModbusBus> bus, BusPriority priority);
    ~BusClient();
    BusClient(const BusClient &) = delete;
    BusClient &operator=(const BusClient &) = delete;

    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    void setPriority(BusPriority priority) { m_priority = priority; }
    BusPriority priority() const { return m_priority; }

    // Queues the request; false, and nothing queued, while an earlier one
    // of this client has not ended.
    bool ask(const BusRequest &request);
    // The same with another priority for this one request.
    bool ask(const BusRequest &request, BusPriority priority);
    // This client will ask again at the moment given (on the bus's clock),
    // as a poll on a timer does: a background request that could not be
    // answered before then waits, so that it never delays the poll.
    void expectAskAt(qint64 atMs);

    // When this client's last request was asked, and when it went on the
    // line (on the bus's clock); a request that had to wait for the line
    // went later than it was asked.
    qint64 lastAskedAtMs() const { return m_lastAskedAtMs; }
    std::optional<qint64> lastSentAtMs() const { return m_lastSentAtMs; }

    // A request of this client is queued or on the line.
    bool busy() const;
    // It waits in the queue, as the bus last left it.
    bool queued() const;
    // It is on the line now.
    bool onLine() const;
    // It is on the line, or it was given up and its answer may still come.
    bool mayStillBeAnswered() const;
    // The request on the line or queued is no longer this client's concern:
    // a queued one is dropped, one on the line runs out unheard. A paused
    // window withdraws; the port stays open for the others.
    void withdraw();

    ModbusBus &bus() const { return *m_bus; }
    const std::shared_ptr<ModbusBus> &sharedBus() const { return m_bus; }

private:
    friend class ModbusBus;
    void complete(const BusRequest &asked, const BusResult &result);

    std::shared_ptr<ModbusBus> m_bus;
    BusPriority m_priority;
    Completion m_completion;
    qint64 m_lastAskedAtMs = 0;
    std::optional<qint64> m_lastSentAtMs;
};
