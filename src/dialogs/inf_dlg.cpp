/*
 * Shows a device's ratings and identity data in a row of text fields. Opening the dialog and
 * choosing another device both lead to ReadInformation(), which reads the registers through a
 * DeviceSession and updates m_information by ApplyInformation() or, without an answer, by
 * ApplyInformationFailure(). Either way showInformation() then copies the result into the edits.
 */
#include "inf_dlg.h"

#include "device_session.h"
#include "ui_inf_dlg.h"

InfDLG::InfDLG(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent)
    : DeviceDialog(devices, inputs, parent)
    , m_ui(std::make_unique<Ui::InfDLG>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    connect(m_ui->deviceSelector, &QComboBox::currentIndexChanged, this, &InfDLG::ReadInformation);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

InfDLG::~InfDLG() = default;

void InfDLG::OnInitDialog()
{
    placeOverOwner();
    fillDeviceSelector(m_ui->deviceSelector);
    ReadInformation();
}

void InfDLG::ReadInformation()
{
    // Set only once values have been applied, so a missing device selection and a failed read both
    // take the failure path below.
    bool read = false;
    if (const std::optional<qint16> station = stationOf(m_ui->deviceSelector)) {
        const DeviceSession device(this, m_inputs.portNumber, *station);
        if (const auto values = device.Read(InformationRegisters(), {.objectId = InformationBlock::kIdentityObjectId})) {
            // The span has a fixed length, so values must hold at least kRegisterCount entries, in
            // the order InformationRegisters() lists them.
            ApplyInformation(m_information, std::span<const qint16, InformationBlock::kRegisterCount>(
                                                values->data(), InformationBlock::kRegisterCount));
            read = true;
        }
    }
    if (!read)
        ApplyInformationFailure(m_information);
    showInformation();
}

void InfDLG::showInformation()
{
    const ManufacturerInformation &info = m_information;
    const std::pair<QLineEdit *, QString> fields[] = {
        {m_ui->screenVersionText, info.screenVersion},
        {m_ui->nominalVoltageText, info.nominalVoltage},
        {m_ui->batteryVoltageText, info.batteryVoltage},
        {m_ui->ratedCurrentText, info.ratedCurrent},
        {m_ui->mpptCurrentText, info.mpptCurrent},
        {m_ui->serialNumberText, info.serialNumber},
        {m_ui->softwareVersionText, info.softwareVersion},
        {m_ui->hardwareVersionText, info.hardwareVersion},
        {m_ui->barCodeText, info.barCode},
        {m_ui->manufactureDateText, info.manufactureDate},
        {m_ui->ratedPowerText, info.ratedPowerText()},
        {m_ui->ratedFrequencyText, info.ratedFrequencyText()},
    };
    for (const auto &[edit, text] : fields) {
        edit->setText(text);
        // setText() leaves the cursor at the end, which would scroll a text longer than its edit
        // to its tail; position 0 shows the beginning.
        edit->setCursorPosition(0);
    }
}
