#include "bus_client.h"

#include "modbus_bus.h"

BusClient::BusClient(std::shared_ptr<ModbusBus> bus, BusPriority priority)
    : m_bus(std::move(bus))
    , m_priority(priority)
{
}

BusClient::~BusClient()
{
    m_bus->withdraw(this);
    m_bus->m_expectedAsks.erase(this);
}

bool BusClient::ask(const BusRequest &request)
{
    return ask(request, m_priority);
}

bool BusClient::ask(const BusRequest &request, BusPriority priority)
{
    // What is overdue is given up first, so that a client asking again on
    // its own clock finds its earlier request over.
    m_bus->catchUp();
    if (m_bus->hasRequestOf(this))
        return false;
    // The moment it said it would ask has come.
    m_bus->m_expectedAsks.erase(this);
    m_lastAskedAtMs = m_bus->nowMs();
    m_bus->enqueue(this, request, priority);
    return true;
}

bool BusClient::busy() const
{
    m_bus->catchUp();
    return m_bus->hasRequestOf(this);
}

void BusClient::expectAskAt(qint64 atMs)
{
    m_bus->m_expectedAsks[this] = atMs;
}

bool BusClient::queued() const
{
    return m_bus->hasRequestOf(this) && !m_bus->onLineFor(this);
}

bool BusClient::onLine() const
{
    m_bus->catchUp();
    return m_bus->onLineFor(this);
}

bool BusClient::mayStillBeAnswered() const
{
    m_bus->catchUp();
    return m_bus->onLineFor(this) || m_bus->givenUpFor(this);
}

void BusClient::withdraw()
{
    m_bus->withdraw(this);
}

void BusClient::complete(const BusRequest &asked, const BusResult &result)
{
    // The completion may end this client: it runs on a copy.
    if (const Completion completion = m_completion)
        completion(asked, result);
}
