// Runs the transfer dialog's 40-register read (identification, then 40
// single-register reads of 400..439) against a device on COM1 a number of
// times, one after the other, and prints the wall time of each run from the
// start of the dialog to its end, 200 ms first tick included.
//
//   transfer_40_registers --link PATH [--runs N] [--station S]

#include "modal_dialog.h"
#include "mywrite.h"
#include "serial_port_resolver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({"link", "Serial port (pseudo-terminal) of the device.", "PATH"});
    parser.addOption({"runs", "Number of transfers (default 15).", "N", "15"});
    parser.addOption({"station", "Station address (default 1).", "S", "1"});
    parser.process(app);
    if (!parser.isSet("link")) {
        std::fprintf(stderr, "--link PATH is required\n");
        return 2;
    }
    SerialPortResolver::setOverride(1, parser.value("link"));
    const int runs = parser.value("runs").toInt();
    const auto station = static_cast<qint16>(parser.value("station").toInt());

    for (int run = 0; run < runs; ++run) {
        MyWrite transfer;
        transfer.mode = TransferMode::Read;
        transfer.portNumber = 1;
        transfer.stationAddress = station;
        transfer.completionMessage = false;
        for (qint16 r = 400; r < 440; ++r)
            transfer.AddItem(r);

        QElapsedTimer clock;
        clock.start();
        const int result = RunModal(transfer);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (result != QDialog::Accepted) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        std::printf("%.3f\n", ms);
        std::fflush(stdout);
        // A gap that separates the runs in the device's request log.
        QThread::msleep(300);
    }
    return 0;
}
