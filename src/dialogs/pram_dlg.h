// The parameter settings dialog: output frequency, source priority, screen
// temperature unit, battery type, screen language, backlight, alarm sound,
// mains charging, parallel or series role and nominal voltage of one device,
// and its clock. It reads the five settings through the transfer dialog when
// it opens, writes and verifies all five on "Writing parameter", and sets
// the device clock on "Time correction". The rules live in
// ParameterSettings; this window binds them to its controls.
#pragma once

#include "modal_dialog.h"
#include "parameter_settings.h"

#include <memory>

namespace Ui {
class PramDlg;
}

class PramDlg : public ModalDialog
{
    Q_OBJECT
public:
    explicit PramDlg(QWidget *parent = nullptr);
    ~PramDlg() override;

    // Set by the main window before the dialog runs; its own port must be
    // closed meanwhile.
    qint16 stationAddress = 1;
    quint16 portNumber = 1;

    // Start: captions, lists, the read of the five settings. When the read
    // fails the dialog ends at once with Cancel.
    void OnInitDialog() override;

    const ParameterSettings &settings() const { return m_settings; }

private:
    void setCaptions();
    void showControls();
    void collectControls();

    void OnRadioPair(int pressedId);
    void OnParallel();
    void OnSeries();
    void OnVoltageStep(int step, int change);
    void OnWrite();
    void OnTimeCorrection();

    std::unique_ptr<Ui::PramDlg> m_ui;
    ParameterSettings m_settings;
};

// Runs the parameter dialog for the device at stationAddress on COMn
// (n = portNumber); returns the dialog's result, which the caller may ignore.
int RunParameterDialog(QWidget *parent, quint16 portNumber, qint16 stationAddress);
