#pragma once

#include <QString>

#include <array>
#include <optional>

struct DeviceEntry
{
    QString name;
    qint16 stationAddress = 0;  // requests use its low byte
};

// The configured devices of one RS485 bus, in list order. Entries 0 to
// count-1 are in use; the count travels beside the table, so that every
// device selector's index is also the table index.
class DeviceTable
{
public:
    static constexpr int kCapacity = 247;

    DeviceEntry &operator[](int index) { return m_entries.at(static_cast<size_t>(index)); }
    const DeviceEntry &operator[](int index) const { return m_entries.at(static_cast<size_t>(index)); }

    // Index of the first of entries 0..count-1 with that address, or -1.
    int FindDeviceByAddress(qint16 stationAddress, qint16 count) const;
    // Index of the first of entries 0..count-1 with exactly that name
    // (case-sensitive), or -1.
    int FindDeviceByName(const QString &name, qint16 count) const;

private:
    std::array<DeviceEntry, kCapacity> m_entries;
};

// Requests carry the address's low byte; 0 is the broadcast address, which
// every device carries out and none answers: no device's address.
constexpr bool IsBroadcastAddress(qint16 stationAddress)
{
    return (stationAddress & 0xFF) == 0;
}

// The devices in use: entries 0..count-1 of a table, the count as the main
// window keeps it, taken within the table once here. A device selector's
// index is an index into this list.
class DeviceList
{
public:
    DeviceList(const DeviceTable &table, qint16 count);

    const DeviceTable &table() const { return *m_table; }
    int count() const { return m_count; }
    bool contains(int index) const { return index >= 0 && index < m_count; }
    // Station address of the device at index; nothing when the index is not
    // one of the devices in use.
    std::optional<qint16> stationAt(int index) const;
    QString nameAt(int index) const;

private:
    const DeviceTable *m_table;
    int m_count;
};
