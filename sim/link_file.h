#pragma once

#include <QString>

// The symbolic link through which clients find the pseudo-terminal. Created
// by create(), removed by remove() or the destructor, but only while it
// still points where this process made it point.
class LinkFile
{
public:
    LinkFile() = default;
    LinkFile(const LinkFile &) = delete;
    LinkFile &operator=(const LinkFile &) = delete;
    ~LinkFile();

    // Makes path a link to target. An existing symbolic link at path is
    // replaced (left behind by a run that was killed); any other file there
    // is an error. False with *error set.
    bool create(const QString &path, const QString &target, QString *error);
    void remove();

private:
    QString m_path;
    QString m_target;
};
