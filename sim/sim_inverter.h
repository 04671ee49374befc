#pragma once

#include "daily_energy_pages.h"
#include "fault_record.h"
#include "sim_random.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// Whether the mains is there: switched off and on at random like a real grid,
// or held one way (for demos and tests).
enum class GridMode { Auto, AlwaysOn, AlwaysOff };

// One simulated solar hybrid inverter: its holding registers and the plant
// behind them. Time is an input: the owner moves the inverter's world clock
// on with advanceTo, in whole simulated seconds since the start, and the
// plant is stepped second by second up to there, so the state at a given
// time does not depend on how often it was looked at.
class SimInverter
{
public:
    // Holding registers the device serves.
    enum Register : int {
        Command = 0,            // write: 0 run, 5 forced shutdown, 6 fault reset,
                                // 7 clear fault record, 9 unmute, 10 mute
        StatusWord0 = 0, StatusWord1 = 1, StatusWord2 = 2,
        InverterFault = 6, InverterWarning = 7, MpptFault = 8, MpptWarning = 9,
        OutputCurrent = 100, OutputVoltage = 101, GridVoltage = 102, MpptCurrent = 103,
        BusVoltage = 104, BatteryVoltage = 105, PvVoltage = 106, PvCurrent = 107,
        InverterTemperature = 108, MpptTemperature = 109, LoadPercent = 110, BatteryLevel = 111,
        ClockYearMonth = 200, ClockDayHour = 201, ClockMinuteSecond = 202, ScreenVersion = 204,
        NominalVoltage = 10005, BatteryNominalVoltage = 10006, Flags = 10008, Language = 10009,
        RatedCurrent = 10017, StationAddress = 10033, ParallelRole = 10046,
        BatteryType = 10514, MpptRatedCurrent = 10543,
        SoftwareVersion = 11025, HardwareVersion = 11026,
        BarCode4 = 20000, BarCode3 = 20001, BarCode2 = 20002, BarCode1 = 20003,
        MadeYearMonth = 20007, MadeDayHour = 20008, MadeMinuteSecond = 20009, SerialNumber = 20010,
    };

    // Status word 0
    static constexpr quint16 kRelayPulled = 0x0001, kOutput60Hz = 0x0004, kMpptPresent = 0x0008,
        kForcedShutdown = 0x0010, kInverterRun = 0x0080, kInverterWorking = 0x0100, kBoostWorking = 0x0200;
    // Status word 1
    static constexpr quint16 kMainsInput = 0x0001, kFrequencyQualified = 0x0002, kPhaseLocked = 0x0004,
        kDcBusUp = 0x0800, kCanBus = 0x1000;
    // Status word 2
    static constexpr quint16 kBatteryFull = 0x0001, kPvLow = 0x0002, kCurrentLimited = 0x0004,
        kMpptCharging = 0x0010, kMainsChargingOff = 0x0020, kMainsCharging = 0x0040;
    // Register 10008
    static constexpr quint16 kFlagBacklight = 0x0001, kFlag60Hz = 0x0002, kFlagPrioritySolar = 0x0004,
        kFlagFahrenheit = 0x0080, kFlagNoMainsCharging = 0x1000, kFlagAlarmOff = 0x2000;

    // Codes of the fault table the device raises.
    static constexpr quint16 kCodeOverload = 4, kCodeBatteryLow = 10,
        kCodeMpptOverTemperature = 35, kCodeHighTemperature = 36;

    enum class OutputMode { Off, Inverter, Bypass };

    // worldStart: local date and time of the plant at simulated second 0;
    // the device clock starts there too.
    SimInverter(int station, quint64 seed, const QDateTime &worldStart, GridMode grid = GridMode::Auto);

    int station() const { return m_settings.station; }

    // Modbus services; each returns 0 or the exception code to answer with.
    quint8 read(int first, int count, QList<quint16> *values) const;
    quint8 write(int registerNumber, quint16 value);
    quint8 setClock(int yearSince2000, int month, int day, int hour, int minute);
    // Function 43 / MEI 14: the reply body from the MEI type on.
    quint8 identify(quint8 readCode, quint8 objectId, QByteArray *body) const;

    void advanceTo(qint64 simSeconds);
    qint64 simSeconds() const { return m_time; }

    void setGridMode(GridMode mode);
    bool gridPresent() const { return m_plant.gridUp; }
    double stateOfCharge() const { return m_plant.soc; }
    // For tests: put the battery where a case needs it.
    void setStateOfCharge(double soc);
    OutputMode outputMode() const { return m_flow.mode; }
    QDateTime worldTime() const;
    QDateTime deviceClock() const;
    double energyTodayKwh() const { return m_plant.energyTodayWh / 1000.0; }

    // Whether a register exists; for the bus's address checks.
    static bool isReadable(int registerNumber);

private:
    struct Settings
    {
        int station = 1;
        quint16 nominalVoltage = 230;    // V
        quint16 batteryVoltage = 480;    // 0.1 V
        quint16 flags = 0;
        quint16 language = 0;
        quint16 ratedCurrent = 217;      // 0.1 A
        quint16 role = 0;
        quint16 batteryType = 0;
        quint16 mpptRatedCurrent = 800;  // 0.1 A
    };

    struct Information
    {
        quint16 screenVersion = 0, softwareVersion = 0, hardwareVersion = 0;
        quint16 barCode[4] = {};          // registers 20000..20003
        quint16 made[3] = {};             // 20007..20009
        quint16 serialNumber = 0;
    };

    // The plant behind the registers: fixed properties drawn from the seed,
    // then what changes from second to second.
    struct Plant
    {
        double pvPeakW = 4000, batteryAh = 200, loadBaseW = 250, loadScale = 1;
        int gridFrequencyHz = 50;
        double gridNominalV = 230;

        double soc = 0.6, cloud = 0.8;
        double gridV = 230, pvV = 0;
        double inverterTempC = 25, mpptTempC = 25;
        double loadNoiseW = 0, applianceW = 0;
        int applianceSecondsLeft = 0;
        bool gridUp = true;
        qint64 gridEventIn = 0;   // seconds to the next outage or return
        qint64 gridUpFor = 3600;  // seconds since the mains came back
        bool lowBattery = false;  // below 20 %, until 50 %
        bool forcedShutdown = false;
        quint16 inverterFault = 0, inverterWarning = 0, mpptFault = 0, mpptWarning = 0;
        qint64 faultFor = 0;      // seconds the inverter fault has been latched
        int overloadFor = 0;
        double energyTodayWh = 0;
        qint64 energyDay = 0;     // device-clock day number of energyTodayWh
        int outputJitterV = 0, busJitterV = 0;
    };

    // Where the power goes at this moment, from the plant and the settings.
    struct Flow
    {
        OutputMode mode = OutputMode::Off;
        double sun = 0, pvAvailableW = 0, demandW = 0, loadW = 0;
        double mpptW = 0, mainsChargeW = 0, batteryW = 0, maxChargeW = 0;
        double batteryV = 48, outputV = 0;
        bool gridLocked = false, frequencyQualified = false;
    };

    void step();
    void updateFlow();
    void updateEvents();
    void checkFaults();
    void recordInverterFault(quint16 code);
    void recordMpptFault(quint16 code);
    void bookEnergy();
    quint16 liveRegister(int registerNumber) const;
    quint16 statusWord(int which) const;
    double ratedPowerW() const;
    double secondsOfDay() const;
    qint64 deviceDay() const;
    bool readOne(int registerNumber, quint16 *value) const;
    quint8 command(quint16 value);

    SimRandom m_random;
    QDateTime m_worldStart;
    GridMode m_gridMode;
    qint64 m_time = 0;
    qint64 m_clockOffset = 0; // device clock minus world time, seconds
    Settings m_settings;
    Information m_information;
    Plant m_plant;
    Flow m_flow;
    FaultRecord m_faultRecord;
    DailyEnergyPages m_energyPages;
};
