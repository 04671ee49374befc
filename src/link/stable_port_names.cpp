/*
 * Pairs each link in a folder with the device it leads to, then searches those pairs to get from a
 * path to its stable name and from a stable name to a port index. The pairs are a snapshot, so a
 * replug shows only after another read.
 */
#include "stable_port_names.h"

#include <QDir>
#include <QFileInfo>

StablePortNames::StablePortNames(QList<Pair> pairs)
    : m_pairs(std::move(pairs))
{
}

StablePortNames StablePortNames::read(const QString &folder)
{
    QList<Pair> pairs;
    const QDir dir(folder);
    // QDir::System is needed because the links lead to device nodes, which are not regular files.
    // Sorting by name fixes which link wins when several lead to one device.
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        // A link left by an adapter that is gone leads nowhere.
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty())
            pairs.append({target, link.absoluteFilePath()});
    }
    return StablePortNames(pairs);
}

QString StablePortNames::stableNameOf(const QString &path) const
{
    for (const Pair &pair : m_pairs)
        if (pair.kernelPath == path || pair.stablePath == path)
            return pair.stablePath;
    return QString();
}

int StablePortNames::portIndexOf(const QString &stablePath, const QList<QString> &resolvedPaths) const
{
    if (stablePath.isEmpty())
        return -1;
    for (const Pair &pair : m_pairs) {
        if (pair.stablePath != stablePath)
            continue;
        // A port given as the stable name itself (--com 1=/dev/serial/by-id/…)
        // leads there as surely as its kernel name.
        for (int i = 0; i < resolvedPaths.size(); ++i)
            if (resolvedPaths[i] == pair.kernelPath || resolvedPaths[i] == pair.stablePath)
                return i;
    }
    return -1;
}

int PreferredPortIndex(int savedIndex, const QString &rememberedStablePath, const StablePortNames &names,
                       const QList<QString> &resolvedPaths)
{
    // An empty or unplugged name gives -1 and keeps savedIndex. With 0 saved and the adapter now
    // at index 2, the result is 2, which is COM3.
    const int found = names.portIndexOf(rememberedStablePath, resolvedPaths);
    return found >= 0 ? found : savedIndex;
}

QString StableNameToRemember(const QString &remembered, const QString &chosenPortsStableName,
                             bool rememberedAdapterPresent)
{
    if (!chosenPortsStableName.isEmpty())
        return chosenPortsStableName;
    // An empty result forgets the adapter, so the next start keeps the saved index.
    return rememberedAdapterPresent ? QString() : remembered;
}
