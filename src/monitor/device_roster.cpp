/*
 * Keeps one record per station and works out what each new piece of news changes in it.
 * setDevices() decides which records exist; takeSample() updates the answering state and fault and
 * says when information should be read. The result of that read comes back through
 * takeInformation() or informationFailed(), which settle the id.
 */
#include "device_roster.h"

#include "device_state.h"

namespace {

// Lower-case letters, digits and single '_' between them: what a topic
// level and an entity id may hold.
QString slug(const QString &text)
{
    // "Roof #2 " becomes "roof_2": the space and the "#" give one underscore, and the one left at
    // the end is cut off. Letters outside a to z count as separators too, so text without usable
    // characters comes out empty.
    QString out;
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char('_')))
            out += QLatin1Char('_');
    }
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out;
}

} // namespace

DeviceRoster::DeviceRoster(RememberedId remembered)
    : m_remembered(std::move(remembered))
{
}

QString DeviceRoster::serialId(const QString &serialNumber, qint16 station)
{
    // Serial number "AB 12" at station 3 gives "snab_12-3".
    return QStringLiteral("sn%1-%2").arg(slug(serialNumber)).arg(station);
}

QString DeviceRoster::nameId(const QString &name, qint16 station)
{
    const QString s = slug(name);
    return QStringLiteral("%1-%2").arg(s.isEmpty() ? QStringLiteral("device") : s).arg(station);
}

QList<MonitoredDevice> DeviceRoster::setDevices(const QList<RecordedDevice> &devices)
{
    std::map<qint16, MonitoredDevice> next;
    for (const RecordedDevice &entry : devices) {
        // The first entry for a station wins; later ones with the same station are ignored.
        if (next.count(entry.station))
            continue;
        const auto known = m_devices.find(entry.station);
        // The whole entry must be equal. After a rename the old record stays in m_devices and is
        // returned as one that left, while the station starts again with an empty record.
        if (known != m_devices.end() && known->second.entry == entry) {
            next.emplace(entry.station, std::move(known->second));
            m_devices.erase(known);
            continue;
        }
        MonitoredDevice device;
        device.entry = entry;
        if (m_remembered) {
            device.id = m_remembered(entry.station, entry.name);
            device.idFromSerial = !device.id.isEmpty();
        }
        next.emplace(entry.station, std::move(device));
    }
    QList<MonitoredDevice> left;
    for (auto &[station, device] : m_devices)
        left.append(std::move(device));
    m_devices = std::move(next);
    return left;
}

SampleOutcome DeviceRoster::takeSample(const HistorySample &sample, qint64 nowMs)
{
    SampleOutcome outcome;
    MonitoredDevice *device = find(sample.station);
    // A station number alone is not enough: a sample taken under an earlier name must not be
    // credited to the device that now has the station.
    if (!device || device->entry.name != sample.deviceName)
        return outcome;
    outcome.known = true;
    const bool answers = sample.registers.has_value();
    outcome.answeringChanged = device->answering != answers;
    device->answering = answers;
    device->energy.add(sample);
    // A silent sample leaves the last state and fault as they were.
    if (!answers)
        return outcome;
    device->lastState = sample;
    const QJsonObject fault = DeviceFaultJson(*sample.registers);
    outcome.faultChanged = fault != device->fault;
    device->fault = fault;
    // Unknown information is read again when the device begins to answer
    // (it may have failed only for want of a port), else now and then.
    outcome.readInformation = !device->information && (outcome.answeringChanged || nowMs >= device->nextInformationAtMs);
    return outcome;
}

std::optional<QString> DeviceRoster::takeInformation(qint16 station, const DeviceInformation &information)
{
    MonitoredDevice *device = find(station);
    if (!device)
        return std::nullopt;
    device->information = information;
    device->informationFailures = 0;
    const QString id = serialId(information.fields.serialNumber, station);
    // Going from "roof-1" to "sn123-1" returns "roof-1"; a first id, or the same one read again,
    // returns nothing.
    const QString before = std::exchange(device->id, id);
    device->idFromSerial = true;
    if (before.isEmpty() || before == id)
        return std::nullopt;
    return before;
}

bool DeviceRoster::informationFailed(qint16 station, qint64 nowMs)
{
    MonitoredDevice *device = find(station);
    if (!device)
        return false;
    ++device->informationFailures;
    device->nextInformationAtMs = nowMs + kInformationRetryMs;
    // An id already there, remembered or made from the name, survives a failed read.
    if (!device->id.isEmpty())
        return false;
    device->id = nameId(device->entry.name, station);
    return true;
}

MonitoredDevice *DeviceRoster::find(qint16 station)
{
    const auto found = m_devices.find(station);
    // The pointer holds only until the next setDevices(), which moves the records into a new map.
    return found == m_devices.end() ? nullptr : &found->second;
}

MonitoredDevice *DeviceRoster::findById(const QString &id)
{
    for (auto &[station, device] : m_devices)
        if (device.id == id)
            return &device;
    return nullptr;
}
