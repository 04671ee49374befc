// The multi-site overview sweeping N devices on COM1: the overview opens on
// the first, the selection adds the others (their rated powers read for
// real), then the sweep runs for the time asked. Prints the CPU time the
// program used over that time, in percent of one core, and the moments the
// sweep started and ended on the monotonic clock the simulator logs with.
//
//   overview_sweep --link PATH [--stations N] [--seconds S]

#include "istrmvdlg.h"
#include "modal_dialog.h"
#include "muls.h"
#include "mywrite.h"
#include "serial_port_resolver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({"link", "Serial port (pseudo-terminal) of the bus.", "PATH"});
    parser.addOption({"stations", "Devices at stations 1..N (default 8).", "N", "8"});
    parser.addOption({"seconds", "How long to sweep (default 30).", "S", "30"});
    parser.process(app);
    if (!parser.isSet("link")) {
        std::fprintf(stderr, "--link PATH is required\n");
        return 2;
    }
    SerialPortResolver::setOverride(1, parser.value("link"));
    const int stations = parser.value("stations").toInt();
    const int seconds = parser.value("seconds").toInt();

    DeviceTable devices;
    for (int i = 0; i < stations; ++i)
        devices[i] = {QStringLiteral("Site %1").arg(i + 1), qint16(i + 1)};

    int result = 1;
    ModalDialogDriver driver([&](ModalDialog &dialog) {
        if (qobject_cast<MyWrite *>(&dialog))
            return dialog.exec();
        if (qobject_cast<IstRmvDLG *>(&dialog)) {
            auto *available = qobject_cast<QTableWidget *>(dialog.control(1072));
            for (int i = 1; i < stations; ++i) {
                QTest::mouseClick(available->viewport(), Qt::LeftButton, {},
                                  available->visualItemRect(available->item(0, 1)).center());
                qobject_cast<QAbstractButton *>(dialog.control(1000))->click();
            }
            qobject_cast<QAbstractButton *>(dialog.control(1))->click();
            return dialog.result();
        }
        if (auto *overview = qobject_cast<MulS *>(&dialog)) {
            overview->OnSelectDevices();
            if (overview->poll().slotCount != stations) {
                std::fprintf(stderr, "only %d of %d devices in the overview\n", overview->poll().slotCount, stations);
                return int(QDialog::Rejected);
            }
            const double wall0 = monotonicSeconds();
            const double cpu0 = cpuSeconds();
            // A real event loop: QTest::qWait sleeps 10 ms between its rounds.
            QEventLoop loop;
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            const double cpu1 = cpuSeconds();
            const double wall1 = monotonicSeconds();
            std::printf("%.6f %.6f %.3f\n", wall0, wall1, 100 * (cpu1 - cpu0) / (wall1 - wall0));
            result = 0;
            overview->reject();
        }
        return dialog.result();
    });

    MulS overview(devices, qint16(stations), 0, 1);
    RunModal(overview);
    return result;
}
