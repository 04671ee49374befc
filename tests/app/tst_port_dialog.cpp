// The port dialog as the operator uses it: a COM number may stand for an RS485
// gateway, typed as tcp://HOST:PORT; a USB adapter shows its stable name.

#include "about_dlg.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "port_combo_box.h"
#include "serial_port_resolver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using GatewayMap = QMap<int, QString>;

// Runs the dialog through RunModal with `play` as the operator.
int runDialog(CAboutDlg &dialog, const std::function<void(CAboutDlg &)> &play)
{
    // The callback returns the result the dialog holds once `play` is done, so the outcome comes
    // from the buttons pressed. The driver has to exist before RunModal starts. The cast holds
    // because runDialog accepts only a CAboutDlg.
    ModalDialogDriver driver([&play](ModalDialog &shown) {
        play(static_cast<CAboutDlg &>(shown));
        return shown.result();
    });
    return RunModal(dialog);
}

// Looked up by object name, so renaming the widget in the dialog still compiles and shows up only
// when the tests run.
QComboBox *portList(QWidget &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("portList"));
}

QLineEdit *gatewayEdit(QWidget &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("gatewayEdit"));
}

void press(QWidget &dialog, const char *button)
{
    dialog.findChild<QPushButton *>(QLatin1String(button))->click();
}

// Sends real key events, as setText would not emit textEdited. The old text is selected first so
// that typing replaces it. An empty text has no keys to send, hence the Delete key.
void typeGateway(QWidget &dialog, const QString &text)
{
    QLineEdit *edit = gatewayEdit(dialog);
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

} // namespace

// Each test but the entryText one sets up a dialog, plays the operator in a lambda while the
// dialog runs, and checks what it hands back. List indexes count from 0 and gateway maps are keyed
// by COM number, so index 6 goes with key 7.
class TestPortDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row, also after a failed one.
    // Overrides and gateways are static state of the resolver and would otherwise leak into the
    // next row.
    void cleanup()
    {
        SerialPortResolver::clearOverrides();
        SerialPortResolver::clearGateways();
    }

    void entryText_data();
    void entryText();
    void gatewayEntered_data();
    void gatewayEntered();
    void notAGatewayKeepsTheDialogOpen();
    void commandLinePortIsNotEditable();
};

void TestPortDialog::entryText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("stableName");
    QTest::addColumn<QString>("text");

    // The stable name loses its /dev/serial/ prefix in the list, while the path is shown in full.
    QTest::newRow("usb adapter") << "/dev/ttyUSB1" << "FT232R USB UART"
                                 << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
                                 << "COM2  /dev/ttyUSB1  by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (FT232R USB UART)";
    // An empty description leaves out the brackets, and an empty stable name leaves no gap behind.
    QTest::newRow("built-in port") << "/dev/ttyS1" << "" << "" << "COM2  /dev/ttyS1";
    // Path and stable name are equal here, so the name is shown once and keeps its full form.
    QTest::newRow("given as its stable name")
        << "/dev/serial/by-id/usb-x-if00" << "command line" << "/dev/serial/by-id/usb-x-if00"
        << "COM2  /dev/serial/by-id/usb-x-if00 (command line)";
    QTest::newRow("gateway") << "tcp://10.0.0.9:4196" << "gateway" << "" << "COM2  tcp://10.0.0.9:4196 (gateway)";
}

void TestPortDialog::entryText()
{
    QFETCH(QString, path);
    QFETCH(QString, description);
    QFETCH(QString, stableName);
    QFETCH(QString, text);
    QCOMPARE(PortComboBox::entryText(2, path, description, stableName), text);
}

void TestPortDialog::gatewayEntered_data()
{
    QTest::addColumn<GatewayMap>("kept");
    QTest::addColumn<int>("port");       // COM number chosen
    QTest::addColumn<QString>("typed");  // into the gateway field
    QTest::addColumn<bool>("ok");        // OK, else CANCEL
    QTest::addColumn<GatewayMap>("after");
    // What the list shows for the port while typed; empty: its serial port.
    QTest::addColumn<QString>("listed");

    const GatewayMap none;
    const GatewayMap com3{{3, QStringLiteral("tcp://192.168.1.50:8899")}};
    const QString listed3 = QStringLiteral("COM3  tcp://192.168.1.50:8899 (gateway)");
    QTest::newRow("typed and confirmed") << none << 3 << " tcp://192.168.1.50:8899 " << true << com3 << listed3;
    // The scheme is put in lower case and the closing slash dropped, so the map holds the same
    // text as in the row before.
    QTest::newRow("spelled loosely, kept in its usual form")
        << none << 3 << "TCP://192.168.1.50:8899/" << true << com3 << listed3;
    QTest::newRow("cancelled") << none << 3 << "tcp://192.168.1.50:8899" << false << none << listed3;
    // Without a port number the address is not whole, so the list must not show it as a gateway
    // yet.
    QTest::newRow("half typed") << none << 3 << "tcp://192.168" << false << none << "";
    // Confirming an empty field removes the key itself; the map becomes empty and does not keep
    // COM3 with an empty text.
    QTest::newRow("cleared: back to the serial port") << com3 << 3 << "" << true << none << "";
    QTest::newRow("another port's gateway stays")
        << com3 << 4 << "tcp://gw:502" << true << GatewayMap{{3, "tcp://192.168.1.50:8899"}, {4, "tcp://gw:502"}}
        << "COM4  tcp://gw:502 (gateway)";
}

void TestPortDialog::gatewayEntered()
{
    // The alias is needed because the comma in QMap<int, QString> would split the macro's
    // arguments.
    QFETCH(GatewayMap, kept);
    QFETCH(int, port);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(GatewayMap, after);
    QFETCH(QString, listed);

    CAboutDlg dialog;
    dialog.setPortIndex(0);
    dialog.setGateways(kept);
    QString shownEntry;
    const int result = runDialog(dialog, [&](CAboutDlg &shown) {
        // COM3 sits at index 2. Choosing it must load its kept gateway into the field, or an empty
        // text if it has none.
        portList(shown)->setCurrentIndex(port - 1);
        QCOMPARE(gatewayEdit(shown)->text(), kept.value(port));
        typeGateway(shown, typed);
        // Read before any button is pressed, so it proves that the keystrokes alone update the
        // list.
        shownEntry = portList(shown)->currentText();
        press(shown, ok ? "okButton" : "cancelButton");
    });

    QCOMPARE(result, ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.gateways(), after);
    // After CANCEL the index must be the 0 set before the dialog ran, although another port was
    // selected meanwhile.
    QCOMPARE(dialog.portIndex(), qint16(ok ? port - 1 : 0));
    // The list shows the gateway as soon as it is a whole address.
    if (listed.isEmpty())
        QVERIFY2(!shownEntry.contains(QLatin1String("gateway")), qPrintable(shownEntry));
    else
        QCOMPARE(shownEntry, listed);
}

void TestPortDialog::notAGatewayKeepsTheDialogOpen()
{
    MessageRecorder messages;
    CAboutDlg dialog;
    dialog.setPortIndex(0);
    const GatewayMap kept{{2, QStringLiteral("tcp://10.0.0.2:502")}};
    dialog.setGateways(kept);
    int indexAfterOk = -1;
    bool editHasFocus = false;
    runDialog(dialog, [&](CAboutDlg &shown) {
        portList(shown)->setCurrentIndex(6);
        typeGateway(shown, QStringLiteral("192.168.1.50:8899")); // the scheme forgotten
        // COM7's faulty text is no longer on display when OK is pressed, so OK has to check more
        // than the selected port.
        portList(shown)->setCurrentIndex(0);                   // then another port chosen
        press(shown, "okButton");
        indexAfterOk = portList(shown)->currentIndex();
        // True when the field shows the refused text again, which requires the dialog to have gone
        // back to COM7.
        editHasFocus = gatewayEdit(shown)->text() == QLatin1String("192.168.1.50:8899");
        QCOMPARE(shown.result(), int(QDialog::Rejected)); // still open
        // Corrected, it is taken.
        typeGateway(shown, QStringLiteral("tcp://192.168.1.50:8899"));
        press(shown, "okButton");
    });

    // One message in all: the second OK, with the corrected address, must not add another.
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith(QLatin1String("\"192.168.1.50:8899\" is not a gateway address.")));
    // The faulty entry is shown for correcting.
    QCOMPARE(indexAfterOk, 6);
    QVERIFY(editHasFocus);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.gateways(), (GatewayMap{{2, "tcp://10.0.0.2:502"}, {7, "tcp://192.168.1.50:8899"}}));
    // The refused OK moved the selection from index 0 back to 6, and the second OK confirms it
    // there.
    QCOMPARE(dialog.portIndex(), qint16(6));
}

void TestPortDialog::commandLinePortIsNotEditable()
{
    // The override is for COM1. It wins over the gateway kept for that port, both in the list text
    // and by disabling the field.
    SerialPortResolver::setOverride(1, QStringLiteral("/tmp/qmv-sim"));
    CAboutDlg dialog;
    dialog.setPortIndex(0);
    dialog.setGateways({{1, QStringLiteral("tcp://10.0.0.1:502")}});
    runDialog(dialog, [&](CAboutDlg &shown) {
        QVERIFY(!gatewayEdit(shown)->isEnabled());
        QCOMPARE(portList(shown)->currentText(), QStringLiteral("COM1  /tmp/qmv-sim (command line)"));
        // COM2 has no override, so its field is enabled: the lock follows the selected port and
        // not the whole dialog.
        portList(shown)->setCurrentIndex(1);
        QVERIFY(gatewayEdit(shown)->isEnabled());
        press(shown, "okButton");
    });
    // What was kept for COM1 is kept, for runs without --com.
    QCOMPARE(dialog.gateways(), (GatewayMap{{1, "tcp://10.0.0.1:502"}}));
}

// Widgets need a QApplication, which this macro creates. The moc include below it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPortDialog)
#include "tst_port_dialog.moc"
