// How long each station is given to answer. A device or gateway slower than
// the base waiting time would have every request given up, and its late
// answers could be taken for the next request; so each station's waiting
// time follows what its answers take: it rises at once to one and a half
// times a response that came close to or after it, and comes back down
// slowly, an eighth of the way towards its target with each prompt answer,
// never below the base nor above kMaxWaitingTimeMs.
#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>

class StationWaitingTimes
{
public:
    // The slowest answer the program waits for: devices and gateways must
    // answer within five seconds.
    static constexpr qint64 kMaxWaitingTimeMs = 5000;

    explicit StationWaitingTimes(qint64 baseMs)
        : m_baseMs(baseMs)
    {
    }

    void setBase(qint64 baseMs) { m_baseMs = baseMs; }
    qint64 base() const { return m_baseMs; }

    qint64 forStation(std::uint8_t station) const
    {
        const qint64 raised = m_raisedMs[station];
        return raised > m_baseMs ? raised : m_baseMs;
    }

    // An answer from the station was complete responseMs after its request
    // went out.
    void observe(std::uint8_t station, qint64 responseMs)
    {
        const qint64 current = forStation(station);
        const qint64 target = qBound(m_baseMs, responseMs * 3 / 2, qMax(m_baseMs, kMaxWaitingTimeMs));
        if (target >= current)
            m_raisedMs[station] = target;
        else
            m_raisedMs[station] = current - (current - target + 7) / 8;
    }

private:
    qint64 m_baseMs;
    // 0 (or anything not above the base) for a station at the base.
    std::array<qint64, 256> m_raisedMs{};
};
