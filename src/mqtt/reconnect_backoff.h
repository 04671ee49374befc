// How long to wait before the next attempt at a connection that failed: a
// second after the first failure, twice as long after each further one, at
// most a minute, and a second again once a connection was made. A broker
// that is away for a long time is asked once a minute, and one that comes
// back is found within that minute.
#pragma once

#include <algorithm>

class ReconnectBackoff
{
public:
    static constexpr int kFirstDelayMs = 1'000;
    static constexpr int kLongestDelayMs = 60'000;

    // The wait before the next attempt, after one more failure.
    int nextDelayMs()
    {
        const int delay = m_delayMs;
        m_delayMs = std::min(2 * m_delayMs, kLongestDelayMs);
        return delay;
    }
    // A connection was made: the next loss starts from a second again.
    void reset() { m_delayMs = kFirstDelayMs; }

private:
    int m_delayMs = kFirstDelayMs;
};
