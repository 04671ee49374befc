#pragma once

#include <QList>
#include <QString>

// A USB serial adapter gets its kernel name (/dev/ttyUSB0, /dev/ttyACM1) in
// the order adapters are found, so a replug or another adapter can move it
// to another name and another COM number. Its name under /dev/serial/by-id
// (made of vendor, product and serial number) stays the same: that is the
// name remembered for the chosen port.
class StablePortNames
{
public:
    struct Pair
    {
        QString kernelPath;  // /dev/ttyUSB0
        QString stablePath;  // /dev/serial/by-id/usb-…-if00-port0
    };

    StablePortNames() = default;
    explicit StablePortNames(QList<Pair> pairs);

    // The links in the folder and the device each leads to; none where the
    // folder is missing (no USB adapter plugged in, or not Linux).
    static StablePortNames read(const QString &folder = QStringLiteral("/dev/serial/by-id"));

    // The stable name of the device at this path (a kernel name, or a stable
    // name itself); empty when it has none.
    QString stableNameOf(const QString &path) const;
    // Which of the ports, given by the paths they resolve to (port index i
    // is COM i+1), leads to the adapter with this stable name now; -1 when
    // it is not plugged in or no port leads to it.
    int portIndexOf(const QString &stablePath, const QList<QString> &resolvedPaths) const;

private:
    QList<Pair> m_pairs;
};

// The port to offer at start-up: the saved one, unless the adapter last
// chosen (its stable name remembered) is now found at another port.
int PreferredPortIndex(int savedIndex, const QString &rememberedStablePath, const StablePortNames &names,
                       const QList<QString> &resolvedPaths);

// The stable name to remember after a port was chosen: the chosen port's own
// when it has one. A port without one (a gateway, /dev/ttyS0) replaces the
// remembered adapter only when that adapter was there to be chosen: pressing
// OK while it is unplugged must not forget it.
QString StableNameToRemember(const QString &remembered, const QString &chosenPortsStableName,
                             bool rememberedAdapterPresent);
