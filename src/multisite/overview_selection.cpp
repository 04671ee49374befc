/*
 * Holds the devices in use and works out the available ones from them on each call, so the two
 * lists cannot disagree. The marks are plain row numbers, checked when clicked, so a change to the
 * lists has to clear or move them. The button methods first reset the error icon, then check for a
 * mark, and only then act.
 */
#include "overview_selection.h"

#include "texts.h"

#include <algorithm>
#include <utility>

OverviewSelection::OverviewSelection(DeviceList devices, std::vector<UsedDevice> used)
    : m_devices(devices)
    , m_used(std::move(used))
{
    // A longer list loses its tail: of 40 devices the first 31 stay.
    if (m_used.size() > size_t(Overview::kMaxDevices))
        m_used.resize(Overview::kMaxDevices);
}

std::vector<qint16> OverviewSelection::available() const
{
    std::vector<qint16> out;
    for (int d = 0; d < m_devices.count(); ++d)
        if (std::none_of(m_used.begin(), m_used.end(), [d](const UsedDevice &u) { return u.device == d; }))
            out.push_back(static_cast<qint16>(d));
    return out;
}

void OverviewSelection::ClickAvailable(int row)
{
    m_availableRow = row >= 0 && row < int(available().size()) ? row : -1;
}

void OverviewSelection::ClickUsed(int row)
{
    m_usedRow = row >= 0 && row < int(m_used.size()) ? row : -1;
}

QString OverviewSelection::noSelection(const QString &listTitle)
{
    // Only a missing mark sets the icon; the message about too many sites goes without it.
    m_errorIcon = true;
    return Texts().selectDevice + QLatin1Char(' ') + listTitle;
}

QString OverviewSelection::Add(const std::function<std::optional<RatedPowers>(qint16 station)> &readRatedPowers)
{
    m_errorIcon = false;
    if (m_used.size() >= size_t(Overview::kMaxDevices))
        return Texts().tooManySites;
    if (m_availableRow < 0)
        return noSelection(Texts().availableDevicesColumn);
    // A row is not a device index: with four devices and device 1 in use, the available ones are
    // 0, 2, 3, and row 1 means device 2.
    const qint16 device = available()[size_t(m_availableRow)];
    const std::optional<RatedPowers> rated = readRatedPowers(m_devices.stationAt(device).value_or(0));
    if (!rated)
        return QString(); // the transfer has said why
    m_used.push_back({device, rated->output, rated->solar});
    // Both lists have shifted, so the old rows would point at other devices.
    m_availableRow = m_usedRow = -1;
    return QString();
}

QString OverviewSelection::Remove()
{
    m_errorIcon = false;
    if (m_usedRow < 0)
        return noSelection(Texts().usedDevicesColumn);
    m_used.erase(m_used.begin() + m_usedRow);
    m_availableRow = m_usedRow = -1;
    return QString();
}

QString OverviewSelection::Up()
{
    return move(-1);
}

QString OverviewSelection::Down()
{
    return move(+1);
}

QString OverviewSelection::move(int step)
{
    m_errorIcon = false;
    if (m_usedRow < 0)
        return noSelection(Texts().usedDevicesColumn);
    const int to = m_usedRow + step;
    // At either end nothing moves, and no message is given.
    if (to >= 0 && to < int(m_used.size())) {
        std::swap(m_used[size_t(m_usedRow)], m_used[size_t(to)]);
        // The mark follows the device, so repeated presses carry it on: row 2, 1, 0.
        m_usedRow = to;
    }
    return QString();
}
