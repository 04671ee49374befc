/*
 * Finds configured devices by address, name or index; counts are clamped to the table first, so a
 * wrong one cannot lead past its end.
 */
#include "device_table.h"

#include <algorithm>

namespace {
int clampCount(qint16 count)
{
    // A count of -3 becomes 0, which finds nothing, and 300 becomes 247.
    return std::clamp<int>(count, 0, DeviceTable::kCapacity);
}
} // namespace

int DeviceTable::FindDeviceByAddress(qint16 stationAddress, qint16 count) const
{
    for (int i = 0; i < clampCount(count); ++i)
        if (m_entries[static_cast<size_t>(i)].stationAddress == stationAddress)
            return i;
    return -1;
}

int DeviceTable::FindDeviceByName(const QString &name, qint16 count) const
{
    for (int i = 0; i < clampCount(count); ++i)
        if (m_entries[static_cast<size_t>(i)].name == name)
            return i;
    return -1;
}

// Keeps only a pointer, so the table must outlive the list.
DeviceList::DeviceList(const DeviceTable &table, qint16 count)
    : m_table(&table)
    , m_count(clampCount(count))
{
}

std::optional<qint16> DeviceList::stationAt(int index) const
{
    if (!contains(index))
        return std::nullopt;
    return (*m_table)[index].stationAddress;
}

QString DeviceList::nameAt(int index) const
{
    return contains(index) ? (*m_table)[index].name : QString();
}
