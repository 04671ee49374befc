#pragma once

#include <QLockFile>
#include <QString>

// Keeps a second copy of the program from running on the same desktop: a
// lock file in the user's runtime directory, held for the life of the
// process. A lock left behind by a copy that crashed is taken over.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString &lockPath = defaultLockPath());

    // true when this process now holds the lock.
    bool acquire();
    QString lockPath() const { return m_path; }

    static QString defaultLockPath();

private:
    QString m_path;
    QLockFile m_lock;
};
