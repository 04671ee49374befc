// Samples of plausible devices for the history benchmarks, and a clock
// they step themselves.
#pragma once

#include "history_sample.h"
#include "history_store.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace bench {

constexpr qint64 kSecond = 1000;
constexpr qint64 kDay = 86'400 * kSecond;

// A day of a plausible device: a solar day, a load, a battery; every value
// changes from one sample to the next, so that nothing is smaller on disk
// than it would be.
inline LiveRegisters registersAt(qint64 utcMs, int device, int intervalMs)
{
    const double dayPart = double(utcMs % kDay) / double(kDay);
    const double sun = std::max(0.0, std::sin((dayPart - 0.25) * 2 * M_PI));
    const auto noise = [&](int span) { return int((utcMs / intervalMs * 7919 + device * 104729) % span); };
    LiveRegisters r;
    r[LiveSlot::StatusWord0] = 0x0011;
    r[LiveSlot::OutputCurrent] = 20 + noise(30);
    r[LiveSlot::OutputVoltage] = 229 + noise(3);
    r[LiveSlot::GridVoltage] = 231 + noise(4);
    r[LiveSlot::MpptCurrent] = int(sun * 400) + noise(5);
    r[LiveSlot::DcBusVoltage] = 380 + noise(6);
    r[LiveSlot::BatteryVoltage] = 520 + noise(40);
    r[LiveSlot::PvVoltage] = int(sun * 3600) + noise(20);
    r[LiveSlot::PvCurrent] = int(sun * 120) + noise(4);
    r[LiveSlot::InverterTemperature] = 30 + noise(10);
    r[LiveSlot::MpptTemperature] = 28 + noise(10);
    r[LiveSlot::LoadPercent] = 10 + noise(15);
    r[LiveSlot::BatteryLevelRegister] = 60 + noise(30);
    return r;
}

inline HistorySample sampleAt(qint64 utcMs, int device, int intervalMs)
{
    return {utcMs, qint16(device + 1), QStringLiteral("Device %1").arg(device + 1), intervalMs,
            registersAt(utcMs, device, intervalMs)};
}

// The store's clock, stepped by the benchmark.
struct Clock
{
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(0);
    HistorySettings settings() const
    {
        HistorySettings s;
        s.nowUtcMs = [n = now] { return n->load(); };
        return s;
    }
};

} // namespace bench
