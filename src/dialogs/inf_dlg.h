// The manufacturer information dialog: ratings and identity data of the
// chosen device, read through the transfer dialog. It only reads.
#pragma once

#include "device_dialog.h"
#include "information_decoding.h"

#include <memory>

namespace Ui {
class InfDLG;
}

class InfDLG : public DeviceDialog
{
    Q_OBJECT
public:
    InfDLG(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent = nullptr);
    ~InfDLG() override;

    // Device selector, then the first read.
    void OnInitDialog() override;
    // Reads the sixteen information registers of the chosen device and
    // shows them; "Unknow" when the read does not complete.
    void ReadInformation();

    const ManufacturerInformation &information() const { return m_information; }

private:
    void showInformation();

    std::unique_ptr<Ui::InfDLG> m_ui;
    ManufacturerInformation m_information;
};
