#include "data_folder.h"

#include <QDir>
#include <QStandardPaths>

QString UserDataFolder()
{
    // Not AppDataLocation: that would put an organisation folder in between
    // once one is set, and move the file with it.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("QMV_USER"));
}

bool EnterUserDataFolder()
{
    const QString folder = UserDataFolder();
    return !folder.isEmpty() && QDir().mkpath(folder) && QDir::setCurrent(folder);
}
