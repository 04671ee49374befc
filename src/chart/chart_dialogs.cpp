/*
 * Routes each question to the most recently constructed ChartDialogDriver, or to a Qt dialog when
 * none exists. Drivers form a stack through m_previous, so they must be destroyed in reverse order
 * of construction.
 */
#include "chart_dialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
ChartDialogDriver *g_driver = nullptr;
} // namespace

ChartDialogDriver::ChartDialogDriver()
    : m_previous(g_driver)
{
    g_driver = this;
}

ChartDialogDriver::~ChartDialogDriver()
{
    g_driver = m_previous;
}

QString AskSaveFileName(QWidget *parent, const SaveFileRequest &request)
{
    // An installed driver with an empty hook answers like a cancelled dialog; calling an empty
    // std::function would throw.
    if (g_driver)
        return g_driver->saveFile ? g_driver->saveFile(request) : QString();

    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool AskPrinter(QWidget *parent, QPrinter &printer, const PrintRequest &request)
{
    if (g_driver)
        return g_driver->print && g_driver->print(printer, request);

    // The dialog works directly on the caller's printer.
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(request.options);
    dialog.setPrintRange(request.range);
    return dialog.exec() == QDialog::Accepted;
}
