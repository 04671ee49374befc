#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

// Base of the program's modal dialogs, and the one skeleton they share.
// OnInitDialog prepares the controls just before the dialog is shown, from
// what the owner has set since construction.
class ModalDialog;
int RunModal(ModalDialog &dialog);

class ModalDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ModalDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    virtual void OnInitDialog() {}

    // The dialog's own widget with that template control id (the first, for
    // -1); nullptr when there is none. Widgets of dialogs the dialog owns
    // are not its controls.
    QWidget *control(int controlId) const;

    // Returns at once when OnInitDialog already ended the dialog.
    int exec() override;

protected:
    // Names the fields after their labels as the captions stand now.
    void showEvent(QShowEvent *event) override;

    // Moves the dialog to where it will appear, centred on its owner, before
    // it is shown, so that a transfer dialog run during the start centres on
    // it rather than on a window not yet placed.
    void placeOverOwner();
    // Ends the dialog from OnInitDialog, before it is ever shown.
    void endAtStart(int result);

private:
    friend int RunModal(ModalDialog &dialog);

    mutable QHash<int, QWidget *> m_controls;
    bool m_endedAtStart = false;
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
