/*
 * Works out the port, the devices, the history options and the notes from the settings and the
 * files of the working folder, and puts the result into words. make() reads the device list first,
 * then the remembered ports, then the history options, and lets a setting that was given win over
 * the files. It goes on after an error, so the caller has to look at *errors before it uses the
 * plan. The port choice also changes the shared state of SerialPortResolver, which the bus relies
 * on later. describe() only reads the finished plan.
 */
#include "monitor_plan.h"

#include "config_file.h"
#include "history_store.h"
#include "monitor_memory.h"
#include "monitor_topics.h"
#include "port_memory.h"
#include "serial_port_resolver.h"

#include <QDir>

namespace {

// For text that people read; the plan itself keeps its paths with Qt's forward slashes.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The devices of the list that can be asked: station 0 is the broadcast
// address, which no device answers; a station listed twice is one device.
QList<RecordedDevice> askableDevices(const StoredSettings &stored, QStringList *notes)
{
    // Keeps the order of the list, so of two entries for one device the first one stays. Whatever
    // is left out gets a note.
    QList<RecordedDevice> devices;
    const DeviceList list = stored.devicesInUse();
    for (int i = 0; i < list.count(); ++i) {
        const qint16 station = *list.stationAt(i);
        const QString name = list.nameAt(i);
        if (IsBroadcastAddress(station)) {
            *notes << QStringLiteral("%1 is at station 0, the broadcast address, which no device answers: left out")
                          .arg(name);
            continue;
        }
        // Requests carry the low byte: two entries that share it are one
        // device on the line.
        const auto sameDevice = [station](const RecordedDevice &d) { return (d.station & 0xFF) == (station & 0xFF); };
        // Station 257 is 0x101 and has the low byte 1, so after a device at station 1 it is left
        // out.
        if (std::any_of(devices.cbegin(), devices.cend(), sameDevice)) {
            *notes << QStringLiteral("%1 is at station %2 like a device before it: left out").arg(name).arg(station);
            continue;
        }
        devices.append({station, name});
    }
    return devices;
}

} // namespace

MonitorPlan MonitorPlan::make(const MonitorSettings &settings, const QString &folder, QStringList *errors)
{
    MonitorPlan plan;
    // Made absolute, so the paths derived from it do not depend on a later change of the current
    // folder.
    plan.folder = QDir(folder).absolutePath();
    plan.settings = settings;
    const QString configPath = QDir(plan.folder).absoluteFilePath(QStringLiteral("QMV_USE.INI"));

    StoredSettings stored;
    // Only a missing file leads to the default device. A file that is there but cannot be used is
    // an error, so that the service does not watch some other device than the user listed.
    switch (ConfigFile(configPath).Read(stored)) {
    case ConfigFile::Reading::Read:
        break;
    case ConfigFile::Reading::Missing:
        ApplyDefaultDevice(stored);
        plan.notes << QStringLiteral("%1 does not exist: watching the one device the desktop program starts with, "
                                     "%2 at station %3")
                          .arg(shown(configPath), stored.devices[0].name)
                          .arg(stored.devices[0].stationAddress);
        break;
    case ConfigFile::Reading::TooLarge:
        *errors << QStringLiteral("%1 is too large to be a device list").arg(shown(configPath));
        break;
    case ConfigFile::Reading::Unreadable:
        *errors << QStringLiteral("%1 is no device list this program can read (make one with qmv_user)")
                       .arg(shown(configPath));
        break;
    }
    plan.devices = askableDevices(stored, &plan.notes);
    // A list that could not be read has its error already; the note is for one that was read and
    // left nothing to ask.
    if (plan.devices.isEmpty() && errors->isEmpty())
        plan.notes << QStringLiteral("the device list has no device to watch");

    // The gateways kept beside the list, and an adapter found again under
    // another name, as the desktop program has them.
    PortMemory ports(configPath);
    // Has to come before the port is chosen: startupPortIndex() works from what was loaded, and
    // the search for a free COM number must see the numbers already taken by gateways.
    ports.load();
    if (settings.port.isEmpty()) {
        // The stored index counts from 0 and COM numbers from 1: index 2 is COM3.
        plan.portNumber = quint16(ports.startupPortIndex(stored.portIndex) + 1);
        plan.portReason = QStringLiteral("the port of QMV_USE.INI");
    } else if (settings.port.startsWith(QLatin1String("COM"))) {
        // Drops the three letters: "COM7" gives 7.
        plan.portNumber = quint16(settings.port.mid(3).toInt());
        plan.portReason = QStringLiteral("port=%1").arg(settings.port);
    } else {
        // A path of its own: the first COM number --com leaves free leads to
        // it, so that the bus takes it like any other.
        int n = 1;
        // With COM1 and COM2 already led elsewhere, n stops at 3 and COM3 leads to the given path.
        while (n < SerialPortResolver::kPortCount && SerialPortResolver::hasOverride(n))
            ++n;
        SerialPortResolver::setOverride(n, settings.port);
        plan.portNumber = quint16(n);
        plan.portReason = QStringLiteral("port=%1").arg(settings.port);
    }
    // Resolved after any override has been set, so for a port given as a path this comes out of
    // the new entry.
    plan.portPath = SerialPortResolver::resolve(plan.portNumber).systemPath;

    plan.history = HistoryOptions::load(PortSettingsFile::pathBeside(configPath));
    // The test asks whether the setting was given, not what it says. For history below this means
    // that an explicit "off" also wins over the file.
    if (settings.intervalSeconds)
        plan.history.intervalSeconds = *settings.intervalSeconds;
    if (settings.history)
        plan.history.record = *settings.history;
    return plan;
}

QString MonitorPlan::historyPath() const
{
    return QDir(folder).absoluteFilePath(QString::fromLatin1(kHistoryFileName));
}

// Opens nothing and changes nothing, so it can be printed without starting the service.
QString MonitorPlan::describe() const
{
    QStringList lines;
    lines << QStringLiteral("working folder: %1").arg(shown(folder));
    // The number and the port path go in first, each by its own rule, and the reason tells which
    // of the three ways in make() chose the port.
    lines << QStringLiteral("port: COM%1, leading to %2 (%3)").arg(portNumber).arg(shown(portPath), portReason);
    QStringList names;
    for (const RecordedDevice &d : devices)
        names << QStringLiteral("%1 at station %2").arg(d.name).arg(d.station);
    lines << QStringLiteral("devices: %1").arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral("; ")));
    lines << QStringLiteral("sample interval: %1 s").arg(history.intervalSeconds);
    if (history.record)
        lines << QStringLiteral("history: on, into %1 (samples kept %2 days, then minute averages for %3 years)")
                     .arg(shown(historyPath()))
                     .arg(history.rawDays)
                     .arg(history.aggregateYears);
    else
        lines << QStringLiteral("history: off");
    // Without a broker the lines on TLS, user, password and topics are left out, as none of them
    // would take effect.
    if (!settings.broker) {
        lines << QStringLiteral("broker: none, nothing is published (set mqtt=mqtt://HOST:PORT)");
    } else {
        const MonitorTopics topics(settings.topicPrefix, settings.discoveryPrefix);
        lines << QStringLiteral("broker: %1, client id %2").arg(settings.broker->toUrl(), settings.clientId);
        if (settings.broker->tls)
            lines << QStringLiteral("TLS: checked against %1")
                         .arg(settings.caFile.isEmpty() ? QStringLiteral("the system's certificates") : shown(settings.caFile));
        lines << QStringLiteral("user: %1").arg(settings.username.isEmpty() ? QStringLiteral("none (anonymous)")
                                                                            : settings.username);
        if (!settings.passwordFile.isEmpty())
            lines << QStringLiteral("password: from %1").arg(shown(settings.passwordFile));
        // "<device>" stands in for the id, which is not known yet: it comes from the serial number
        // read once the service runs.
        lines << QStringLiteral("topics: %1, %2, %3, %4; the service's last will on %5")
                     .arg(topics.state(QStringLiteral("<device>")), topics.availability(QStringLiteral("<device>")),
                          topics.fault(QStringLiteral("<device>")), topics.command(QStringLiteral("<device>")),
                          topics.serviceAvailability());
        lines << QStringLiteral("Home Assistant discovery: under %1/").arg(settings.discoveryPrefix);
        lines << QStringLiteral("memory of published topics: %1")
                     .arg(shown(QDir(folder).absoluteFilePath(QString::fromLatin1(kMonitorMemoryFileName))));
    }
    // Printed with or without a broker, so it builds its own MonitorTopics; the one above exists
    // only in the broker's branch.
    lines << (settings.commands ? QStringLiteral("commands: on, from %1").arg(MonitorTopics(settings.topicPrefix, settings.discoveryPrefix).commandPattern())
                                : QStringLiteral("commands: off"));
    for (const QString &note : notes)
        lines << QStringLiteral("note: %1").arg(note);
    // Ends with a newline of its own, so the caller writes the text as it is.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
