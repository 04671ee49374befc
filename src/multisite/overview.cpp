/*
 * Polls the sites of the overview one request at a time and turns their replies into bar data.
 * Both a poll step and a finished request lead to askNext, which notes the slot in m_slotAsked;
 * onCompletion uses that note to file the answer in sites and move m_pollPosition on. New values
 * also raise m_newData, which OnRefreshTimer hands over once per change. Both timers work as
 * one-shots that their handlers arm again.
 */
#include "overview.h"

#include "modbus_bus.h"
#include "texts.h"
#include "window_timers.h"

#include <QRgb>

#include <utility>

namespace {

// Indexed by slot position. Colours repeat (slots 2 and 18, 13 and 21), so a colour alone does not
// identify a slot. A missing entry would be zero and show as black.
constexpr std::array<QRgb, Overview::kSlots> kSlotColours{
    qRgb(255, 255, 0),   qRgb(255, 0, 0),     qRgb(100, 100, 200), qRgb(0, 255, 0),
    qRgb(255, 255, 255), qRgb(200, 255, 255), qRgb(255, 240, 40),  qRgb(255, 60, 130),
    qRgb(255, 255, 200), qRgb(130, 235, 250), qRgb(100, 150, 200), qRgb(150, 240, 80),
    qRgb(0, 0, 255),     qRgb(100, 255, 255), qRgb(0, 255, 255),   qRgb(255, 100, 255),
    qRgb(255, 50, 100),  qRgb(255, 100, 0),   qRgb(100, 100, 200), qRgb(100, 255, 50),
    qRgb(100, 255, 200), qRgb(100, 255, 255), qRgb(200, 240, 40),  qRgb(200, 60, 130),
    qRgb(255, 200, 200), qRgb(130, 150, 250), qRgb(255, 150, 100), qRgb(50, 240, 180),
    qRgb(80, 80, 255),   qRgb(100, 0, 255),   qRgb(0, 100, 255),   qRgb(255, 0, 255),
};

// A reply to the power block, as the device model keeps it.
LiveRegisters powerBlockOf(const ReplyView &reply)
{
    // Reply register k belongs at address start + k, so k = 0 fills register 100 and k = 5
    // register 105.
    LiveRegisters live;
    for (int k = 0; k < Overview::kPowerBlock.count; ++k)
        live.setRegister(Overview::kPowerBlock.start + k, static_cast<quint16>(reply.registerAt(k)));
    return live;
}

// Values out of range stop at the nearest limit instead of wrapping: 3,000,000,000 becomes
// 2,147,483,647.
qint32 clampToInt32(qint64 v)
{
    return static_cast<qint32>(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
}

} // namespace

QColor SlotColour(int slot)
{
    return QColor(kSlotColours[static_cast<size_t>(std::clamp(slot, 0, Overview::kSlots - 1))]);
}

std::optional<RatedPowers> ReadRatedPowers(const RegisterPairReader &readPair)
{
    RatedPowers rated;
    rated.output = PowerClass(clampToInt32(readPair(10005, 10017) / 10));
    // A failed read arrives as 0 too, so it ends here without the second read.
    if (rated.output == 0)
        return std::nullopt;
    // Dividing before multiplying drops the last digit: a product of 288,999 gives 288, then 2880
    // W.
    rated.solar = clampToInt32(readPair(10006, 10543) / 1000 * 10);
    if (rated.solar == 0)
        return std::nullopt;
    return rated;
}

OverviewPoll::OverviewPoll(TimerControl &timers, DeviceList devices)
    : m_timers(timers)
    , m_devices(devices)
{
}

void OverviewPoll::AttachBus(std::shared_ptr<ModbusBus> bus)
{
    m_client = std::make_unique<BusClient>(std::move(bus), BusPriority::Poll);
    m_client->setCompletion([this](const BusRequest &, const BusResult &result) { onCompletion(result); });
}

void OverviewPoll::OnPollTimer()
{
    // The step arms the timer again at its end, so the 200 ms run from there.
    m_timers.KillTimer(Overview::kPollTimerId);
    OverviewPollStep();
}

void OverviewPoll::OverviewPollStep()
{
    if (m_client) {
        m_client->bus().update();
        askNext();
    }
    // Armed even with no bus attached, so the sweep picks up by itself once there is one.
    m_timers.SetTimer(Overview::kPollTimerId, Overview::kPollPeriodMs);
}

void OverviewPoll::askNext()
{
    // A station still answering keeps the sweep where it is.
    if (m_client->busy())
        return;
    // Wraps after the last slot in use: with three slots, position 2 is followed by 0.
    const qint16 next = m_pollPosition + 1 < slotCount ? qint16(m_pollPosition + 1) : qint16(0);
    const qint16 station = m_devices.stationAt(sites[static_cast<size_t>(next)].device).value_or(0);
    // The completion carries no slot number, so this must be set before the request goes out.
    m_slotAsked = next;
    m_client->ask(BusRequest::read(station, Overview::kPowerBlock.start, Overview::kPowerBlock.count));
}

void OverviewPoll::onCompletion(const BusResult &result)
{
    const int slot = std::exchange(m_slotAsked, -1);
    // Nothing went out: the same slot is asked on the next step.
    if (result.outcome == BusOutcome::PortLost || result.outcome == BusOutcome::NotSent || slot < 0)
        return;
    // Moves on after a missing or invalid reply too, so one silent device cannot hold up the
    // sweep; its slot keeps the last values.
    m_pollPosition = qint16(slot);
    if (result.status == ReplyStatus::ReadValid) {
        const LiveRegisters live = powerBlockOf(result.view());
        OverviewSlot &site = sites[static_cast<size_t>(slot)];
        site.outputPower = OutputPowerTruncatedToTens(live);
        site.solarPower = SolarPowerTruncatedToTens(live);
        m_newData = true;
    }
    // Whatever the device answered, the line is free: the next slot goes at
    // once, and the step after it 200 ms later. A slot given up waits for
    // the step.
    if (result.outcome != BusOutcome::NoReply) {
        m_timers.KillTimer(Overview::kPollTimerId);
        askNext();
        m_timers.SetTimer(Overview::kPollTimerId, Overview::kPollPeriodMs);
    }
}

bool OverviewPoll::OnRefreshTimer()
{
    m_timers.KillTimer(Overview::kRefreshTimerId);
    const bool refresh = std::exchange(m_newData, false);
    m_timers.SetTimer(Overview::kRefreshTimerId, Overview::kRefreshPeriodMs);
    return refresh;
}

void OverviewPoll::StartOverviewLink()
{
    // A port that failed to open is tried again; a failure is not
    // reported: the sweep gets no replies and the charts keep their last
    // values.
    if (m_client)
        m_client->bus().open();
    m_timers.SetTimer(Overview::kPollTimerId, Overview::kPollPeriodMs);
    m_timers.SetTimer(Overview::kRefreshTimerId, Overview::kRefreshPeriodMs);
}

void OverviewPoll::StopOverviewLink()
{
    m_timers.KillTimer(Overview::kPollTimerId);
    m_timers.KillTimer(Overview::kRefreshTimerId);
    if (m_client)
        m_client->withdraw();
    // A late completion now finds -1 and is dropped. m_pollPosition stays, so the next start asks
    // the interrupted slot again.
    m_slotAsked = -1;
}

SlotBars OverviewPoll::BarsOf(int slot, double outputPower, double solarPower, bool againstRatedPower) const
{
    // The slot must lie within 0..31: unlike the colour and the device index, it is not clamped
    // here.
    const OverviewSlot &s = sites[static_cast<size_t>(slot)];
    SlotBars bars;
    bars.label = m_devices.table()[std::clamp<int>(s.device, 0, DeviceTable::kCapacity - 1)].name;
    bars.colour = SlotColour(slot);
    bars.output = outputPower;
    bars.solar = solarPower;
    if (againstRatedPower) {
        bars.outputReference = s.ratedOutputPower;
        bars.solarReference = s.ratedSolarPower;
    }
    return bars;
}

std::vector<SlotBars> OverviewPoll::Bars(bool againstRatedPower) const
{
    std::vector<SlotBars> out;
    for (int i = 0; i < slotCount; ++i)
        out.push_back(BarsOf(i, sites[size_t(i)].outputPower, sites[size_t(i)].solarPower, againstRatedPower));
    return out;
}
