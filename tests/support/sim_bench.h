#pragma once

// The program end to end on the simulated inverters: qmv_sim on a
// pseudo-terminal with its request log, a fresh working folder, and the main
// window started on COM1 as the operator would start it. Every modal dialog
// runs through the bench: transfers for real, with their timers, the port
// dialog confirmed with OK, any other handed to onDialog. COM1 leads to the
// pseudo-terminal, or on Route::Gateway to an RS485 gateway in front of it
// (socat, tcp_bridge.h).
//
//   SimBench bench({"--delay", "1:300", "--pace", "all"});
//   QVERIFY(bench.start());
//   bench.operate<PramDlg>([&](PramDlg &d) { ... });
//   bench.openParameters();
//
// Needs qmv_app, qmv_dialogs and qmv_sim_process.

#include "about_dlg.h"
#include "config_file.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "more_more.h"
#include "mywrite.h"
#include "pram_dlg.h"
#include "qmv_userdlg.h"
#include "serial_port_resolver.h"
#include "sim_process.h"
#include "tcp_bridge.h"
#include "working_folder.h"

#include <QComboBox>
#include <QList>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One line of the simulator's request log.
struct SimRequest
{
    qint64 timeUs = 0; // monotonic clock, when the request was complete
    int station = -1;
    int function = -1;
    int start = -1;    // first register
    int count = -1;
    QList<int> values; // returned by a read, sent by a write
    QString answered;  // yes, exception:N, no:silent, ...

    bool answeredRead() const { return function == 3 && answered == QLatin1String("yes"); }
    // A read of one of the main window's three live blocks (100..105,
    // 106..111, 0..9).
    bool liveBlockRead() const
    {
        return function == 3 && ((count == 6 && (start == 100 || start == 106)) || (start == 0 && count == 10));
    }

    static SimRequest parse(const QString &line)
    {
        SimRequest r;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty())
            return r;
        const QStringList seconds = fields.first().split(QLatin1Char('.'));
        r.timeUs = seconds.first().toLongLong() * 1'000'000 + seconds.value(1).leftJustified(6, '0').toLongLong();
        for (const QString &field : fields.mid(1)) {
            const qsizetype eq = field.indexOf(QLatin1Char('='));
            const QString key = field.left(eq);
            const QString value = field.mid(eq + 1);
            if (key == QLatin1String("station"))
                r.station = value.toInt();
            else if (key == QLatin1String("function"))
                r.function = value.toInt();
            else if (key == QLatin1String("register"))
                r.start = value.toInt();
            else if (key == QLatin1String("count"))
                r.count = value.toInt();
            else if (key == QLatin1String("answered"))
                r.answered = value;
            else if (key == QLatin1String("values"))
                for (const QString &v : value.split(QLatin1Char(',')))
                    r.values << v.toInt();
        }
        return r;
    }
};

class SimBench
{
public:
    enum class Route { SerialPort, Gateway };

    explicit SimBench(QStringList simArguments = {}, Route route = Route::SerialPort)
        : sim(std::move(simArguments))
        , m_route(route)
    {
    }
    ~SimBench()
    {
        window.reset();
        SerialPortResolver::clearOverrides();
    }
    SimBench(const SimBench &) = delete;
    SimBench &operator=(const SimBench &) = delete;

    WorkingFolder folder;
    SimProcess sim;
    TcpBridge gateway; // started on Route::Gateway
    MessageRecorder messages;
    std::unique_ptr<CQMV_USERDlg> window;
    // The operator in every dialog other than transfers and the port
    // dialog; without it a dialog ends with its result as it stands.
    std::function<int(ModalDialog &)> onDialog;

    // Starts the simulator (and the gateway), then the main window on it,
    // with this configuration file when one is given (else the program's
    // default); true when the window's port is open, for a gateway while
    // its connection is being made.
    bool start(const std::optional<StoredSettings> &config = std::nullopt)
    {
        if (config && !ConfigFile(ConfigFile::pathInWorkingDirectory()).SaveConfig(*config)) {
            qWarning("configuration file not written");
            return false;
        }
        if (!sim.start()) {
            qWarning("%s", qPrintable(sim.errorText()));
            return false;
        }
        QString path = sim.linkPath();
        if (m_route == Route::Gateway) {
            if (!gateway.start(sim.linkPath())) {
                qWarning("%s", qPrintable(gateway.errorText()));
                return false;
            }
            path = gateway.portPath();
        }
        SerialPortResolver::setOverride(1, path);
        window = std::make_unique<CQMV_USERDlg>();
        window->OnInitDialog();
        return window->bus().isOpen();
    }

    // The operator in every dialog of type D: `act`, then the dialog's
    // result.
    template<typename D>
    void operate(std::function<void(D &)> act)
    {
        onDialog = [act = std::move(act)](ModalDialog &dialog) {
            if (auto *d = qobject_cast<D *>(&dialog))
                act(*d);
            return dialog.result();
        };
    }

    qint16 station() const
    {
        const StoredSettings &s = window->settings();
        return s.devices[s.selectedDevice].stationAddress;
    }

    // As the main window's settings button does.
    int openParameters()
    {
        window->SuspendPolling();
        const int result = RunParameterDialog(window.get(), window->portNumber(), station());
        window->ResumePolling();
        return result;
    }

    // As the main window's "More" button does.
    void openMoreMenu()
    {
        auto *selector = qobject_cast<QComboBox *>(window->control(1002));
        window->SuspendPolling();
        RunMoreMenu(window.get(), window->portNumber(), selector->currentIndex(), window->settings().deviceCount,
                    window->settings().devices);
        window->ResumePolling();
    }

    // The simulator's request log so far; only the requests `keep` takes,
    // when given.
    QList<SimRequest> requests(const std::function<bool(const SimRequest &)> &keep = {}) const
    {
        QList<SimRequest> out;
        for (const QString &line : sim.logLines())
            if (const SimRequest r = SimRequest::parse(line); !keep || keep(r))
                out << r;
        return out;
    }

private:
    Route m_route;
    ModalDialogDriver m_driver{[this](ModalDialog &dialog) {
        if (qobject_cast<MyWrite *>(&dialog))
            return dialog.exec();
        if (qobject_cast<CAboutDlg *>(&dialog)) {
            dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            return dialog.result();
        }
        return onDialog ? onDialog(dialog) : dialog.result();
    }};
};
