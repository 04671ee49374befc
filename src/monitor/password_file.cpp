/*
 * Takes the password from the first line of a file, after checks on its existence, kind,
 * permissions and size that run before any content is read. The first check that fails returns its
 * reason in error and leaves the password empty.
 */
#include "password_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PasswordFile PasswordFile::read(const QString &path)
{
    PasswordFile result;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = QStringLiteral("the password file %1 does not exist").arg(shown);
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("the password file %1 is no file").arg(shown);
        return result;
    }
    constexpr QFile::Permissions kNotOwner = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::WriteOther | QFile::ExeOther;
    // One bit for group or others is enough to refuse: mode 600 passes, 640 fails on ReadGroup.
    if (info.permissions() & kNotOwner) {
        result.error = QStringLiteral("the password file %1 may be read or changed by others than its owner: make it "
                                      "the owner's alone with  chmod 600 %1").arg(shown);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("the password file %1 cannot be read: %2").arg(shown, file.errorString());
        return result;
    }
    // A password is a line; a file far larger is not a password file.
    constexpr qint64 kLargest = 4096;
    // Checked before readAll(), so a huge file is not loaded; 4096 bytes still pass.
    if (file.size() > kLargest) {
        result.error = QStringLiteral("the password file %1 is larger than a password: %2 bytes").arg(shown).arg(file.size());
        return result;
    }
    QByteArray content = file.readAll();
    // Without a newline the whole content is the password. "abc\r\n" is cut to "abc\r" and then to
    // "abc"; spaces stay, as part of the password.
    const qsizetype end = content.indexOf('\n');
    if (end >= 0)
        content.truncate(end);
    if (content.endsWith('\r'))
        content.chop(1);
    if (content.isEmpty()) {
        result.error = QStringLiteral("the password file %1 holds no password on its first line").arg(shown);
        return result;
    }
    result.password = content;
    return result;
}
