#pragma once

#include <QString>
#include <QStringList>

// The command line of qmv_user, read before any window exists, so that
// --help, --version and a mistake are answered without a display and
// without starting the program:
//
//   qmv_user [--data-folder] [--lang en|zh_CN] [--com n=PATH]...
//   qmv_user [--data-folder] --export-history FILE --device NAME --from DAY --to DAY [--daily]
//   qmv_user --help | --version
//
// Qt's own options (-platform, -style, -display, ...) pass through to the
// application object, which takes them. Reading applies nothing: the port
// paths and the language are taken by RunApplication, the export by
// RunHistoryExportCommand.
class UserCommandLine
{
public:
    enum class Action {
        Run,           // the windows
        ExportHistory, // the history export, without a window
        ShowHelp,
        ShowVersion,
        Refuse,        // exit status 2 with error()
    };

    // arguments: the program's name first, as in argv.
    static UserCommandLine read(const QStringList &arguments);

    Action action() const { return m_action; }
    // For Refuse: what is wrong, naming the option.
    QString error() const { return m_error; }

    static QString helpText();

private:
    static UserCommandLine refused(const QString &error);

    Action m_action = Action::Run;
    QString m_error;
};
