/*
 * Joins the transfer sequence to a window: timer expiries and Cancel go into m_sequence, and
 * progress, messages and the ending come back through the TransferHost overrides. The dialog is
 * itself the order, so values read land in its own fields.
 */
#include "mywrite.h"

#include "message_box.h"
#include "texts.h"
#include "ui_mywrite.h"

#include <QPushButton>

MyWrite::MyWrite(QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::MyWrite>())
    , m_timers([this](int) { m_sequence.TimerExpired(); })
    , m_sequence(*this, *this, m_timers)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &MyWrite::reject);
}

MyWrite::~MyWrite() = default;

void MyWrite::OnInitDialog()
{
    m_ui->connectingText->setText(Texts().connecting);
    m_ui->transferProgress->setRange(0, 1);
    m_ui->transferProgress->setValue(0);
}

// A transfer that ends inside Start() has called done() already; the base exec() would then wait
// for an end that is past.
int MyWrite::exec()
{
    setResult(QDialog::Rejected);
    m_sequence.Start();
    if (!m_sequence.running())
        return result();
    return ModalDialog::exec();
}

// Cancel() closes the dialog by way of EndTransfer().
void MyWrite::reject()
{
    if (m_sequence.running())
        m_sequence.Cancel();
    else
        ModalDialog::reject();
}

void MyWrite::ResetProgress(int maximum)
{
    m_ui->transferProgress->setRange(0, maximum);
    m_ui->transferProgress->setValue(0);
}

// A read of 2 items steps 3 times over a range of 2, hence the limit.
void MyWrite::AdvanceProgress()
{
    QProgressBar *bar = m_ui->transferProgress;
    bar->setValue(qMin(bar->value() + 1, bar->maximum()));
}

void MyWrite::CompleteProgress()
{
    m_ui->transferProgress->setValue(m_ui->transferProgress->maximum());
}

void MyWrite::ShowTransferMessage(const QString &text)
{
    ShowMessage(this, text);
}

void MyWrite::EndTransfer(bool completed)
{
    done(completed ? QDialog::Accepted : QDialog::Rejected);
}
