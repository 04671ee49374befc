#include "single_instance.h"

#include <QDir>
#include <QStandardPaths>

SingleInstanceGuard::SingleInstanceGuard(const QString &lockPath)
    : m_path(lockPath)
    , m_lock(lockPath)
{
    // A live holder is never stale, however long it has run; a dead one is
    // recognised by its process id.
    m_lock.setStaleLockTime(0);
}

bool SingleInstanceGuard::acquire()
{
    return m_lock.isLocked() || m_lock.tryLock(0);
}

QString SingleInstanceGuard::defaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("QMV_USER.lock"));
}
