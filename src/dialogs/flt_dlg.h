// The fault record dialog: the ten latest fault codes of the inverter and of
// the MPPT charger, and the operating values at the latest fault of each,
// read from the chosen device through the transfer dialog; and the command
// that clears the record in the device.
#pragma once

#include "device_dialog.h"
#include "fault_record_decoding.h"

#include <memory>

class QTableWidget;

namespace Ui {
class FltDLG;
}

class FltDLG : public DeviceDialog
{
    Q_OBJECT
public:
    FltDLG(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent = nullptr);
    ~FltDLG() override;

    // Columns and row labels, device selector, then the first read.
    void OnInitDialog() override;

    // Reads registers 400..439 of the chosen device and shows them; a read
    // that does not complete leaves every value empty.
    void ReadFaultRecord();
    // Writes the clear command; the lists show the cleared record only
    // after the next read.
    void ClearFaultRecord();

    const FaultRecordTexts &shownTexts() const { return m_texts; }

private:
    void setUpList(QTableWidget *list, const QStringList &headings, const QString *rowLabels, int rows,
                   int nameWidth);
    void showTexts();

    std::unique_ptr<Ui::FltDLG> m_ui;
    FaultRecordTexts m_texts;
};
