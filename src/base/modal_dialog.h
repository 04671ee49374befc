#pragma once

#include <QDialog>

#include <functional>

// Base of the program's modal dialogs. OnInitDialog prepares the controls
// just before the dialog is shown, from what the owner has set since
// construction.
class ModalDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;
    virtual void OnInitDialog() {}
};

// Every modal dialog runs through RunModal: OnInitDialog, then
// QDialog::exec. A test installs a ModalDialogDriver that plays the operator
// instead of exec: it fills the prepared dialog's controls, presses its
// buttons or returns a result directly.
int RunModal(ModalDialog &dialog);

class ModalDialogDriver
{
public:
    // Gets the prepared dialog; returns its result (QDialog::Accepted or
    // Rejected), typically dialog.result() after pressing a button.
    using Handler = std::function<int(ModalDialog &)>;

    explicit ModalDialogDriver(Handler handler);
    ~ModalDialogDriver();
    ModalDialogDriver(const ModalDialogDriver &) = delete;
    ModalDialogDriver &operator=(const ModalDialogDriver &) = delete;

    int runs() const { return m_runs; }

private:
    friend int RunModal(ModalDialog &);
    Handler m_handler;
    ModalDialogDriver *m_previous = nullptr;
    int m_runs = 0;
};
