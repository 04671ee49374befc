/*
 * Simulates one solar inverter with its battery, panels, mains and household, second by second,
 * and shows it through Modbus-style registers. advanceTo runs step for each simulated second:
 * random events move first, updateFlow derives the power flow from the plant state, and energy,
 * temperatures, faults and daily totals follow from that flow. m_plant holds what carries over
 * between seconds, while m_flow is recomputed from it and the settings, so code that changes
 * either must call updateFlow before registers are read. Reads translate both into scaled 16-bit
 * words and leave the simulation untouched. Writes and commands check their value, change settings
 * or plant state and return 0 or a Modbus exception code.
 */
#include "sim_inverter.h"

#include "identification_reply.h"
#include "rtu_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr qint64 kDay = 86400;
// Catching up further than this in one call would only burn time; the plant
// then jumps ahead with its state as it is.
constexpr qint64 kLongestCatchUp = 40 * kDay;

constexpr double kMpptEfficiency = 0.97;
constexpr double kInverterEfficiency = 0.93;
// Drawn from the DC side on top of the load while the mode is Inverter, so even a tiny load costs
// the battery this much.
constexpr double kInverterIdleW = 35;
constexpr double kMpptStartVoltage = 120;  // below it the charger does not run: "PV LV"
constexpr double kMaxMainsChargeW = 2000;
constexpr qint64 kQualifySeconds = 2;      // mains back to frequency qualified
constexpr qint64 kLockSeconds = 5;         // ... to phase locked
constexpr qint64 kFaultRestartSeconds = 60;

// Rounds towards minus infinity, where plain division rounds towards zero. floorDiv(-1, 86400)
// gives -1, not 0, so a device clock set back before the first midnight lands on the previous day.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A bump of household consumption around an hour of the day.
double bump(double hour, double centre, double width)
{
    double d = std::fabs(hour - centre);
    // Hours wrap at midnight: from 0.5 to a centre of 19.5 is 5 hours, not 19, so the evening peak
    // fades smoothly into the next day.
    d = std::min(d, 24 - d);
    return std::exp(-0.5 * (d / width) * (d / width));
}

// Rounds to the nearest integer and saturates, so a negative value reads as 0 and 70000 as 65535
// instead of wrapping.
quint16 clampWord(double value)
{
    return quint16(std::clamp(std::lround(value), 0l, 65535l));
}

// Stores a signed value as two's complement in the unsigned register: -5 becomes 65531.
quint16 signedWord(double value)
{
    return quint16(qint16(std::clamp(std::lround(value), -32768l, 32767l)));
}

} // namespace

// Draws the device's identity and plant from the seed and station. Multiplying the seed before
// adding the station keeps seed 1 at station 2 apart from seed 2 at station 1, which a plain sum
// would not.
SimInverter::SimInverter(int station, quint64 seed, const QDateTime &worldStart, GridMode grid)
    : m_random(seed * 0x100000001B3ull + quint64(station))
    , m_worldStart(worldStart)
    , m_gridMode(grid)
{
    SimRandom build = m_random.fork(1);
    m_settings.station = station;
    m_settings.flags = kFlagBacklight | kFlagPrioritySolar | 0x0100; // bit 8: a factory bit the program must keep
    m_settings.batteryType = quint16(build.between(0, 3));
    m_settings.ratedCurrent = quint16(build.chance(0.5) ? 217 : 174);

    m_information.screenVersion = quint16(build.between(101, 112));
    m_information.softwareVersion = quint16(300 + build.between(0, 25));
    m_information.hardwareVersion = quint16(200 + build.between(0, 5));
    m_information.barCode[0] = quint16(build.between(0, 9999));
    m_information.barCode[1] = quint16(build.between(0, 9999));
    m_information.barCode[2] = quint16(build.between(0, 9999));
    m_information.barCode[3] = quint16(build.between(10, 99));
    // The three manufacture words pack two decimal fields each: year and month, day and hour,
    // minute and second. March 2021 is 2103. Days stop at 28 so that the date exists in every
    // month.
    m_information.made[0] = quint16(build.between(19, 24) * 100 + build.between(1, 12));
    m_information.made[1] = quint16(build.between(1, 28) * 100 + build.between(7, 18));
    m_information.made[2] = quint16(build.between(0, 59) * 100 + build.between(0, 59));
    m_information.serialNumber = quint16(build.between(0, 30000));

    m_plant.pvPeakW = build.uniform(2800, 4800);
    m_plant.batteryAh = build.uniform(100, 250);
    m_plant.loadBaseW = build.uniform(150, 400);
    m_plant.loadScale = build.uniform(0.7, 1.3);
    m_plant.soc = build.uniform(0.45, 0.85);
    m_plant.cloud = build.uniform(0.5, 1.0);
    m_plant.gridFrequencyHz = (m_settings.flags & kFlag60Hz) ? 60 : 50;
    m_plant.gridNominalV = m_settings.nominalVoltage;
    m_plant.gridV = m_plant.gridNominalV;
    m_plant.gridEventIn = build.between(3600, 8 * 3600);
    m_plant.inverterTempC = m_plant.mpptTempC = 24;
    // Starting on the current device day keeps the first bookEnergy from seeing a day change and
    // closing a day that never ran.
    m_plant.energyDay = deviceDay();

    SimRandom history = m_random.fork(2);
    m_faultRecord.fillHistory(history);
    // A 4000 W plant yields 22000 Wh, which is 220 in these units.
    const double typicalDayTenths = m_plant.pvPeakW * 5.5 / 100; // 5.5 sun hours, in 0.1 kWh
    m_energyPages.fillHistory(deviceClock().date(), typicalDayTenths, history);

    setGridMode(grid);
    // In Auto mode setGridMode returns before it computes the flow, so this call makes sure m_flow
    // is filled before the first register read.
    updateFlow();
}

QDateTime SimInverter::worldTime() const
{
    return m_worldStart.addSecs(m_time);
}

// What the device believes the time is: world time plus the offset left by setClock. Daily totals
// and clock registers use it, while sun and household follow world time.
QDateTime SimInverter::deviceClock() const
{
    return m_worldStart.addSecs(m_time + m_clockOffset);
}

// Days since the midnight before the world start, on the device's clock. With a start at 09:00
// (32400 s), the count turns to 1 after 54000 s; a clock set back far enough makes it negative.
qint64 SimInverter::deviceDay() const
{
    const QTime start = m_worldStart.time();
    const qint64 seconds = start.msecsSinceStartOfDay() / 1000 + m_time + m_clockOffset;
    return floorDiv(seconds, kDay);
}

// Leaves out the clock offset on purpose of the model: setting the device's clock must not move
// the sun or the household's habits.
double SimInverter::secondsOfDay() const
{
    const qint64 start = m_worldStart.time().msecsSinceStartOfDay() / 1000;
    return double((start + m_time) % kDay);
}

double SimInverter::ratedPowerW() const
{
    // The rated current is in tenths of an ampere: 230 V and 217 give 4991 W.
    return double(m_settings.nominalVoltage) * m_settings.ratedCurrent / 10.0;
}

// A fixed mode forces the mains up or down at once; Auto keeps the present state and lets
// updateEvents continue from there. The time since the mains came up restarts only on a real
// change, so forcing on a mains that is already up does not lose phase lock.
void SimInverter::setGridMode(GridMode mode)
{
    m_gridMode = mode;
    if (mode == GridMode::Auto)
        return;
    const bool up = mode == GridMode::AlwaysOn;
    if (up != m_plant.gridUp)
        m_plant.gridUpFor = 0;
    m_plant.gridUp = up;
    updateFlow();
}

void SimInverter::setStateOfCharge(double soc)
{
    m_plant.soc = std::clamp(soc, 0.0, 1.0);
    // Sets the flag from the lower threshold alone, without the memory step applies between 0.2
    // and 0.5. A test that sets 0.3 therefore gets a battery that is not low, whatever came
    // before.
    m_plant.lowBattery = m_plant.soc < 0.2;
    updateFlow();
}

// Time moves forward only; an earlier or equal second does nothing. After a gap of 41 days the
// clock skips one day and the remaining 40 are stepped.
void SimInverter::advanceTo(qint64 simSeconds)
{
    if (simSeconds - m_time > kLongestCatchUp)
        m_time = simSeconds - kLongestCatchUp;
    while (m_time < simSeconds)
        step();
}

// The order matters: events feed the flow, the flow is integrated into charge, energy and heat,
// and faults are judged on the results. The final updateFlow makes the registers show the new
// charge and any fault just raised or cleared.
void SimInverter::step()
{
    ++m_time;
    updateEvents();
    updateFlow();

    // One second of energy.
    const double capacityWh = m_plant.batteryAh * m_settings.batteryVoltage / 10.0;
    // Watts over one second become a share of capacity. With 100 Ah at 48 V (4800 Wh), charging at
    // 480 W adds 10 percent in an hour.
    m_plant.soc = std::clamp(m_plant.soc + m_flow.batteryW / 3600.0 / capacityWh, 0.0, 1.0);
    // Hysteresis: between 0.2 and 0.5 the flag keeps its value. Without the gap the inverter would
    // flip between battery and mains around a single threshold.
    if (m_plant.soc < 0.2)
        m_plant.lowBattery = true;
    else if (m_plant.soc > 0.5)
        m_plant.lowBattery = false;
    m_plant.energyTodayWh += m_flow.mpptW / 3600.0;

    // Heat sinks follow their load with a time constant of ten minutes.
    const double hour = secondsOfDay() / 3600.0;
    // Coldest at 03:00 with 8 degrees, warmest at 15:00 with 28.
    const double ambient = 18 + 10 * std::sin(2 * std::numbers::pi * (hour - 9) / 24);
    const double outputShare = m_flow.mode == OutputMode::Off ? 0 : m_flow.loadW / ratedPowerW();
    const double inverterTarget = ambient + (m_flow.mode == OutputMode::Inverter ? 6 + 30 * outputShare : 2);
    const double mpptMaxW = m_settings.mpptRatedCurrent / 10.0 * m_flow.batteryV;
    // The lower bound on the divisor avoids dividing by zero when the charger's rated current is
    // 0.
    const double mpptTarget = ambient + 3 * m_flow.sun + 28 * m_flow.mpptW / std::max(1.0, mpptMaxW);
    m_plant.inverterTempC += (inverterTarget - m_plant.inverterTempC) / 600.0;
    m_plant.mpptTempC += (mpptTarget - m_plant.mpptTempC) / 600.0;

    // Needs the temperatures and charge computed above, while m_flow still describes the second
    // that caused them.
    checkFaults();
    bookEnergy();
    updateFlow();
}

// Holds the random draws of a step. updateFlow draws none, so it can run several times in one
// second, or after a write, without altering the sequence of events.
void SimInverter::updateEvents()
{
    Plant &p = m_plant;

    // Clouds drift around a mean, with a memory of half an hour.
    p.cloud += (0.8 - p.cloud) / 1800.0 + 0.004 * m_random.gauss();
    p.cloud = std::clamp(p.cloud, 0.15, 1.0);

    // Now and then a kettle or a washing machine, and the small wander of
    // everything else.
    if (p.applianceSecondsLeft > 0) {
        --p.applianceSecondsLeft;
    } else {
        p.applianceW = 0;
        if (m_random.chance(1.0 / 5400)) {
            p.applianceW = m_random.uniform(1200, 3200);
            p.applianceSecondsLeft = m_random.between(90, 600);
        }
    }
    p.loadNoiseW = std::clamp(p.loadNoiseW * 0.98 + 6 * m_random.gauss(), -120.0, 120.0);

    // The mains fails and comes back.
    if (m_gridMode == GridMode::Auto && --p.gridEventIn <= 0) {
        // The countdown runs in Auto mode alone, since the mode is tested before the decrement; a
        // fixed mode freezes it. Mains stays up for 4 to 16 hours and an outage lasts 5 to 40
        // minutes.
        p.gridUp = !p.gridUp;
        p.gridEventIn = p.gridUp ? m_random.between(4 * 3600, 16 * 3600) : m_random.between(300, 2400);
        p.gridUpFor = 0;
    } else if (p.gridUp) {
        ++p.gridUpFor;
    }
    // Random steps with a pull back to nominal over about two minutes, kept within 7 percent:
    // 213.9 to 246.1 V for 230 V. It wanders on during an outage, when the register reports 0
    // instead.
    p.gridV = std::clamp(p.gridV + 0.3 * m_random.gauss() + (p.gridNominalV - p.gridV) / 120.0,
                         p.gridNominalV * 0.93, p.gridNominalV * 1.07);


    p.outputJitterV = m_random.between(-1, 1);
    p.busJitterV = m_random.between(0, 8);
}

// Derives m_flow from the plant, the settings and the world time. Apart from the panel voltage it
// changes no plant state, so repeating it does not consume energy or time.
void SimInverter::updateFlow()
{
    Plant &p = m_plant;
    Flow &f = m_flow;

    // The household: a base, a fridge that cycles, peaks in the morning, at
    // midday and in the evening, and what updateEvents adds.
    const double hour = secondsOfDay() / 3600.0;
    // On for 15 minutes out of 45. A day holds exactly 32 such cycles, so the pattern has no break
    // at midnight.
    const double fridge = std::fmod(hour * 60, 45) < 15 ? 120 : 0;
    const double profile = p.loadBaseW + fridge
        + p.loadScale * (500 * bump(hour, 7.5, 1.0) + 450 * bump(hour, 13, 2) + 1600 * bump(hour, 19.5, 1.5));
    f.demandW = std::max(40.0, profile + p.loadNoiseW + p.applianceW);

    f.sun = (hour > 6 && hour < 18) ? std::sin(std::numbers::pi * (hour - 6) / 12) : 0.0;
    // Panel voltage rises much faster than power: light is already full at a twelfth of peak sun.
    // At light 0.1 the voltage is about 155 V, enough for the charger to start.
    const double light = std::min(1.0, f.sun * p.cloud * 12);
    p.pvV = light > 0 ? 310 * std::pow(light, 0.3) - 0.3 * std::max(0.0, p.mpptTempC - 25) : 0;
    f.pvAvailableW = (p.pvV >= kMpptStartVoltage && p.mpptFault == 0)
        ? p.pvPeakW * f.sun * p.cloud * kMpptEfficiency : 0;

    // The plant's frequency was taken from the flag at construction. Changing the flag by a write
    // makes the two differ, and the mains then no longer qualifies or locks.
    const bool frequencyMatches = ((m_settings.flags & kFlag60Hz) ? 60 : 50) == p.gridFrequencyHz;
    f.frequencyQualified = p.gridUp && frequencyMatches && p.gridUpFor >= kQualifySeconds;
    f.gridLocked = f.frequencyQualified && p.gridUpFor >= kLockSeconds;

    // Charge acceptance: the charger's rating, half the capacity per hour,
    // tapering off over the last ten percent.
    const double nominalBatteryV = m_settings.batteryVoltage / 10.0;
    // A 48 V battery rests at 44.64 V when empty and 51.84 V when full.
    const double restV = nominalBatteryV * (0.93 + 0.15 * p.soc);
    const double limitA = std::min(m_settings.mpptRatedCurrent / 10.0, p.batteryAh * 0.5);
    // At a charge of 0.95 half the current is accepted; from 0.999 none is, which keeps a full
    // battery from being charged further.
    double taper = 1;
    if (p.soc >= 0.999)
        taper = 0;
    else if (p.soc > 0.9)
        taper = (1 - p.soc) / 0.1;
    f.maxChargeW = limitA * restV * taper;

    const bool prioritySolar = m_settings.flags & kFlagPrioritySolar;
    const bool outputAllowed = !p.forcedShutdown && p.inverterFault == 0;
    // DC power needed to carry the load: 930 W of demand takes 1000 W plus the idle draw, 1035 W.
    const double dcNeed = f.demandW / kInverterEfficiency + kInverterIdleW;
    // The first matching case wins, so a shutdown or latched fault beats everything. With solar
    // priority and locked mains, a battery discharging from 0.6 feeds the load until it falls
    // below 0.2; bypass then lasts until the low flag clears above 0.5.
    if (!outputAllowed)
        f.mode = OutputMode::Off;
    else if (f.gridLocked && (!prioritySolar || p.lowBattery))
        f.mode = OutputMode::Bypass;
    else if (p.soc > 0.02 || f.pvAvailableW >= dcNeed)
        f.mode = OutputMode::Inverter;
    else if (f.gridLocked)
        f.mode = OutputMode::Bypass;
    else
        f.mode = OutputMode::Off;

    f.mainsChargeW = 0;
    switch (f.mode) {
    case OutputMode::Inverter:
        f.loadW = f.demandW;
        // Panels deliver no more than load and battery can take. The battery covers the
        // difference, so batteryW is negative when sun is short: a need of 1035 W with 500 W
        // available gives -535 W.
        f.mpptW = std::min(f.pvAvailableW, dcNeed + f.maxChargeW);
        f.batteryW = f.mpptW - dcNeed;
        f.outputV = m_settings.nominalVoltage + p.outputJitterV;
        break;
    case OutputMode::Bypass: {
        f.loadW = f.demandW;
        // The mains carries the load here, so solar power goes to the battery alone and is capped
        // by what that accepts.
        f.mpptW = std::min(f.pvAvailableW, f.maxChargeW);
        const bool wantsCharge = prioritySolar ? p.lowBattery : p.soc < 0.999;
        if (wantsCharge && !(m_settings.flags & kFlagNoMainsCharging))
            f.mainsChargeW = std::clamp(f.maxChargeW - f.mpptW, 0.0, kMaxMainsChargeW);
        // Drops a trickle charge, so that mains charging ends cleanly as the acceptance tapers
        // off.
        if (f.mainsChargeW < 20)
            f.mainsChargeW = 0;
        f.batteryW = f.mpptW + f.mainsChargeW - 10;
        f.outputV = p.gridV;
        break;
    }
    case OutputMode::Off:
        f.loadW = 0;
        f.mpptW = std::min(f.pvAvailableW, f.maxChargeW);
        f.batteryW = f.mpptW - 5;
        f.outputV = 0;
        break;
    }
    // An empty battery cannot deliver; its terminal voltage must not sag for a discharge that does
    // not happen.
    if (p.soc <= 0 && f.batteryW < 0)
        f.batteryW = 0;

    // Terminal voltage: rest voltage, raised while charging, sagging under load.
    double batteryV = restV;
    if (f.batteryW > 0)
        batteryV += nominalBatteryV * 0.04 * std::min(1.0, f.batteryW / std::max(1.0, limitA * restV));
    else
        batteryV -= nominalBatteryV * 0.03 * std::min(1.0, -f.batteryW / ratedPowerW());
    // Sag is at most 3 percent of nominal below a rest voltage of at least 93 percent, so this
    // stays at 90 percent or more and the current calculations can divide by it.
    f.batteryV = batteryV;
}

// Clears old faults first, then sets warnings, then latches new faults. Warnings are recomputed
// each second, while a latched inverter fault keeps the output off until its cause is gone or
// command 6 clears it.
void SimInverter::checkFaults()
{
    Plant &p = m_plant;
    const Flow &f = m_flow;

    // A latched inverter fault restarts by itself once its cause is gone.
    if (p.inverterFault != 0) {
        ++p.faultFor;
        // A low-battery fault waits for charge or locked mains however long that takes; other
        // inverter faults end after a fixed time.
        const bool causeGone = p.inverterFault == kCodeBatteryLow ? (p.soc >= 0.2 || f.gridLocked)
                                                                  : p.faultFor >= kFaultRestartSeconds;
        if (causeGone) {
            p.inverterFault = 0;
            p.faultFor = 0;
        }
    }

    const double rated = ratedPowerW();
    p.inverterWarning = 0;
    if (f.mode != OutputMode::Off && f.demandW > rated)
        p.inverterWarning = kCodeOverload;
    else if (f.mode == OutputMode::Inverter && p.soc < 0.15)
        p.inverterWarning = kCodeBatteryLow;

    // Counts consecutive seconds above 115 percent of rating, and one second below starts over.
    // For 4991 W the limit is about 5740 W. Bypass does not count, because the mains carries the
    // load.
    p.overloadFor = (f.mode == OutputMode::Inverter && f.demandW > 1.15 * rated) ? p.overloadFor + 1 : 0;
    if (p.inverterFault == 0 && p.overloadFor >= 5) {
        recordInverterFault(kCodeOverload);
        p.overloadFor = 0;
    }
    // Nothing is left to feed the load: no locked mains, an empty battery and too little sun. A
    // forced shutdown is excluded, as the output is then off by request.
    const bool stranded = !p.forcedShutdown && !f.gridLocked && p.soc <= 0.02 && f.pvAvailableW < f.demandW;
    if (p.inverterFault == 0 && stranded)
        recordInverterFault(kCodeBatteryLow);

    p.mpptWarning = p.mpptTempC > 60 ? kCodeHighTemperature : 0;
    // Trips above 75 degrees and clears below 50. While the fault is latched updateFlow offers no
    // solar power, which lets the heat sink cool.
    if (p.mpptFault == 0 && p.mpptTempC > 75)
        recordMpptFault(kCodeMpptOverTemperature);
    else if (p.mpptFault != 0 && p.mpptTempC < 50)
        p.mpptFault = 0;
}

// Latches the fault and stores the readings of that moment. updateFlow must not run before the
// snapshot: with the fault set it would switch the output off and the record would show zeros.
void SimInverter::recordInverterFault(quint16 code)
{
    m_plant.inverterFault = code;
    m_plant.faultFor = 0;
    const FaultRecord::Snapshot values = {
        statusWord(0),
        liveRegister(OutputVoltage),
        liveRegister(OutputCurrent),
        liveRegister(BusVoltage),
        liveRegister(GridVoltage),
        liveRegister(BatteryVoltage),
        quint16(std::lround(900 * std::min(1.0, m_flow.loadW / ratedPowerW()))),
        quint16(m_flow.mode == OutputMode::Inverter ? 600 : 0),
        liveRegister(InverterTemperature),
    };
    m_faultRecord.record(FaultRecord::Half::Inverter, code, values);
}

// Like the inverter half, takes its readings from the flow before the charger is cut off by the
// new fault.
void SimInverter::recordMpptFault(quint16 code)
{
    m_plant.mpptFault = code;
    const FaultRecord::Snapshot values = {
        statusWord(2),
        liveRegister(PvVoltage),
        0,
        liveRegister(BatteryVoltage),
        quint16(std::lround(m_flow.mpptW / m_flow.batteryV)),
        quint16(std::lround(800 * std::min(1.0, m_flow.mpptW / std::max(1.0, m_flow.maxChargeW)))),
        quint16(m_flow.mpptW > 0 ? 450 : 0),
        quint16(m_flow.mode == OutputMode::Inverter ? 600 : 0),
        liveRegister(MpptTemperature),
    };
    m_faultRecord.record(FaultRecord::Half::Mppt, code, values);
}

// Rewrites today's entry every second with the running total in 0.1 kWh, so 12345 Wh is stored as
// 123. The day can change at midnight or because setClock moved the clock in either direction.
void SimInverter::bookEnergy()
{
    const qint64 day = deviceDay();
    if (day == m_plant.energyDay) {
        m_energyPages.setDay(deviceClock().date(), clampWord(m_plant.energyTodayWh / 100));
        return;
    }
    // A new day on the device's clock: the old one is complete, the new one
    // starts from nothing.
    const QDate finished = deviceClock().date().addDays(m_plant.energyDay - day);
    if (finished.isValid())
        m_energyPages.setDay(finished, clampWord(m_plant.energyTodayWh / 100));
    m_plant.energyDay = day;
    m_plant.energyTodayWh = 0;
    m_energyPages.setDay(deviceClock().date(), 0);
}

// Builds one of three status words from the current plant and flow; another index gives 0.
quint16 SimInverter::statusWord(int which) const
{
    const Plant &p = m_plant;
    const Flow &f = m_flow;
    quint16 word = 0;
    switch (which) {
    case 0:
        if (f.mode == OutputMode::Bypass)
            word |= kRelayPulled;
        if (m_settings.flags & kFlag60Hz)
            word |= kOutput60Hz;
        if (p.mpptFault == 0)
            word |= kMpptPresent;
        if (p.forcedShutdown)
            word |= kForcedShutdown;
        if (f.mode == OutputMode::Inverter)
            word |= kInverterRun | kInverterWorking | kBoostWorking;
        break;
    case 1:
        if (p.gridUp)
            word |= kMainsInput;
        if (f.frequencyQualified)
            word |= kFrequencyQualified;
        if (f.gridLocked)
            word |= kPhaseLocked;
        if (f.mode != OutputMode::Off || f.mainsChargeW > 0)
            word |= kDcBusUp;
        if (m_settings.role != 0)
            word |= kCanBus;
        break;
    case 2:
        if (p.soc >= 0.995)
            word |= kBatteryFull;
        if (p.pvV < kMpptStartVoltage)
            word |= kPvLow;
        // Set when charging reaches 98 percent of the acceptance limit, and not above a charge of
        // 0.9, where the taper rather than the current rating is the limit.
        if (f.maxChargeW > 0 && p.soc < 0.9 && f.mpptW + f.mainsChargeW >= 0.98 * f.maxChargeW)
            word |= kCurrentLimited;
        if (f.mpptW >= 20)
            word |= kMpptCharging;
        if (m_settings.flags & kFlagNoMainsCharging)
            word |= kMainsChargingOff;
        if (f.mainsChargeW > 0)
            word |= kMainsCharging;
        break;
    }
    return word;
}

// Converts to register units: most currents and the battery and panel voltages in tenths, output
// and grid voltage in whole volts. A readable number without a value here gives 0.
quint16 SimInverter::liveRegister(int registerNumber) const
{
    const Plant &p = m_plant;
    const Flow &f = m_flow;
    const bool outputActive = f.mode != OutputMode::Off;
    switch (registerNumber) {
    case 0: case 1: case 2:
        return statusWord(registerNumber);
    case 3: case 4: case 5:
        return 0;
    case InverterFault: return p.inverterFault;
    case InverterWarning: return p.inverterWarning;
    case MpptFault: return p.mpptFault;
    case MpptWarning: return p.mpptWarning;
    case OutputCurrent:
        // 2300 W at 230 V reads 100, which is 10.0 A. The voltage test prevents a division by
        // zero.
        return outputActive && f.outputV > 0 ? clampWord(f.loadW / f.outputV * 10) : 0;
    case OutputVoltage: return clampWord(f.outputV);
    case GridVoltage: return p.gridUp ? clampWord(p.gridV) : 0;
    case MpptCurrent: return clampWord(f.mpptW / f.batteryV * 10);
    case BusVoltage:
        return (outputActive || f.mainsChargeW > 0) ? quint16(380 + p.busJitterV) : 0;
    case BatteryVoltage: return clampWord(f.batteryV * 10);
    case PvVoltage: return clampWord(p.pvV * 10);
    case PvCurrent:
        // Divides the charger's loss back out to get the panel side's current; near darkness the
        // voltage is too small to divide by.
        return p.pvV > 50 ? clampWord(f.mpptW / kMpptEfficiency / p.pvV * 10) : 0;
    case InverterTemperature: return signedWord(p.inverterTempC);
    case MpptTemperature: return signedWord(p.mpptTempC);
    case LoadPercent: return outputActive ? clampWord(f.loadW / ratedPowerW() * 100) : 0;
    case BatteryLevel: return clampWord(p.soc * 100);
    }
    return 0;
}

// The register map has gaps, and read refuses a block that touches one. A number added here also
// needs a branch in readOne.
bool SimInverter::isReadable(int r)
{
    return (r >= 0 && r <= 9) || (r >= 100 && r <= 111) || (r >= 200 && r <= 202) || r == ScreenVersion
        || (r >= FaultRecord::kFirstRegister && r < FaultRecord::kFirstRegister + FaultRecord::kRegisterCount)
        || (r >= DailyEnergyPages::kFirstRegister
            && r < DailyEnergyPages::kFirstRegister + DailyEnergyPages::kRegisterCount)
        || r == NominalVoltage || r == BatteryNominalVoltage || r == Flags || r == Language
        || r == RatedCurrent || r == StationAddress || r == ParallelRole || r == BatteryType
        || r == MpptRatedCurrent || r == SoftwareVersion || r == HardwareVersion
        || (r >= BarCode4 && r <= BarCode1) || (r >= MadeYearMonth && r <= SerialNumber);
}

bool SimInverter::readOne(int r, quint16 *value) const
{
    if (!isReadable(r))
        return false;
    if (r <= 9 || (r >= 100 && r <= 111)) {
        *value = liveRegister(r);
    } else if (r >= ClockYearMonth && r <= ClockMinuteSecond) {
        const QDateTime clock = deviceClock();
        const QDate d = clock.date();
        const QTime t = clock.time();
        // 2024-06-15 09:07:30 gives 2406, 1509 and 730.
        const int values[3] = {(d.year() - 2000) * 100 + d.month(), d.day() * 100 + t.hour(),
                               t.minute() * 100 + t.second()};
        *value = quint16(values[r - ClockYearMonth]);
    } else if (r >= FaultRecord::kFirstRegister && r < FaultRecord::kFirstRegister + FaultRecord::kRegisterCount) {
        *value = m_faultRecord.at(r - FaultRecord::kFirstRegister);
    } else if (r >= DailyEnergyPages::kFirstRegister
               && r < DailyEnergyPages::kFirstRegister + DailyEnergyPages::kRegisterCount) {
        *value = m_energyPages.at(r - DailyEnergyPages::kFirstRegister);
    } else {
        switch (r) {
        case ScreenVersion: *value = m_information.screenVersion; break;
        case NominalVoltage: *value = m_settings.nominalVoltage; break;
        case BatteryNominalVoltage: *value = m_settings.batteryVoltage; break;
        case Flags: *value = m_settings.flags; break;
        case Language: *value = m_settings.language; break;
        case RatedCurrent: *value = m_settings.ratedCurrent; break;
        case StationAddress: *value = quint16(m_settings.station); break;
        case ParallelRole: *value = m_settings.role; break;
        case BatteryType: *value = m_settings.batteryType; break;
        case MpptRatedCurrent: *value = m_settings.mpptRatedCurrent; break;
        case SoftwareVersion: *value = m_information.softwareVersion; break;
        case HardwareVersion: *value = m_information.hardwareVersion; break;
        case SerialNumber: *value = m_information.serialNumber; break;
        default:
            // isReadable leaves just the bar code and manufacture words for this branch. A new
            // readable register without its own case would end up as an index into made.
            if (r >= BarCode4 && r <= BarCode1)
                *value = m_information.barCode[r - BarCode4];
            else
                *value = m_information.made[r - MadeYearMonth];
        }
    }
    return true;
}

// Reads all or nothing: values is assigned after the last register succeeded, so the caller's list
// is unchanged on an error. 125 registers is the Modbus limit for one read.
quint8 SimInverter::read(int first, int count, QList<quint16> *values) const
{
    if (count < 1 || count > 125)
        return SimRtu::IllegalDataValue;
    QList<quint16> out;
    out.reserve(count);
    for (int r = first; r < first + count; ++r) {
        quint16 value = 0;
        if (!readOne(r, &value))
            return SimRtu::IllegalDataAddress;
        out.append(value);
    }
    *values = out;
    return 0;
}

quint8 SimInverter::command(quint16 value)
{
    switch (value) {
    case 0:
        m_plant.forcedShutdown = false;
        break;
    case 5:
        m_plant.forcedShutdown = true;
        break;
    case 6:
        // Clears what is latched; a cause still present raises its fault
        // again within the next second.
        m_plant.inverterFault = 0;
        m_plant.mpptFault = 0;
        m_plant.faultFor = 0;
        m_plant.overloadFor = 0;
        break;
    case 7:
        m_faultRecord.clear();
        break;
    case 9:
        m_settings.flags &= quint16(~kFlagAlarmOff);
        break;
    case 10:
        m_settings.flags |= kFlagAlarmOff;
        break;
    default:
        return SimRtu::IllegalDataValue;
    }
    // Makes the next read show the effect at once, without waiting for a simulated second.
    updateFlow();
    return 0;
}

// Each value is checked before it is stored, so a refused write changes nothing. Registers that
// can be read but are not listed here are refused with an address error.
quint8 SimInverter::write(int r, quint16 value)
{
    auto within = [&](int low, int high) { return value >= low && value <= high; };
    switch (r) {
    case Command:
        return command(value);
    case NominalVoltage:
        // The two families: 110/120 V and 220..240 V.
        if (!within(90, 130) && !within(190, 250))
            return SimRtu::IllegalDataValue;
        m_settings.nominalVoltage = value;
        break;
    case Flags:
        // Replaces the whole word, so a master that wants to change one flag must read the
        // register first and send the other bits back.
        m_settings.flags = value;
        break;
    case Language:
        if (!within(0, 1))
            return SimRtu::IllegalDataValue;
        m_settings.language = value;
        break;
    case StationAddress:
        // The range Modbus allows for individual devices; 0 is the broadcast address.
        if (!within(1, 247))
            return SimRtu::IllegalDataValue;
        m_settings.station = value;
        break;
    case ParallelRole:
        if (!within(0, 3))
            return SimRtu::IllegalDataValue;
        m_settings.role = value;
        break;
    case BatteryType:
        if (!within(0, 3))
            return SimRtu::IllegalDataValue;
        m_settings.batteryType = value;
        break;
    default:
        return SimRtu::IllegalDataAddress;
    }
    updateFlow();
    return 0;
}

// Stores the difference to world time, so the clock runs on from the set minute at second 0. An
// impossible date such as 30 February is refused. The flow does not depend on this clock, and a
// changed day is booked in the next step.
quint8 SimInverter::setClock(int yearSince2000, int month, int day, int hour, int minute)
{
    const QDate date(2000 + yearSince2000, month, day);
    const QTime time(hour, minute);
    if (!date.isValid() || !time.isValid())
        return SimRtu::IllegalDataValue;
    const QDateTime target(date, time, m_worldStart.timeSpec());
    m_clockOffset = worldTime().secsTo(target);
    return 0;
}

// Accepts the four Modbus read codes and objects 0 and 1 as starting points; body stays untouched
// on an error.
quint8 SimInverter::identify(quint8 readCode, quint8 objectId, QByteArray *body) const
{
    if (readCode < 1 || readCode > 4)
        return SimRtu::IllegalDataValue;
    if (objectId > 1)
        return SimRtu::IllegalDataAddress;
    *body = IdentificationReply::body(readCode, objectId);
    return 0;
}
