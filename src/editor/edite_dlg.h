// The device list editor's entry dialog: one device's name and station
// address. OK checks what was typed against the editor's working table and,
// once it passes, offers to write the address into the device itself (at
// station 255, so the device must be alone on the bus).
#pragma once

#include "device_list_editing.h"
#include "modal_dialog.h"

#include <memory>

namespace Ui {
class EditE_Dlg;
}

class EditE_Dlg : public ModalDialog
{
    Q_OBJECT
public:
    EditE_Dlg(const DeviceTable &table, const DeviceEntryRequest &request, quint16 portNumber,
              QWidget *parent = nullptr);
    ~EditE_Dlg() override;

    void OnInitDialog() override;
    // After OK: the accepted name and address.
    const DeviceEntryValues &values() const { return m_values; }

private:
    void OnOK();

    std::unique_ptr<Ui::EditE_Dlg> m_ui;
    const DeviceTable &m_table;
    const DeviceEntryRequest m_request;
    const quint16 m_portNumber;
    DeviceEntryValues m_values;
};
