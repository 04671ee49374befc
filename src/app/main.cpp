#include "application.h"
#include "data_folder.h"
#include "history_export_command.h"
#include "history_store.h"
#include "program_version.h"
#include "texts.h"
#include "user_command_line.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTextStream>

namespace {

// The history export needs no window: it runs on a machine without a
// display, from the working folder the program would use.
int exportHistory(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QMV_USER"));
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.contains(QLatin1String("--data-folder")) && !EnterUserDataFolder()) {
        err << "qmv_user: " << Texts().dataFolderUnusable.arg(QDir::toNativeSeparators(UserDataFolder())) << '\n';
        return 1;
    }
    return RunHistoryExportCommand(arguments, QDir::current().filePath(QLatin1String(kHistoryFileName)), err);
}

// argv as text, before there is an application object to ask.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before the QApplication, which would need a display.
    const UserCommandLine commandLine = UserCommandLine::read(argumentsOf(argc, argv));
    switch (commandLine.action()) {
    case UserCommandLine::Action::ShowHelp:
        QTextStream(stdout) << UserCommandLine::helpText();
        return 0;
    case UserCommandLine::Action::ShowVersion:
        QTextStream(stdout) << VersionText(QStringLiteral("qmv_user"));
        return 0;
    case UserCommandLine::Action::Refuse:
        QTextStream(stderr) << "qmv_user: " << commandLine.error() << '\n';
        return 2;
    case UserCommandLine::Action::ExportHistory:
        return exportHistory(argc, argv);
    case UserCommandLine::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QMV_USER"));
    // So that the desktop finds the entry (and its icon) that goes with the
    // window.
    QApplication::setDesktopFileName(QStringLiteral(QMV_APP_ID));
    // The windows are laid out for an 8-point dialog font.
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    return RunApplication(QApplication::arguments());
}
