// The connection and transfer dialog: a small modal window with a progress
// bar, "Connecting……" and Cancel, that runs one transfer with one device
// through the bus of its port (see transfer_sequence.h for the rules).
// Every window that reads or writes a device's settings, records or
// information goes through it. A window that polls the same port pauses
// its poll meanwhile; the port stays open.
//
// Use: fill in the order (the TransferOrder fields), run it with RunModal,
// look at the result. It ends with QDialog::Accepted only when the whole
// transfer succeeded; on QDialog::Rejected (failure, already reported to the
// operator, or Cancel) the values are not meaningful, and `ended` says which
// (TransferEnd: the port, no answer, a value read back otherwise, Cancel).
//
//   MyWrite transfer(this);
//   transfer.mode = TransferMode::Read;
//   transfer.portNumber = portNumber;
//   transfer.stationAddress = stationAddress;
//   transfer.objectId = 0;                      // 1 for information and energy pages
//   for (qint16 r = 400; r < 440; ++r)
//       transfer.AddItem(r);
//   if (RunModal(transfer) == QDialog::Accepted)
//       use(transfer.values[0], ..., transfer.values[transfer.itemCount - 1]);
//
//   // Write and verify: values to write go with the registers.
//   transfer.mode = TransferMode::WriteAndVerify;
//   transfer.AddItem(10033, newAddress);
//
//   // Multi-site reads: no "Reading Data Finished！" box.
//   transfer.completionMessage = false;
//
// The same object may run again (a second page): ClearItems(), add the new
// items, RunModal again. Messages the transfer shows itself: the port
// message, "Communication failure, check the cable or device！" after 11
// timer expiries without a reply, the read-back mismatch (mode 0), and the
// completion text of modes 0, 2 and 4 unless completionMessage is false.
//
// The transfer starts in exec(), not before: a test's ModalDialogDriver is
// handed the prepared dialog with nothing sent.
// `return dialog.exec();` from the driver runs the transfer for real (against
// an InProcessWire or qmv_sim); filling in values and returning
// QDialog::Accepted plays a device without any traffic (setting `ended` to
// how the played transfer ended).
#pragma once

#include "modal_dialog.h"
#include "transfer_sequence.h"
#include "window_timers.h"

#include <memory>

namespace Ui {
class MyWrite;
}

class MyWrite : public ModalDialog, public TransferOrder, private TransferHost
{
    Q_OBJECT
public:
    static constexpr int kProgressControlId = 1071;

    explicit MyWrite(QWidget *parent = nullptr);
    ~MyWrite() override;

    // Start of the dialog: caption and progress bar.
    void OnInitDialog() override;
    // Runs the transfer and returns when it has ended: at once, without
    // showing the window, when the port cannot be opened.
    int exec() override;
    // Cancel button and close box.
    void reject() override;

    // For tests and readers: the transfer's state.
    const TransferSequence &sequence() const { return m_sequence; }

private:
    // TransferHost
    void ResetProgress(int maximum) override;
    void AdvanceProgress() override;
    void CompleteProgress() override;
    void ShowTransferMessage(const QString &text) override;
    void EndTransfer(bool completed) override;

    std::unique_ptr<Ui::MyWrite> m_ui;
    WindowTimers m_timers;
    TransferSequence m_sequence;
};
