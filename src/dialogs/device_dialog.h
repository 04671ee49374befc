// What the dialogs of the "More" menu have in common: they work with one
// device of the device table, chosen in their own device selector, on the
// serial port the main window handed over.
#pragma once

#include "modal_dialog.h"

#include <QHash>

#include <optional>

class DeviceTable;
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
    // The widget with that template control id; nullptr if there is none.
    QWidget *control(int controlId) const;

protected:
    // Call once the form is set up: indexes the controls by their id.
    void indexControls();
    // Moves the dialog to where it will appear, centred on its owner, before
    // it is shown, so that a transfer dialog run during the start centres on
    // it rather than on a window not yet placed.
    void placeOverOwner();
    // The names of the devices in use, the one at the selected index chosen,
    // without raising the selector's change signal.
    void fillDeviceSelector(QComboBox *selector) const;
    // Station address of the device chosen in the selector; nothing when no
    // device is chosen.
    std::optional<qint16> stationOf(const QComboBox *selector) const;

    const DeviceTable &m_devices;
    const DeviceDialogInputs m_inputs;

private:
    QHash<int, QWidget *> m_controls;
};

// Station address of table entry index, when it is one of the count in use.
std::optional<qint16> DeviceStation(const DeviceTable &devices, qint16 deviceCount, int index);

// The red notice of the diagnostic page and the "More" menu: an Arial face
// whose lines are 20 pixels high, drawn straight on the dialog's background.
void ShowDiagnosticNotice(QLabel *notice);
