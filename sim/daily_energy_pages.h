#pragma once

#include <QDate>
#include <QtGlobal>

#include <array>

class SimRandom;

// The energy the device generated per day, 24 month pages of 32 holding
// registers from 1000 on, page 1 the current month. Offset 0 of a page is
// its header, month in the high byte and year - 2000 in the low byte; offsets
// 1..31 the days in tenths of a kWh. A day with bit 15 set has no value; a
// page the device has never filled holds 0xFFFF throughout.
class DailyEnergyPages
{
public:
    static constexpr int kFirstRegister = 1000;
    static constexpr int kPages = 24;
    static constexpr int kPageSize = 32;
    static constexpr int kRegisterCount = kPages * kPageSize;
    static constexpr quint16 kNoValue = 0xFFFF;
    static constexpr quint16 kDeviceOff = 0x8000; // a day the device was not running

    // History up to the day before today: some filled months, the older
    // pages unfilled. typicalDayTenths: a clear summer day's yield.
    void fillHistory(QDate today, double typicalDayTenths, SimRandom &random);
    // Stores a day's value. A day in a month after page 1 starts new pages;
    // a day before page 1's month is not stored (the device's clock was set
    // back, history stays).
    void setDay(QDate day, quint16 tenths);

    // Register 1000 + offset.
    quint16 at(int offset) const { return m_registers[size_t(offset)]; }

    static quint16 header(QDate month);

private:
    void startMonth(QDate day);

    std::array<quint16, kRegisterCount> m_registers{};
};
