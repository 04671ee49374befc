/*
 * Keeps the remembered port settings in memory and hands their gateways to SerialPortResolver,
 * whose gateway table is shared by the whole program. load() comes first: the start-up index and
 * the next choice are both judged against what it read. Those two calls ask for the stable names
 * and port paths afresh, so they follow adapters plugged in or moved since.
 */
#include "port_memory.h"

#include "serial_port_resolver.h"

PortMemory::PortMemory(const QString &configPath, StableNamesSource stableNames)
    : m_file(PortSettingsFile::pathBeside(configPath))
    , m_stableNames(stableNames ? std::move(stableNames) : [] { return StablePortNames::read(); })
{
}

namespace {

// These gateways, and no others, stand for their ports from now on.
void useGateways(const QMap<int, QString> &gateways)
{
    SerialPortResolver::clearGateways();
    for (auto it = gateways.cbegin(); it != gateways.cend(); ++it)
        SerialPortResolver::setGateway(it.key(), it.value());
}

} // namespace

void PortMemory::load()
{
    m_settings = m_file.load();
    useGateways(m_settings.gateways);
}

QList<QString> PortMemory::resolvedPaths() const
{
    QList<QString> paths;
    for (const SerialPortResolver::Entry &entry : SerialPortResolver::resolveAll(SerialPortResolver::kPortCount))
        paths.append(entry.systemPath);
    return paths;
}

int PortMemory::startupPortIndex(int savedIndex) const
{
    if (m_settings.chosenStableName.isEmpty())
        return savedIndex;
    return PreferredPortIndex(savedIndex, m_settings.chosenStableName, m_stableNames(), resolvedPaths());
}

bool PortMemory::choose(int portIndex, const QMap<int, QString> &gateways)
{
    // Comes before resolvedPaths(), so that portIndex is looked up among ports resolved with the
    // new gateways, not the previous ones.
    useGateways(gateways);

    const StablePortNames names = m_stableNames();
    const QList<QString> paths = resolvedPaths();
    // portIndex counts from 0, so COM7 is index 6; an index outside the list gives an empty name.
    const QString chosen = portIndex >= 0 && portIndex < paths.size() ? names.stableNameOf(paths[portIndex]) : QString();
    const bool rememberedPresent = names.portIndexOf(m_settings.chosenStableName, paths) >= 0;

    PortSettings next;
    next.gateways = gateways;
    next.chosenStableName = StableNameToRemember(m_settings.chosenStableName, chosen, rememberedPresent);
    // An unchanged choice leaves the file as it is, or absent.
    if (next == m_settings)
        return true;
    m_settings = next;
    return m_file.save(m_settings);
}
