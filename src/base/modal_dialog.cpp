#include "modal_dialog.h"

#include "accessibility.h"

#include <QVariant>

#include <utility>

namespace {
ModalDialogDriver *g_driver = nullptr;
} // namespace

ModalDialogDriver::ModalDialogDriver(Handler handler)
    : m_handler(std::move(handler))
    , m_previous(g_driver)
{
    g_driver = this;
}

ModalDialogDriver::~ModalDialogDriver()
{
    g_driver = m_previous;
}

ModalDialog::ModalDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Before any control is made: Qt keeps a control's first interface.
    Accessibility::installInterfaces();
}

void ModalDialog::showEvent(QShowEvent *event)
{
    Accessibility::nameFieldsAfterLabels(this);
    QDialog::showEvent(event);
}

QWidget *ModalDialog::control(int controlId) const
{
    if (m_controls.isEmpty()) {
        // Looked up once, when the form is complete.
        for (QWidget *w : findChildren<QWidget *>()) {
            const QVariant id = w->property("controlId");
            if (id.isValid() && w->window() == this && !m_controls.contains(id.toInt()))
                m_controls.insert(id.toInt(), w);
        }
    }
    return m_controls.value(controlId);
}

int ModalDialog::exec()
{
    // Reads and clears the flag in one step, so an early end skips the event loop for one call
    // only.
    if (std::exchange(m_endedAtStart, false))
        return result();
    return QDialog::exec();
}

void ModalDialog::placeOverOwner()
{
    // Without a parent the dialog is not moved.
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

void ModalDialog::endAtStart(int result)
{
    m_endedAtStart = true;
    done(result);
}

int RunModal(ModalDialog &dialog)
{
    dialog.setResult(QDialog::Rejected);
    dialog.m_endedAtStart = false;
    dialog.OnInitDialog();
    if (g_driver) {
        // The driver may be replaced while it runs (a nested dialog); count
        // on the one that handles this run.
        ModalDialogDriver *driver = g_driver;
        ++driver->m_runs;
        return driver->m_handler(dialog);
    }
    return dialog.exec();
}
