#pragma once

#include "port_settings_file.h"
#include "stable_port_names.h"

#include <functional>

// What the program remembers about its port between runs, kept in
// QMV_PORTS.INI beside QMV_USE.INI: the gateways that COM numbers stand for,
// put in use for the port resolver, and the adapter last chosen, offered
// again at start-up wherever it is found now.
class PortMemory
{
public:
    using StableNamesSource = std::function<StablePortNames()>;

    // stableNames reads /dev/serial/by-id unless a test gives its own.
    explicit PortMemory(const QString &configPath, StableNamesSource stableNames = {});

    QString path() const { return m_file.path(); }
    const QMap<int, QString> &gateways() const { return m_settings.gateways; }
    const QString &chosenStableName() const { return m_settings.chosenStableName; }

    // Reads the file and puts its gateways in use.
    void load();
    // The port to offer at start-up: the saved index, or the port where the
    // adapter last chosen is found now.
    int startupPortIndex(int savedIndex) const;
    // After OK in the port dialog: puts the gateways in use, remembers the
    // chosen port's adapter and saves; false when the file could not be
    // written (the choice applies all the same).
    bool choose(int portIndex, const QMap<int, QString> &gateways);

private:
    QList<QString> resolvedPaths() const;

    PortSettingsFile m_file;
    StableNamesSource m_stableNames;
    PortSettings m_settings;
};
