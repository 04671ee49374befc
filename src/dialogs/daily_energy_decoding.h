// What the daily energy dialog shows: one month page of the device's energy
// history, a header with month and year and the yield of each day.
#pragma once

#include "device_session.h"

#include <QString>

#include <array>
#include <span>

namespace DailyEnergyBlock {
constexpr qint16 kFirstRegister = 1000;
constexpr int kPages = 24;
constexpr int kPageSize = 32;  // header, then days 1..31
constexpr int kDays = 31;
constexpr quint16 kIdentityObjectId = 1;
} // namespace DailyEnergyBlock

// The 33 texts of the dialog. A default-constructed set is empty, as the
// dialog starts.
struct DailyEnergyTexts
{
    QString year;
    QString month;
    std::array<QString, DailyEnergyBlock::kDays> days;

    bool operator==(const DailyEnergyTexts &) const = default;
};

// The registers of page pageIndex (0 for the selector's "Page1"), in order.
std::array<qint16, DailyEnergyBlock::kPageSize> DailyEnergyRegisters(int pageIndex);

// How a page is read: the device identified as object 1, the page read twice
// in a row, and taken (the second run's values) only when both runs complete.
inline ReadOptions DailyEnergyReadOptions()
{
    return {.objectId = DailyEnergyBlock::kIdentityObjectId, .runs = 2};
}

// Caption of page pageIndex in the page selector.
QString DailyEnergyPageName(int pageIndex);

// A page's header holds the month in its high byte and the year - 2000 in
// its low byte; the device leaves pages it never filled with other values.
bool DailyEnergyHeaderValid(quint16 header);

// page: the 32 registers of a page as read. A page with an invalid header
// shows "--" everywhere.
DailyEnergyTexts DecodeDailyEnergyPage(std::span<const qint16, DailyEnergyBlock::kPageSize> page);

// "--" everywhere: the page could not be read.
DailyEnergyTexts UnreadDailyEnergyPage();
