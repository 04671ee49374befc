/*
 * Lets the user pick a port and type a gateway address for each port number. OnInitDialog() copies
 * the kept gateways into m_gatewayTexts, the two change handlers work on that copy, and OnOK()
 * checks it and writes it back, so cancelling needs no undo. The list shows only the entries that
 * parse, while the copy holds the text as typed, less surrounding spaces.
 */
#include "about_dlg.h"

#include "artwork.h"
#include "gateway_address.h"
#include "message_box.h"
#include "serial_port_resolver.h"
#include "texts.h"
#include "ui_about_dlg.h"

CAboutDlg::CAboutDlg(QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::CAboutDlg>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    m_ui->applicationIcon->setPixmap(Artwork::icon(128).pixmap(32, 32));
    m_ui->portSelectGroup->setProperty("controlId", 1066);
    m_ui->portList->setProperty("controlId", 1001);
    m_ui->okButton->setProperty("controlId", 1);
    m_ui->cancelButton->setProperty("controlId", 1000);
    connect(m_ui->okButton, &QPushButton::clicked, this, &CAboutDlg::OnOK);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->portList, &QComboBox::currentIndexChanged, this, &CAboutDlg::onPortChanged);
    connect(m_ui->gatewayEdit, &QLineEdit::textEdited, this, &CAboutDlg::onGatewayEdited);
}

// Defined here because the unique_ptr needs the complete Ui::CAboutDlg to delete it, and the
// header only declares that type.
CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnInitDialog()
{
    const TextSet &t = Texts();
    m_ui->portSelectGroup->setTitle(t.portSelect);
    m_ui->gatewayLabel->setText(t.gatewayLabel);
    m_ui->gatewayEdit->setPlaceholderText(t.gatewayHint);
    m_ui->gatewayEdit->setToolTip(t.gatewayTip);
    m_gatewayTexts = m_gateways;
    m_shownPort = 0;
    m_ui->portList->setGateways(m_gateways);
    // An index outside the list becomes -1, which means no selection.
    const int index = m_portIndex >= 0 && m_portIndex < PortComboBox::kPortCount ? m_portIndex : -1;
    // The combo box signals only a change of index. If it already stands at the wanted one, the
    // handler has to be called by hand to fill the gateway field.
    if (m_ui->portList->currentIndex() == index)
        onPortChanged(index);
    else
        m_ui->portList->setCurrentIndex(index);
}

void CAboutDlg::onPortChanged(int index)
{
    // List indexes start at 0 and port numbers at 1, so index 4 is COM5. m_shownPort is 0 when
    // nothing is selected.
    const int n = index + 1;
    m_shownPort = index >= 0 ? n : 0;
    // A port given on the command line is what it was given as, for this run.
    const bool editable = index >= 0 && !SerialPortResolver::hasOverride(n);
    m_ui->gatewayEdit->setEnabled(editable);
    // setText() does not emit textEdited, so filling the field does not come back as an edit.
    m_ui->gatewayEdit->setText(editable ? m_gatewayTexts.value(n) : QString());
    m_ui->portList->setToolTip(m_ui->portList->currentText());
}

void CAboutDlg::onGatewayEdited(const QString &text)
{
    if (m_shownPort == 0)
        return;
    const QString entered = text.trimmed();
    if (entered.isEmpty())
        m_gatewayTexts.remove(m_shownPort);
    else
        m_gatewayTexts.insert(m_shownPort, entered);
    // Keeps an index change during the refresh from reaching onPortChanged(), which would rewrite
    // the field while the user types. The tool tip is therefore updated by hand below.
    const QSignalBlocker block(m_ui->portList);
    m_ui->portList->setGateways(parsedGateways());
    m_ui->portList->setToolTip(m_ui->portList->currentText());
}

// Leaves out entries that do not parse, such as a half-typed address. OnOK() checks them all
// before it relies on this.
QMap<int, QString> CAboutDlg::parsedGateways() const
{
    QMap<int, QString> parsed;
    for (auto it = m_gatewayTexts.cbegin(); it != m_gatewayTexts.cend(); ++it)
        if (const std::optional<GatewayAddress> address = GatewayAddress::parse(it.value()))
            parsed.insert(it.key(), address->toPath());
    return parsed;
}

void CAboutDlg::OnOK()
{
    // Every gateway entered must be one, or nothing is taken: a mistyped
    // address would otherwise be dropped without a word.
    for (auto it = m_gatewayTexts.cbegin(); it != m_gatewayTexts.cend(); ++it) {
        if (GatewayAddress::parse(it.value()))
            continue;
        const QString entered = it.value();
        // Selecting the port brings its faulty text into the field, ready to be corrected. The map
        // is sorted, so the lowest port number is reported first.
        m_ui->portList->setCurrentIndex(it.key() - 1);
        ShowMessage(this, Texts().gatewayAddressInvalid.arg(entered), MessageButtons::Ok, MessageIcon::Warning);
        m_ui->gatewayEdit->setFocus();
        m_ui->gatewayEdit->selectAll();
        return;
    }
    m_gateways = parsedGateways();
    // With no entry selected the previous port stays.
    const int selected = m_ui->portList->currentIndex();
    if (selected >= 0)
        m_portIndex = static_cast<qint16>(selected);
    accept();
}
