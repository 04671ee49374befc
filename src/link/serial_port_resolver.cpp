/*
 * Maps a COM number to a path in one place: resolve() and resolveAll() both take a sorted list of
 * the system's ports and hand it to resolveAmong(), which consults the overrides, the gateways and
 * then that list. The two maps are shared by the whole process and filled through the static
 * setters or applyCommandLine(). No result is kept, so a changed map or a newly plugged adapter
 * shows at the next call.
 */
#include "serial_port_resolver.h"

#include <QCoreApplication>
#include <QMap>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

QMap<int, QString> &overrides()
{
    // Built on first use, so the map exists however early a caller needs it.
    static QMap<int, QString> map;
    return map;
}

QMap<int, QString> &gateways()
{
    static QMap<int, QString> map;
    return map;
}

QList<QSerialPortInfo> portsUsbFirst()
{
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // Locations compare as text: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::stable_sort(ports.begin(), ports.end(), [](const QSerialPortInfo &a, const QSerialPortInfo &b) {
        if (a.hasVendorIdentifier() != b.hasVendorIdentifier())
            return a.hasVendorIdentifier();
        return a.systemLocation() < b.systemLocation();
    });
    return ports;
}

} // namespace

namespace {

SerialPortResolver::Entry resolveAmong(int portNumber, const QList<QSerialPortInfo> &ports,
                                       SerialPortResolver::Gateways withGateways = SerialPortResolver::WithGateways)
{
    // Looked up before withGateways matters, so an override also wins when gateways are left out.
    const auto found = overrides().constFind(portNumber);
    if (found != overrides().constEnd())
        return {found.value(), QCoreApplication::translate("SerialPortResolver", "command line")};
    const auto gateway = gateways().constFind(portNumber);
    if (withGateways == SerialPortResolver::WithGateways && gateway != gateways().constEnd())
        return {gateway.value(), QStringLiteral("gateway")};

#ifdef Q_OS_WIN
    const QString name = QStringLiteral("COM%1").arg(portNumber);
    for (const QSerialPortInfo &info : ports)
        if (info.portName() == name)
            return {name, info.description()};
    // A port the system does not list still gets its name, only without a description.
    return {name, QString()};
#else
    // Numbers count from 1, the list from 0: with two ports, 2 takes index 1 and 3 falls through
    // to /dev/ttyS2.
    if (portNumber >= 1 && portNumber <= ports.size()) {
        const QSerialPortInfo &info = ports.at(portNumber - 1);
        return {info.systemLocation(), info.description()};
    }
    return {QStringLiteral("/dev/ttyS%1").arg(portNumber - 1), QString()};
#endif
}

} // namespace

SerialPortResolver::Entry SerialPortResolver::resolve(int portNumber)
{
    return resolveAmong(portNumber, portsUsbFirst());
}

QList<SerialPortResolver::Entry> SerialPortResolver::resolveAll(int count, Gateways withGateways)
{
    // One list for all numbers keeps their positions consistent with each other.
    const QList<QSerialPortInfo> ports = portsUsbFirst();
    QList<Entry> entries;
    for (int n = 1; n <= count; ++n)
        entries.append(resolveAmong(n, ports, withGateways));
    return entries;
}

void SerialPortResolver::setOverride(int portNumber, const QString &path)
{
    overrides().insert(portNumber, path);
}

void SerialPortResolver::clearOverrides()
{
    overrides().clear();
}

bool SerialPortResolver::hasOverride(int portNumber)
{
    return overrides().contains(portNumber);
}

void SerialPortResolver::setGateway(int portNumber, const QString &path)
{
    if (path.isEmpty())
        gateways().remove(portNumber);
    else
        gateways().insert(portNumber, path);
}

QString SerialPortResolver::gateway(int portNumber)
{
    // Empty when no gateway is kept, since setGateway() never stores an empty path.
    return gateways().value(portNumber);
}

void SerialPortResolver::clearGateways()
{
    gateways().clear();
}

bool SerialPortResolver::applyCommandLine(const QStringList &arguments, QString *error)
{
    for (int i = 0; i < arguments.size(); ++i) {
        QString value;
        if (arguments.at(i) == QLatin1String("--com")) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("--com needs n=PATH");
                return false;
            }
            // Steps past the value, so it is not examined as an option itself.
            value = arguments.at(++i);
        } else if (arguments.at(i).startsWith(QLatin1String("--com="))) {
            value = arguments.at(i).mid(6);
        } else {
            continue;
        }
        int n = 0;
        QString path;
        if (!parseCommandLineValue(value, &n, &path, error))
            return false;
        // Pairs ahead of a malformed one stay applied; a repeated number takes the later path.
        setOverride(n, path);
    }
    return true;
}

bool SerialPortResolver::parseCommandLineValue(const QString &value, int *portNumber, QString *path, QString *error)
{
    // Splits at the first '=', so the path may contain others.
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    bool ok = false;
    const int n = eq > 0 ? value.left(eq).toInt(&ok) : 0;
    // For "3=", eq is 1 and the size 2, so the empty path is refused; the outputs stay untouched
    // on failure.
    if (!ok || n < 1 || n > kPortCount || eq + 1 >= value.size()) {
        *error = QStringLiteral("--com expects n=PATH with n from 1 to %1, got \"%2\"").arg(kPortCount).arg(value);
        return false;
    }
    *portNumber = n;
    *path = value.mid(eq + 1);
    return true;
}
