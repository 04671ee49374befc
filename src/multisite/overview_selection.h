// The overview's device selection, without widgets: the devices in use
// (with their rated powers, which move with them) in display order, the
// devices that can still be added, and the moves between them. The
// selection dialog binds these to its two lists.
#pragma once

#include "device_table.h"
#include "overview.h"

#include <QString>

#include <vector>

struct UsedDevice
{
    qint16 device = 0;
    qint32 ratedOutputPower = 0;
    qint32 ratedSolarPower = 0;
};

class OverviewSelection
{
public:
    OverviewSelection(DeviceList devices, std::vector<UsedDevice> used);

    const std::vector<UsedDevice> &used() const { return m_used; }
    // Device table indexes of the devices not in use, in table order.
    std::vector<qint16> available() const;
    QString nameOf(qint16 device) const { return m_devices.nameAt(device); }

    // The row a click marks in each list (-1: none); the buttons act on it.
    int availableRow() const { return m_availableRow; }
    int usedRow() const { return m_usedRow; }
    void ClickAvailable(int row);
    void ClickUsed(int row);

    // Each returns the message to show (with the error icon when
    // errorIcon() says so), or an empty text.
    // ">>": the rated powers of the marked available device are read; it
    // is added only when they can be.
    QString Add(const std::function<std::optional<RatedPowers>(qint16 station)> &readRatedPowers);
    QString Remove();   // "<<"
    QString Up();
    QString Down();
    bool errorIcon() const { return m_errorIcon; }

private:
    QString noSelection(const QString &listTitle);
    QString move(int step);

    DeviceList m_devices;
    std::vector<UsedDevice> m_used;
    int m_availableRow = -1;
    int m_usedRow = -1;
    bool m_errorIcon = false;
};
