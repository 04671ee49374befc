// The two dialogs the chart's export asks through: where to save a bitmap
// file, and which printer to print on. The program shows Qt's file and
// print dialogs; a test installs a ChartDialogDriver, which answers in their
// place and sees what was asked.
#pragma once

#include <QAbstractPrintDialog>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

struct SaveFileRequest
{
    QString filter;        // e.g. "Bitmap file (*.Bmp)"
    QString defaultSuffix; // added to a name chosen without one
    bool confirmOverwrite = true;
};

// The path chosen; empty when the dialog was cancelled.
QString AskSaveFileName(QWidget *parent, const SaveFileRequest &request);

struct PrintRequest
{
    QAbstractPrintDialog::PrintDialogOptions options;
    QAbstractPrintDialog::PrintRange range = QAbstractPrintDialog::AllPages;
};

// Lets the operator choose and set up the printer; true when confirmed.
bool AskPrinter(QWidget *parent, QPrinter &printer, const PrintRequest &request);

class ChartDialogDriver
{
public:
    // Each returns what the dialog would have: the path (empty: cancelled),
    // or whether printing was confirmed, with the printer set up. A hook
    // left empty cancels.
    std::function<QString(const SaveFileRequest &)> saveFile;
    std::function<bool(QPrinter &, const PrintRequest &)> print;

    ChartDialogDriver();
    ~ChartDialogDriver();
    ChartDialogDriver(const ChartDialogDriver &) = delete;
    ChartDialogDriver &operator=(const ChartDialogDriver &) = delete;

private:
    friend QString AskSaveFileName(QWidget *, const SaveFileRequest &);
    friend bool AskPrinter(QWidget *, QPrinter &, const PrintRequest &);
    ChartDialogDriver *m_previous = nullptr;
};
