// The "More" menu: four buttons that open the fault record, manufacturer
// information, daily energy and diagnostic dialogs for the device the main
// window has selected, with the red notice for skilled users above them.
#pragma once

#include "device_dialog.h"

#include <memory>

namespace Ui {
class MoreMore;
}

class MoreMore : public DeviceDialog
{
    Q_OBJECT
public:
    MoreMore(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent = nullptr);
    ~MoreMore() override;

    void OnInitDialog() override;

    // The four buttons: each runs its dialog with this menu's inputs,
    // unchanged, and stays open afterwards.
    void OnFaultRecord();
    void OnInformation();
    void OnDailyEnergy();
    void OnDiagnostic();

private:
    template<typename Dialog>
    void runDialog();

    std::unique_ptr<Ui::MoreMore> m_ui;
};

// Runs the "More" menu modally. The main window calls it with its polling
// suspended and its port closed, so that the dialogs opened from here can
// use the port. Returns the menu's result (always Rejected: it only closes
// with Cancel).
int RunMoreMenu(QWidget *parent, quint16 portNumber, int selectedIndex, qint16 deviceCount,
                const DeviceTable &devices);
