// The daily energy dialog: the energy the chosen device generated on each
// day of one of its 24 month pages, read through the transfer dialog.
#pragma once

#include "daily_energy_decoding.h"
#include "device_dialog.h"

#include <memory>

class QLineEdit;

namespace Ui {
class gcDLG;
}

class gcDLG : public DeviceDialog
{
    Q_OBJECT
public:
    gcDLG(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent = nullptr);
    ~gcDLG() override;

    // Device and page selectors (Page1 chosen), then the first read.
    void OnInitDialog() override;
    // Reads the chosen page of the chosen device and shows it; "--" where
    // there is no value.
    void ReadDailyEnergy();

    const DailyEnergyTexts &shownTexts() const { return m_texts; }

private:
    void showTexts();

    std::unique_ptr<Ui::gcDLG> m_ui;
    std::array<QLineEdit *, DailyEnergyBlock::kDays> m_dayEdits{};
    DailyEnergyTexts m_texts;
};
