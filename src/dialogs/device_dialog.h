// What the dialogs of the "More" menu have in common: they work with one
// device of the device table, chosen in their own device selector, on the
// serial port the main window handed over.
#pragma once

#include "device_table.h"
#include "modal_dialog.h"

#include <optional>

class QComboBox;
class QLabel;

// The three values the main window passes to the "More" menu, which passes
// them on unchanged to each dialog it opens.
struct DeviceDialogInputs
{
    quint16 portNumber = 1;
    qint16 selectedIndex = 0;  // index in the device table of the device shown first
    qint16 deviceCount = 0;    // entries 0..count-1 of the table are in use
};

class DeviceDialog : public ModalDialog
{
    Q_OBJECT
public:
    DeviceDialog(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent = nullptr);

    const DeviceDialogInputs &inputs() const { return m_inputs; }

protected:
    // The names of the devices in use, the one at the selected index chosen,
    // without raising the selector's change signal.
    void fillDeviceSelector(QComboBox *selector) const;
    // Station address of the device chosen in the selector; nothing when no
    // device is chosen.
    std::optional<qint16> stationOf(const QComboBox *selector) const;

    const DeviceTable &m_devices;
    const DeviceDialogInputs m_inputs;
    const DeviceList m_devicesInUse;
};

// The red notice of the diagnostic page and the "More" menu: an Arial face
// whose lines are 20 pixels high, drawn straight on the dialog's background.
void ShowDiagnosticNotice(QLabel *notice);
