/*
 * Takes one device's name and address and hands them back once CheckDeviceEntry accepts them. A
 * question then decides whether the address is also written to the device over the port. If not,
 * the dialog accepts at once; if so, its result follows that of the write.
 */
#include "edite_dlg.h"

#include "device_session.h"
#include "message_box.h"
#include "register_map.h"
#include "ui_edite_dlg.h"

#include <QRegularExpressionValidator>

namespace {
// The address as a device takes it.
constexpr qint16 kAnyStation = 255;
} // namespace

EditE_Dlg::EditE_Dlg(const DeviceTable &table, const DeviceEntryRequest &request, quint16 portNumber,
                     QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::EditE_Dlg>())
    , m_table(table)
    , m_request(request)
    , m_portNumber(portNumber)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    m_ui->nameEdit->setMaxLength(DeviceEntryLimits::kNameLength);
    // This limits only the typing: an empty text, 0 or 999 still gets through, so the range is
    // left to the check on OK.
    m_ui->addressEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_ui->addressEdit));
    connect(m_ui->okButton, &QPushButton::clicked, this, &EditE_Dlg::OnOK);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

EditE_Dlg::~EditE_Dlg() = default;

void EditE_Dlg::OnInitDialog()
{
    placeOverOwner();
    m_ui->nameEdit->setText(m_request.name);
    m_ui->addressEdit->setText(QString::number(m_request.address));
    m_ui->nameEdit->setFocus();
    m_ui->nameEdit->selectAll();
}

void EditE_Dlg::OnOK()
{
    const DeviceEntryVerdict verdict =
        CheckDeviceEntry(m_table, m_request, m_ui->nameEdit->text(), m_ui->addressEdit->text());
    for (const QString &message : verdict.messages)
        ShowMessage(this, message);
    // Acceptance is read from the verdict itself, not from the absence of messages.
    if (!verdict.accepted)
        return;
    // Set before the question because both accepting paths hand it out. After a failed write it is
    // filled as well, so values() counts only when the dialog ended with OK.
    m_values = *verdict.accepted;

    // Cancel here means the device carries this address already.
    const MessageAnswer answer = ShowMessage(this, AddressChangeQuestion(m_values.address),
                                             MessageButtons::OkCancel, MessageIcon::Question);
    if (answer != MessageAnswer::Ok) {
        accept();
        return;
    }
    const RegisterWrite write{Register::StationAddress, static_cast<qint16>(m_values.address)};
    // A failed write ends the dialog like Cancel: runEntry() in the editor then returns nothing.
    if (DeviceSession(this, m_portNumber, kAnyStation).WriteAndVerify({&write, 1}))
        accept();
    else
        reject();
}
