// qmv_monitor: the unattended service. Everything but the command line and
// the process's signals is in the libraries (monitor_service.h).
#include "monitor_log.h"
#include "monitor_plan.h"
#include "monitor_service.h"
#include "password_file.h"
#include "program_version.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <csignal>

// Settles everything that can be refused before the service is built: settings, plan, password and
// signal handling, in that order. Wrong settings or an unreadable password file return 2, signals
// that cannot be caught return 1, and otherwise the event loop's own status is returned.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmv_monitor"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QString folder = QDir::currentPath();
    const MonitorSettingsLoad load =
        MonitorSettingsReader::read(QDir(folder).absoluteFilePath(QString::fromLatin1(kMonitorSettingsFileName)),
                                    app.arguments().mid(1));
    // Help and version are answered before the errors are looked at, so --help works even beside a
    // broken settings file.
    if (load.help) {
        out << MonitorSettingsReader::helpText();
        return 0;
    }
    if (load.version) {
        out << VersionText(QStringLiteral("qmv_monitor"));
        return 0;
    }
    QStringList errors = load.errors;
    // The plan adds to the errors of the settings, so one run reports what is wrong with both.
    const MonitorPlan plan = MonitorPlan::make(load.settings, folder, &errors);
    if (!errors.isEmpty()) {
        for (const QString &error : std::as_const(errors))
            err << "qmv_monitor: " << error << '\n';
        err << "qmv_monitor: not started; qmv_monitor --help lists the settings\n";
        return 2;
    }
    if (load.check) {
        out << "The settings are valid. qmv_monitor would run with:\n" << plan.describe();
        return 0;
    }

    QByteArray password;
    if (!plan.settings.passwordFile.isEmpty()) {
        // Read once, when it is needed; it goes to the broker and nowhere else.
        const PasswordFile file = PasswordFile::read(plan.settings.passwordFile);
        if (!file.ok()) {
            err << "qmv_monitor: " << file.error << '\n';
            return 2;
        }
        password = file.password;
    }

    // Installed before the service is built, so a refusal here leaves nothing to shut down.
    TerminationSignals termination;
    if (!termination.install()) {
        LogError(QStringLiteral("SIGTERM and SIGINT cannot be caught: not started"));
        return 1;
    }
    MonitorService service(plan, password);
    // stop() comes before quit(), while the event loop has not yet been told to end. The lambda
    // holds service by reference, which lives until main returns.
    QObject::connect(&termination, &TerminationSignals::received, &app, [&service](int number) {
        LogInfo(QStringLiteral("stopping on %1").arg(number == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
        service.stop();
        QCoreApplication::quit();
    });
    service.start();
    return app.exec();
}
