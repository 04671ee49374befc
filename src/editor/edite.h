// The device list editor: the configured devices in a list with their
// numbers, addresses and names, and buttons to add, delete, edit and move
// them. It works on a copy of the device table; the main window takes the
// copy (table() and count()) only when the editor ends with OK.
#pragma once

#include "device_list_editing.h"
#include "marked_list.h"
#include "modal_dialog.h"

#include <memory>

namespace Ui {
class EditE;
}

class EditE : public ModalDialog
{
    Q_OBJECT
public:
    EditE(const DeviceTable &table, qint16 deviceCount, quint16 portNumber, QWidget *parent = nullptr);
    ~EditE() override;

    void OnInitDialog() override;

    const DeviceTable &table() const { return m_editing.table(); }
    qint16 count() const { return m_editing.count(); }
    const DeviceListEditing &editing() const { return m_editing; }

    // The buttons.
    void OnAdd();
    void OnDelete();
    void OnEdit();
    void OnUp();
    void OnDown();

private:
    void RefillDeviceList();
    void showMarks();
    void click(int row);
    void act(const QString &message);
    std::optional<DeviceEntryValues> runEntry(const DeviceEntryRequest &request);

    std::unique_ptr<Ui::EditE> m_ui;
    DeviceListEditing m_editing;
    const quint16 m_portNumber;
    MarkedList *m_list = nullptr;
};

// Runs the editor over the main window's devices; on OK the devices and
// count are the editor's, and true is returned.
bool RunDeviceListEditor(QWidget *parent, quint16 portNumber, DeviceTable &devices, qint16 &deviceCount);
