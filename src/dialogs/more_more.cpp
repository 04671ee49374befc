/*
 * Turns each button of a menu into a modal dialog for the same device. RunMoreMenu packs its
 * arguments into the inputs and runs the menu; a button's handler then picks a dialog type, and
 * runDialog runs it with those inputs as a child of the menu.
 */
#include "more_more.h"

#include "diagnostic.h"
#include "flt_dlg.h"
#include "gc_dlg.h"
#include "inf_dlg.h"
#include "ui_more_more.h"

MoreMore::MoreMore(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent)
    : DeviceDialog(devices, inputs, parent)
    , m_ui(std::make_unique<Ui::MoreMore>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    connect(m_ui->faultRecordButton, &QPushButton::clicked, this, &MoreMore::OnFaultRecord);
    connect(m_ui->informationButton, &QPushButton::clicked, this, &MoreMore::OnInformation);
    connect(m_ui->dailyEnergyButton, &QPushButton::clicked, this, &MoreMore::OnDailyEnergy);
    connect(m_ui->diagnosticButton, &QPushButton::clicked, this, &MoreMore::OnDiagnostic);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

MoreMore::~MoreMore() = default;

void MoreMore::OnInitDialog()
{
    placeOverOwner();
    ShowDiagnosticNotice(m_ui->notice);
}

// Defined in this source file, so only code here can instantiate it. Dialog must be constructible
// from the table, the inputs and a parent.
template<typename Dialog>
void MoreMore::runDialog()
{
    // A fresh dialog each time, so each starts with the main window's
    // device whatever was chosen inside the previous one.
    Dialog dialog(m_devices, m_inputs, this);
    RunModal(dialog);
}

void MoreMore::OnFaultRecord()
{
    runDialog<FltDLG>();
}

void MoreMore::OnInformation()
{
    runDialog<InfDLG>();
}

void MoreMore::OnDailyEnergy()
{
    runDialog<gcDLG>();
}

void MoreMore::OnDiagnostic()
{
    runDialog<Diagnostic>();
}

int RunMoreMenu(QWidget *parent, quint16 portNumber, int selectedIndex, qint16 deviceCount,
                const DeviceTable &devices)
{
    DeviceDialogInputs inputs;
    inputs.portNumber = portNumber;
    // Limited before the narrowing cast, so that a large index cannot wrap to a negative one:
    // 40000 becomes 32767, not -25536.
    inputs.selectedIndex = static_cast<qint16>(qBound(-1, selectedIndex, 0x7FFF));
    inputs.deviceCount = deviceCount;
    MoreMore menu(devices, inputs, parent);
    return RunModal(menu);
}
