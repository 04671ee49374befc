/*
 * Keeps a device's daily energy history as month pages in one flat register array, newest month
 * first. fillHistory makes up the past; setDay then records single days, using the header in
 * register 0 to tell how many months have passed and startMonth to shift the pages before it
 * stores the value.
 */
#include "daily_energy_pages.h"

#include "sim_random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// June 2024 gives 6 << 8 | 24 = 0x0618.
quint16 DailyEnergyPages::header(QDate month)
{
    return quint16(month.month() << 8 | ((month.year() - 2000) & 0xFF));
}

void DailyEnergyPages::fillHistory(QDate today, double typicalDayTenths, SimRandom &random)
{
    m_registers.fill(kNoValue);
    const int filledMonths = random.between(10, 20);
    const QDate thisMonth(today.year(), today.month(), 1);
    for (int page = 0; page < filledMonths; ++page) {
        const QDate month = thisMonth.addMonths(-page);
        const size_t base = size_t(page * kPageSize);
        m_registers[base] = header(month);
        for (int day = 1; day <= month.daysInMonth(); ++day) {
            const QDate date(month.year(), month.month(), day);
            // Today and the days after it keep kNoValue until setDay stores them.
            if (date >= today)
                break;
            quint16 value = kDeviceOff;
            if (!random.chance(0.03)) {
                // Longer days and a higher sun around the June solstice,
                // then the weather.
                const double season = 0.7 + 0.3 * std::cos(2 * std::numbers::pi * (date.dayOfYear() - 172) / 365.0);
                const double weather = random.uniform(0.25, 1.05);
                value = quint16(std::lround(typicalDayTenths * season * weather));
            }
            m_registers[base + size_t(day)] = value;
        }
    }
}

void DailyEnergyPages::setDay(QDate day, quint16 tenths)
{
    const quint16 first = m_registers[0];
    const int pageYear = 2000 + (first & 0xFF);
    const int pageMonth = first >> 8;
    // With page 1 at November 2024, a day in January 2025 gives 12 + (1 - 11) = 2. An unfilled
    // first page counts as one month passed, so that it gets its header.
    const int monthsAfter = first == kNoValue
        ? 1
        : (day.year() - pageYear) * 12 + (day.month() - pageMonth);
    if (monthsAfter < 0)
        return;
    if (monthsAfter > 0) {
        // Each month passed pushes the pages down by one; a month the device
        // saw no day of still gets its page, with no values.
        for (int m = std::min(monthsAfter, int(kPages)) - 1; m >= 0; --m)
            startMonth(day.addMonths(-m));
    }
    m_registers[size_t(day.day())] = tenths;
}

void DailyEnergyPages::startMonth(QDate day)
{
    // Copies from the end down, as each target lies one page above its source; going upward would
    // repeat page 1 through the whole array.
    for (size_t i = m_registers.size() - 1; i >= size_t(kPageSize); --i)
        m_registers[i] = m_registers[i - kPageSize];
    for (size_t i = 0; i < size_t(kPageSize); ++i)
        m_registers[i] = kNoValue;
    m_registers[0] = header(day);
}
