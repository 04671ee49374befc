// qmv_sim: simulated inverters on a pseudo-terminal. See README.md.

#include "link_file.h"
#include "program_version.h"
#include "pty_port.h"
#include "sim_bus.h"
#include "sim_options.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Exit codes: 0 stopped by a signal, 1 the pseudo-terminal could not be made,
// 2 the command line or the link path is wrong.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Hands the code back instead of exiting, so main can report and return in one statement and its
// local objects are still destroyed on the way out.
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "qmv_sim: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmv_sim"));

    SimOptions options;
    QString error;
    if (!SimOptions::parse(app.arguments(), &options, &error))
        return fail(kExitUsage, error + QStringLiteral("\n(qmv_sim --help lists the options)"));
    if (options.helpRequested) {
        std::fputs(qPrintable(SimOptions::helpText()), stdout);
        return 0;
    }
    if (options.versionRequested) {
        std::fputs(qPrintable(VersionText(QStringLiteral("qmv_sim"))), stdout);
        return 0;
    }

    // Declared before the bus because the observer below holds a reference to it; locals are
    // destroyed in reverse order, so the log outlives the bus.
    QFile log;
    if (!options.logPath.isEmpty()) {
        log.setFileName(options.logPath);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(kExitUsage, QStringLiteral("cannot write the log %1: %2").arg(options.logPath, log.errorString()));
    }

    SimBus::Settings settings;
    settings.seed = options.seed;
    // Must be the clock that PtyPort is given below, since the bus compares the times it is handed
    // with this start.
    settings.startUs = PtyPort::monotonicUs();
    settings.daySpeed = options.daySpeed;
    settings.worldStart = options.start;
    settings.grid = options.grid;
    SimBus bus(settings);
    for (int station : options.stations)
        bus.addInverter(station);
    // Runs after the inverters are added, because setFaultPlan looks up the inverter by its
    // address.
    for (const auto &[station, plan] : options.faults)
        bus.setFaultPlan(station, plan);
    if (log.isOpen()) {
        bus.setRequestObserver([&log](const RequestRecord &record) {
            log.write(record.toLogLine().toUtf8() + '\n');
            log.flush(); // readers follow the file while the simulator runs
        });
    }

    TerminationSignals signals_;
    if (!signals_.install())
        return fail(kExitFailure, QStringLiteral("cannot install the signal handlers"));

    // The port keeps a reference to the bus, so the bus must be the older of the two.
    PtyPort port(bus, &PtyPort::monotonicUs);
    if (!port.open(&error))
        return fail(kExitFailure, error);

    // Made after open(), which is what fills in slavePath(); a failure before this point leaves no
    // link behind.
    LinkFile link;
    if (!link.create(options.linkPath, port.slavePath(), &error))
        return fail(kExitUsage, error);

    QObject::connect(&signals_, &TerminationSignals::received, &app, [&link]() {
        link.remove();
        QCoreApplication::exit(0);
    });

    // Printed once the link exists, so a script can wait for this line and then open the path. The
    // flush matters when stdout is a pipe: the text would otherwise sit in the buffer while exec()
    // runs.
    std::printf("%s\n", qPrintable(options.linkPath));
    std::fflush(stdout);
    return app.exec();
}
