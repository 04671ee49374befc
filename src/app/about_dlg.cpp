#include "about_dlg.h"

#include "artwork.h"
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
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnInitDialog()
{
    m_ui->portSelectGroup->setTitle(Texts().portSelect);
    m_ui->portList->refreshEntries();
    m_ui->portList->setCurrentIndex(m_portIndex >= 0 && m_portIndex < PortComboBox::kPortCount ? m_portIndex : -1);
}

void CAboutDlg::OnOK()
{
    // With no entry selected the previous port stays.
    const int selected = m_ui->portList->currentIndex();
    if (selected >= 0)
        m_portIndex = static_cast<qint16>(selected);
    accept();
}
