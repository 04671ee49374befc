// The port dialog as the operator uses it: a COM number may stand for an RS485
// gateway, typed as tcp://HOST:PORT; a USB adapter shows its stable name.

#include "about_dlg.h"
#include "display_language.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "port_combo_box.h"
#include "serial_port_resolver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

using GatewayMap = QMap<int, QString>;

// Runs the dialog through RunModal with `play` as the operator.
int runDialog(CAboutDlg &dialog, const std::function<void(CAboutDlg &)> &play)
{
    // The lambda holds play by reference, which works because driver and RunModal both finish
    // before runDialog returns. The cast is unchecked and relies on the driver being handed the
    // same CAboutDlg that went to RunModal.
    ModalDialogDriver driver([&play](ModalDialog &shown) {
        play(static_cast<CAboutDlg &>(shown));
        // Hands on whatever result the button presses in play left behind, so a test decides
        // between OK and CANCEL only by what it presses.
        return shown.result();
    });
    return RunModal(dialog);
}

// Finds the list by object name at any depth. findChild gives null when no child has this type and
// name, and callers use the result at once, so the name here and in the dialog must change
// together.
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
    // click() acts like the mouse: it does nothing on a disabled button, and slots connected
    // directly have run by the time it returns. Tests can therefore read the dialog's state on the
    // next line.
    dialog.findChild<QPushButton *>(QLatin1String(button))->click();
}

// Replaces the field's text with key events instead of setText, so the dialog sees the same edit
// signals as from an operator.
void typeGateway(QWidget &dialog, const QString &text)
{
    QLineEdit *edit = gatewayEdit(dialog);
    edit->selectAll();
    // keyClicks with an empty string sends no key at all and would leave the old address standing,
    // so clearing takes a Delete on the selection.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

} // namespace

class TestPortDialog : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this after every test function and every data row, also after a failed one.
    // Overrides and gateways are static state of SerialPortResolver, so the forty overrides of one
    // test would otherwise show up in the next one's list.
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
    void entryShortened_data();
    void entryShortened();
    void chosenPortFitsTheField_data();
    void chosenPortFitsTheField();
    void listAtMostFifteenEntriesHigh();
};

void TestPortDialog::entryText_data()
{
    // QFETCH finds a column by its name and type, so both must match the variables fetched in
    // entryText.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("stableName");
    QTest::addColumn<QString>("text");

    // The stable name loses its leading /dev/serial/ and stands between path and description, with
    // two spaces before it.
    QTest::newRow("usb adapter") << "/dev/ttyUSB1" << "FT232R USB UART"
                                 << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
                                 << "COM2  /dev/ttyUSB1  by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (FT232R USB UART)";
    // Empty parts leave no trace: no brackets for the missing description and no gap for the
    // missing stable name.
    QTest::newRow("built-in port") << "/dev/ttyS1" << "" << "" << "COM2  /dev/ttyS1";
    // When the path already is the stable name it appears once, in full, and not a second time as
    // by-id/usb-x-if00.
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
    // The maps are keyed by COM number counted from 1, while the list and portIndex() count from
    // 0.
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
    // The blanks around the typed address are dropped before it is kept.
    QTest::newRow("typed and confirmed") << none << 3 << " tcp://192.168.1.50:8899 " << true << com3 << listed3;
    QTest::newRow("spelled loosely, kept in its usual form")
        << none << 3 << "TCP://192.168.1.50:8899/" << true << com3 << listed3;
    // The list already shows the gateway while typing, yet CANCEL leaves the kept map empty.
    QTest::newRow("cancelled") << none << 3 << "tcp://192.168.1.50:8899" << false << none << listed3;
    // Without a port number the address is not whole, so the list goes on showing the serial port.
    QTest::newRow("half typed") << none << 3 << "tcp://192.168" << false << none << "";
    QTest::newRow("cleared: back to the serial port") << com3 << 3 << "" << true << none << "";
    QTest::newRow("another port's gateway stays")
        << com3 << 4 << "tcp://gw:502" << true << GatewayMap{{3, "tcp://192.168.1.50:8899"}, {4, "tcp://gw:502"}}
        << "COM4  tcp://gw:502 (gateway)";
}

void TestPortDialog::gatewayEntered()
{
    QFETCH(GatewayMap, kept);
    QFETCH(int, port);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(GatewayMap, after);
    QFETCH(QString, listed);

    CAboutDlg dialog;
    // Starts on index 0, which no row chooses, so a cancelled choice can be told from a confirmed
    // one.
    dialog.setPortIndex(0);
    dialog.setGateways(kept);
    QString shownEntry;
    const int result = runDialog(dialog, [&](CAboutDlg &shown) {
        // COM n stands at index n - 1: port 3 selects index 2.
        portList(shown)->setCurrentIndex(port - 1);
        // Choosing a port loads its own gateway into the field; value() gives an empty string for
        // a port without one. A failed QCOMPARE leaves only this lambda, not the test function.
        QCOMPARE(gatewayEdit(shown)->text(), kept.value(port));
        typeGateway(shown, typed);
        // Read before the button is pressed, as the entry has to change during typing and not on
        // OK.
        shownEntry = portList(shown)->currentText();
        press(shown, ok ? "okButton" : "cancelButton");
    });

    QCOMPARE(result, ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.gateways(), after);
    // QCOMPARE wants the same type on both sides, hence the qint16. For port 3 the index is 2
    // after OK and still 0 after CANCEL.
    QCOMPARE(dialog.portIndex(), qint16(ok ? port - 1 : 0));
    // The list shows the gateway as soon as it is a whole address.
    if (listed.isEmpty())
        QVERIFY2(!shownEntry.contains(QLatin1String("gateway")), qPrintable(shownEntry));
    else
        QCOMPARE(shownEntry, listed);
}

void TestPortDialog::notAGatewayKeepsTheDialogOpen()
{
    // Stands ahead of runDialog so that it is in place when OK puts up its message; texts() is
    // read afterwards.
    MessageRecorder messages;
    CAboutDlg dialog;
    dialog.setPortIndex(0);
    const GatewayMap kept{{2, QStringLiteral("tcp://10.0.0.2:502")}};
    dialog.setGateways(kept);
    // No list index is -1, so the check below cannot pass unless the lambda got as far as setting
    // it.
    int indexAfterOk = -1;
    bool editHasFocus = false;
    runDialog(dialog, [&](CAboutDlg &shown) {
        portList(shown)->setCurrentIndex(6);
        typeGateway(shown, QStringLiteral("192.168.1.50:8899")); // the scheme forgotten
        // Leaving COM7 for COM1 shows that the faulty text is remembered for its port and still
        // checked on OK when another port is selected.
        portList(shown)->setCurrentIndex(0);                   // then another port chosen
        press(shown, "okButton");
        indexAfterOk = portList(shown)->currentIndex();
        // True when the field holds the faulty text again, after COM1 had taken its place.
        editHasFocus = gatewayEdit(shown)->text() == QLatin1String("192.168.1.50:8899");
        // Rejected is 0, which is also the result of a dialog not yet accepted, so this proves
        // that OK did not accept.
        QCOMPARE(shown.result(), int(QDialog::Rejected)); // still open
        // Corrected, it is taken.
        typeGateway(shown, QStringLiteral("tcp://192.168.1.50:8899"));
        press(shown, "okButton");
    });

    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith(QLatin1String("\"192.168.1.50:8899\" is not a gateway address.")));
    // The faulty entry is shown for correcting.
    QCOMPARE(indexAfterOk, 6);
    QVERIFY(editHasFocus);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The key is 7 for list index 6, and COM2's gateway comes through untouched. The extra
    // brackets keep the macro from splitting the braces at their commas.
    QCOMPARE(dialog.gateways(), (GatewayMap{{2, "tcp://10.0.0.2:502"}, {7, "tcp://192.168.1.50:8899"}}));
    QCOMPARE(dialog.portIndex(), qint16(6));
}

void TestPortDialog::commandLinePortIsNotEditable()
{
    // The override takes a COM number, so 1 is the entry at index 0. It wins over the gateway kept
    // for the same port below.
    SerialPortResolver::setOverride(1, QStringLiteral("/tmp/qmv-sim"));
    CAboutDlg dialog;
    dialog.setPortIndex(0);
    dialog.setGateways({{1, QStringLiteral("tcp://10.0.0.1:502")}});
    runDialog(dialog, [&](CAboutDlg &shown) {
        QVERIFY(!gatewayEdit(shown)->isEnabled());
        QCOMPARE(portList(shown)->currentText(), QStringLiteral("COM1  /tmp/qmv-sim (command line)"));
        // The lock belongs to the port and not to the dialog: COM2 has no override, so its gateway
        // can be edited.
        portList(shown)->setCurrentIndex(1);
        QVERIFY(gatewayEdit(shown)->isEnabled());
        press(shown, "okButton");
    });
    // What was kept for COM1 is kept, for runs without --com.
    QCOMPARE(dialog.gateways(), (GatewayMap{{1, "tcp://10.0.0.1:502"}}));
}

// An entry too long for a field keeps its port's number and what it is, and
// gives up its stable name first, then the middle of its path.
void TestPortDialog::entryShortened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("stableName");
    QTest::addColumn<int>("widthInChars"); // in widths of "x"
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<bool>("whole");

    const QString usb = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QTest::newRow("fits whole") << "/dev/ttyS1" << "" << "" << 40 << "COM2  /dev/ttyS1" << "/dev/ttyS1" << true;
    // The full text has 88 characters; without the stable name 36 remain, which fit into 40. The
    // expected start runs up to the bracket, so the path must be whole and nothing may stand
    // before the description.
    QTest::newRow("stable name given up") << "/dev/ttyUSB1" << "FT232R USB UART" << usb << 40
                                          << "COM2  /dev/ttyUSB1 (" << "(FT232R USB UART)" << false;
    // Number and description take 21 of the 34 widths, leaving about 13 for a path of 33
    // characters, so its middle goes and both ends stay.
    QTest::newRow("path shortened") << "/tmp/qmv/a-rather-long-folder/bus" << "command line" << "" << 34
                                    << "COM2  /tmp" << "bus (command line)" << false;
    // Number and description alone need 21 characters and only 12 fit, so here the description is
    // lost too and the text ends in an ellipsis.
    QTest::newRow("cut at the end") << "/tmp/qmv/a-rather-long-folder/bus" << "command line" << "" << 12
                                    << "COM2" << QString(QChar(0x2026)) << false;
}

void TestPortDialog::entryShortened()
{
    QFETCH(QString, path);
    QFETCH(QString, description);
    QFETCH(QString, stableName);
    QFETCH(int, widthInChars);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    QFETCH(bool, whole);
    const QFontMetrics metrics(QApplication::font());
    // Measuring in the current font's own "x" keeps the rows independent of which font the machine
    // has.
    const int width = widthInChars * metrics.horizontalAdvance(QLatin1Char('x'));
    const PortEntry entry{2, path, description, stableName};
    const QString shown = entry.shortened(metrics, width);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    QVERIFY2(shown.startsWith(starts), qPrintable(shown));
    QVERIFY2(shown.endsWith(ends), qPrintable(shown));
    QCOMPARE(shown == entry.text(), whole);
}

// Forty ports given on the command line at long paths, as a test rig or a
// gateway farm has them: the field shows the chosen one within its width,
// with its number and what it is, in both languages.
void TestPortDialog::chosenPortFitsTheField_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<int>("port");
    // COM1 and COM40 are the two ends of the overridden ports, with one digit and with two.
    for (const auto &[language, name] : {std::pair{UiLanguage::English, "en"}, std::pair{UiLanguage::Chinese, "zh_CN"}})
        for (int port : {1, 40})
            QTest::addRow("%s COM%d", name, port) << language << port;
}

void TestPortDialog::chosenPortFitsTheField()
{
    QFETCH(UiLanguage, language);
    QFETCH(int, port);
    UiTranslation translation;
    QVERIFY(translation.install(language));
    // The program's font: the dialog's 8 points.
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(8);
    QApplication::setFont(font);
    // The application font is shared by all tests, and entryShortened measures with it. The guard
    // puts it back even when a failed check returns early.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    for (int n = 1; n <= 40; ++n)
        SerialPortResolver::setOverride(n, QStringLiteral("/tmp/qmv-rig/bench-with-a-long-name/bus-%1").arg(n));
    CAboutDlg dialog;
    dialog.setPortIndex(qint16(port - 1));
    // The dialog is shown directly here and not through runDialog, so it is initialised by hand,
    // after the overrides and the port index are set.
    dialog.OnInitDialog();
    dialog.show();
    // Sizes are final only once the window is laid out and shown, so textRoom() is read after
    // this.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *list = qobject_cast<PortComboBox *>(portList(dialog));
    QVERIFY(list);
    const QFontMetrics metrics = list->fontMetrics();
    // Whole, the entry would be cut: the case to show.
    QVERIFY(metrics.horizontalAdvance(list->currentText()) > list->textRoom());
    const QString shown = list->shownText();
    QVERIFY2(metrics.horizontalAdvance(shown) <= list->textRoom(),
             qPrintable(QStringLiteral("\"%1\" is %2 px, the field has %3 px")
                            .arg(shown).arg(metrics.horizontalAdvance(shown)).arg(list->textRoom())));
    QVERIFY2(shown.startsWith(QStringLiteral("COM%1  /").arg(port)), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Looked up at run time, so the expected ending follows the language installed for this row.
    const QString commandLine = QCoreApplication::translate("SerialPortResolver", "command line");
    QVERIFY2(shown.endsWith(QStringLiteral("(%1)").arg(commandLine)), qPrintable(shown));
    // The whole entry stays at hand: in the list and as the field's tip.
    QCOMPARE(list->toolTip(), list->currentText());
}

void TestPortDialog::listAtMostFifteenEntriesHigh()
{
    for (int n = 1; n <= 40; ++n)
        SerialPortResolver::setOverride(n, QStringLiteral("/tmp/qmv-rig/bus-%1").arg(n));
    CAboutDlg dialog;
    dialog.setPortIndex(0);
    dialog.OnInitDialog();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QComboBox *list = portList(dialog);
    list->showPopup();
    // The view sits inside a top-level popup of its own; window() gives that one, so its height
    // includes the frame.
    QWidget *popup = list->view()->window();
    // The popup may appear only after events are handled, so this retries instead of checking
    // once.
    QTRY_VERIFY(popup->isVisible());
    const int row = list->view()->visualRect(list->model()->index(0, 0)).height();
    // A height of 0 would make the two limits below meaningless. With rows of 16 px they are 252
    // px at most and 160 px at least.
    QVERIFY(row > 0);
    // Fifteen rows and the popup's frame; not the fifty entries.
    QVERIFY2(popup->height() <= 15 * row + 12, qPrintable(QStringLiteral("%1 px for rows of %2 px").arg(popup->height()).arg(row)));
    QVERIFY2(popup->height() >= 10 * row, qPrintable(QStringLiteral("%1 px for rows of %2 px").arg(popup->height()).arg(row)));
    // Each entry whole in the list.
    QVERIFY(popup->width() >= list->view()->sizeHintForColumn(0));
    list->hidePopup();
}

// QTEST_MAIN creates a QApplication, which widgets need. The moc file has to be included because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPortDialog)
#include "tst_port_dialog.moc"
