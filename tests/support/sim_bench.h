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
#include "sim_request.h"
#include "tcp_bridge.h"
#include "working_folder.h"

#include <QComboBox>
#include <QList>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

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
