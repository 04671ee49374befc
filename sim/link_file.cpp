/*
 * Puts a symbolic link at a path and takes it away again. Creation refuses a path held by
 * something else, renames a ready link into place and only then stores path and target, which
 * removal compares with the disk before it unlinks.
 */
#include "link_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdio.h>
#include <unistd.h>

LinkFile::~LinkFile()
{
    remove();
}

bool LinkFile::create(const QString &path, const QString &target, QString *error)
{
    const QFileInfo info(path);
    // exists() follows a link, so one whose target is gone counts as missing; isSymLink() still
    // finds it.
    if (info.exists() || info.isSymLink()) {
        if (!info.isSymLink()) {
            *error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(path);
            return false;
        }
    }
    if (!QFileInfo(info.absolutePath()).isDir()) {
        *error = QStringLiteral("cannot create %1: the folder %2 does not exist").arg(path, info.absolutePath());
        return false;
    }
    // Made beside the final name and renamed over it, so a client never
    // finds the path missing or half made.
    const QByteArray finalName = QFile::encodeName(path);
    const QByteArray temporary = finalName + ".qmv_sim." + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0
        || ::rename(temporary.constData(), finalName.constData()) != 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    m_path = path;
    m_target = target;
    return true;
}

void LinkFile::remove()
{
    // An empty path means no link is held, so the destructor may follow an explicit removal.
    if (m_path.isEmpty())
        return;
    if (QFileInfo(m_path).symLinkTarget() == m_target || QFile::symLinkTarget(m_path) == m_target)
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}
