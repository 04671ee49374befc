#include "modal_dialog.h"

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

int RunModal(ModalDialog &dialog)
{
    dialog.setResult(QDialog::Rejected);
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
