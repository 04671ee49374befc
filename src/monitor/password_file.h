// The broker password, from a file of its own and nowhere else: never on
// the command line (where every user sees it in the process list) and
// never in QMV_MONITOR.INI. The file must be the owner's alone; one that
// its group or others may read or write is refused, with the command that
// fixes it.
//
//   const PasswordFile file = PasswordFile::read(path);
//   if (!file.ok()) fail(file.error);
#pragma once

#include <QByteArray>
#include <QString>

struct PasswordFile
{
    // The first line, without its line end.
    QByteArray password;
    // Why the file cannot be used; empty when it can.
    QString error;

    bool ok() const { return error.isEmpty(); }

    static PasswordFile read(const QString &path);
};
