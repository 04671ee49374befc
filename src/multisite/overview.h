// The multi-site overview's rules, without widgets: the sites of the devices
// shown, the powers worked out from their replies, the sweep that asks them
// one after another, and the bars a refresh draws. The overview window binds
// these to its two charts, its radio buttons and its timers.
#pragma once

#include "bus_client.h"
#include "device_model.h"
#include "device_table.h"
#include "register_map.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModbusBus;
class TimerControl;

// One device in the overview.
struct OverviewSlot
{
    qint16 device = 0;          // index in the device table
    qint32 ratedOutputPower = 0; // W, reference of the output bar
    qint32 ratedSolarPower = 0;  // W, reference of the solar bar
    // W, last polled, each truncated to a multiple of 10 W: the overview's
    // own figures, coarser than the main window's boxes.
    qint32 outputPower = 0;
    qint32 solarPower = 0;
};

namespace Overview {
constexpr int kSlots = 32;
// The selection takes at most this many devices.
constexpr int kMaxDevices = 31;
constexpr int kPollTimerId = 1;
constexpr int kPollPeriodMs = 200;
constexpr int kRefreshTimerId = 2;
constexpr int kRefreshPeriodMs = 1000;
// The block every step reads: registers 100..105.
constexpr RegisterBlock kPowerBlock = kLiveBlocks[0];
} // namespace Overview

// Bar colour of a slot position, 0..31.
QColor SlotColour(int slot);

struct RatedPowers
{
    qint32 output = 0;
    qint32 solar = 0;
};

// Reads registers a and b of a device and gives their product (each taken
// as signed 16-bit), 0 when the read did not complete (ReadRegisterPair in
// muls.h reads through the transfer dialog).
using RegisterPairReader = std::function<qint64(qint16 a, qint16 b)>;

// Nominal voltage (10005) × rated current (10017) and battery voltage
// (10006) × MPPT current (10543), in watts worked out on 64 bits: the output
// as PowerClass's multiple of 500, the solar truncated to a multiple of 10;
// nothing when either gives 0 (a failed read, or a rated output under
// 500 W).
std::optional<RatedPowers> ReadRatedPowers(const RegisterPairReader &readPair);

// One bar of each chart for a slot.
struct SlotBars
{
    QString label;
    QColor colour;
    double output = 0;
    double outputReference = 0; // 0: scaled against the largest bar
    double solar = 0;
    double solarReference = 0;
};

class OverviewPoll
{
public:
    OverviewPoll(TimerControl &timers, DeviceList devices);

    // The bus the sweep asks through; until it is attached, and once it
    // is detached, nothing is asked.
    void AttachBus(std::shared_ptr<ModbusBus> bus);
    void DetachBus() { m_client.reset(); }

    // The devices in the overview, positions 0..slotCount-1 in use.
    std::array<OverviewSlot, Overview::kSlots> sites{};
    qint16 slotCount = 0;

    // The sweep: timer 1, 200 ms after the previous step or answer. An
    // answer is stored for the slot it was asked of as soon as it is
    // complete, and the next slot is asked at once; a slot that does not
    // answer is passed over on the next step once it has been given up.
    void OnPollTimer();
    void OverviewPollStep();
    // Timer 2: true when new values came in since the last refresh (the
    // window then redraws); re-armed every second.
    bool OnRefreshTimer();

    // The sweep's timers and its request, around every transfer and the
    // device selection. The port stays open.
    void StartOverviewLink();
    void StopOverviewLink();

    // The bars of every slot in use, against the rated powers or (false)
    // against the largest value.
    std::vector<SlotBars> Bars(bool againstRatedPower) const;
    SlotBars BarsOf(int slot, double outputPower, double solarPower, bool againstRatedPower) const;

    qint16 pollPosition() const { return m_pollPosition; }
    bool newData() const { return m_newData; }

private:
    void onCompletion(const BusResult &result);
    void askNext();

    std::unique_ptr<BusClient> m_client;
    TimerControl &m_timers;
    const DeviceList m_devices;
    qint16 m_pollPosition = 0;
    int m_slotAsked = -1; // slot of the request asked and not yet ended
    bool m_newData = false;
};
