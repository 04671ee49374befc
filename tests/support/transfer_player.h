#pragma once

// Plays the devices behind every transfer dialog (MyWrite) the code under
// test runs, without any traffic: the dialog arrives prepared but not
// started, and the player ends it as the transfer would have ended.
//
// - Read: each item gets its station's register (0 where not set), plus
//   perRunOffset times the number of earlier runs of the same dialog object.
// - Write and write-and-verify: each value is stored in its register, except
//   command 7 to register 0, which clears the fault record 400..439.
// - Clock and identification: nothing to store.
// A transfer to a station in failingStations, or of a mode in failingModes,
// ends with Cancel and changes nothing, ended as failureEnd says (the
// operator's Cancel unless set); with a failureMessage it shows that message
// first, as a failed transfer does (the transfer's own report:
// "Communication failure, ..." for Unanswered, the port message for
// PortNotOpened, the value read back for ReadBackMismatch).
//
// Every other modal dialog goes to onDialog (Rejected when none is set).

#include "message_box.h"
#include "modal_dialog.h"
#include "mywrite.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>

class TransferPlayer
{
public:
    // Transfers on another port than `port` are marked so in transfers().
    explicit TransferPlayer(quint16 port)
        : m_port(port)
    {
    }

    // Register values by station, then by register.
    QMap<int, QMap<int, int>> registers;
    QSet<int> failingStations;
    QSet<qint16> failingModes;
    QString failureMessage;
    TransferEnd failureEnd = TransferEnd::Cancelled;
    int perRunOffset = 0;
    std::function<int(ModalDialog &)> onDialog;

    // Every transfer as it was asked, in order.
    const QList<TransferOrder> &orders() const { return m_orders; }

    // The same, one line each: "<mode> s<station> o<object> <first
    // register>+<count>", writes followed by " <register>=<value>" for each
    // item, and " on port <n>" when not on the expected port.
    QStringList transfers() const
    {
        QStringList out;
        for (const TransferOrder &t : m_orders) {
            QString entry = QStringLiteral("%1 s%2 o%3 %4+%5")
                                .arg(modeName(t.mode))
                                .arg(t.stationAddress)
                                .arg(t.objectId)
                                .arg(t.registers[0])
                                .arg(t.itemCount);
            if (storesValues(t.mode))
                for (int i = 0; i < t.itemCount; ++i)
                    entry += QStringLiteral(" %1=%2").arg(t.registers[size_t(i)]).arg(t.values[size_t(i)]);
            if (t.portNumber != m_port)
                entry += QStringLiteral(" on port %1").arg(t.portNumber);
            out << entry;
        }
        return out;
    }

private:
    static bool storesValues(qint16 mode)
    {
        return mode == TransferMode::Write || mode == TransferMode::WriteAndVerify;
    }

    static QString modeName(qint16 mode)
    {
        switch (mode) {
        case TransferMode::Read: return QStringLiteral("read");
        case TransferMode::Clock: return QStringLiteral("clock");
        case TransferMode::Identify: return QStringLiteral("identify");
        default: return QStringLiteral("write");
        }
    }

    int play(ModalDialog &dialog)
    {
        auto *transfer = qobject_cast<MyWrite *>(&dialog);
        if (!transfer)
            return onDialog ? onDialog(dialog) : int(QDialog::Rejected);

        const int run = m_runs[transfer]++;
        m_orders << static_cast<const TransferOrder &>(*transfer);
        if (failingStations.contains(transfer->stationAddress) || failingModes.contains(transfer->mode)) {
            if (!failureMessage.isEmpty())
                ShowMessage(transfer, failureMessage);
            transfer->ended = failureEnd;
            return QDialog::Rejected;
        }

        QMap<int, int> &device = registers[transfer->stationAddress];
        for (int i = 0; i < transfer->itemCount; ++i) {
            const int reg = transfer->registers[size_t(i)];
            qint16 &value = transfer->values[size_t(i)];
            if (transfer->mode == TransferMode::Read) {
                value = qint16(device.value(reg) + run * perRunOffset);
            } else if (!storesValues(transfer->mode)) {
                break;
            } else if (reg == 0 && value == 7) {
                for (int r = 400; r < 440; ++r)
                    device.remove(r);
            } else {
                device[reg] = value;
            }
        }
        transfer->ended = TransferEnd::Completed;
        return QDialog::Accepted;
    }

    quint16 m_port;
    QList<TransferOrder> m_orders;
    QHash<const MyWrite *, int> m_runs;
    ModalDialogDriver m_driver{[this](ModalDialog &dialog) { return play(dialog); }};
};
