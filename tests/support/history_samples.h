#pragma once

// Samples for history tests, and a clock they step: a store's retention
// and retries go by the clock in its settings.

#include "history_sample.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class VirtualUtcClock
{
public:
    explicit VirtualUtcClock(qint64 startUtcMs)
        : m_now(std::make_shared<std::atomic<qint64>>(startUtcMs))
    {
    }
    // For HistorySettings::nowUtcMs; reads the clock as it is when called.
    std::function<qint64()> function() const
    {
        return [now = m_now] { return now->load(); };
    }
    qint64 now() const { return m_now->load(); }
    void set(qint64 utcMs) { m_now->store(utcMs); }
    void advance(qint64 ms) { m_now->fetch_add(ms); }

private:
    // Shared with the store's worker, which reads it on its own thread.
    std::shared_ptr<std::atomic<qint64>> m_now;
};

// "2026-03-29T01:00:00Z" in milliseconds.
inline qint64 UtcMs(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// Registers with these values at these slots (LiveSlot), the rest 0.
inline LiveRegisters RegistersWith(std::initializer_list<std::pair<int, qint32>> values)
{
    LiveRegisters r;
    for (const auto &[slot, value] : values)
        r[slot] = value;
    return r;
}

inline HistorySample SampleAt(qint64 utcMs, const QString &device, std::optional<LiveRegisters> registers,
                              int intervalMs = 10'000, qint16 station = 1)
{
    return {utcMs, station, device, intervalMs, std::move(registers)};
}

// A gap: the device did not answer.
inline HistorySample SilenceAt(qint64 utcMs, const QString &device, int intervalMs = 10'000, qint16 station = 1)
{
    return SampleAt(utcMs, device, std::nullopt, intervalMs, station);
}
