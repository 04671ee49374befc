// Through an RS485 gateway, one run of the program keeps one TCP
// connection: the main window opens the port once, and the parameter
// dialog, the diagnostic page, the multi-site overview and the device
// list editor each ask the devices through the same bus, on the same
// connection. A gateway that serves one client at a time would refuse a
// second.

#include "diagnostic.h"
#include "edite.h"
#include "edite_dlg.h"
#include "muls.h"
#include "sim_bench.h"
#include "texts.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {

void click(ModalDialog &window, int controlId)
{
    auto *button = qobject_cast<QAbstractButton *>(window.control(controlId));
    QVERIFY(button);
    button->click();
}

} // namespace

class TestOneConnectionEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowOnTheOneConnection()
    {
        if (!TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        SimBench bench({}, SimBench::Route::Gateway);
        QVERIFY(bench.start());
        const auto polls = [&](int station) {
            return bench.requests([station](const SimRequest &r) { return r.station == station && r.liveBlockRead(); })
                .size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(polls(1) >= 3, 5000);

        // The parameter dialog: the settings read, then closed.
        bench.operate<PramDlg>([](PramDlg &) {});
        bench.openParameters();
        QVERIFY(bench.requests([](const SimRequest &r) { return r.start == 10005 && r.answered == "yes"; }).size() >= 1);

        // The diagnostic page: values shown, then closed.
        bench.window->SuspendPolling();
        {
            DeviceDialogInputs inputs;
            inputs.portNumber = bench.window->portNumber();
            inputs.deviceCount = 1;
            Diagnostic page(bench.window->settings().devices, inputs);
            page.OnInitDialog();
            QTRY_VERIFY_WITH_TIMEOUT(page.poll().fields().outputVoltage != 0, 5000);
            page.reject();
        }
        bench.window->ResumePolling();

        // The overview: the device swept a few times, then closed.
        bool swept = false;
        bench.onDialog = [&](ModalDialog &dialog) {
            if (qobject_cast<MulS *>(&dialog)) {
                const qsizetype before = polls(1);
                swept = QTest::qWaitFor([&] { return polls(1) >= before + 3; }, 5000);
                click(dialog, 2);
            }
            return dialog.result();
        };
        click(*bench.window, 1063);
        QVERIFY(swept);

        // The editor: a device added at address 7, given it by a write at
        // station 255.
        bench.onDialog = [](ModalDialog &dialog) {
            if (qobject_cast<EditE *>(&dialog)) {
                auto *list = qobject_cast<QTableWidget *>(dialog.control(1070));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 2)).center());
                click(dialog, 1000); // Add
                click(dialog, 1);    // OK
            } else if (qobject_cast<EditE_Dlg *>(&dialog)) {
                qobject_cast<QLineEdit *>(dialog.control(1008))->setText(QStringLiteral("Shed"));
                qobject_cast<QLineEdit *>(dialog.control(1009))->setText(QStringLiteral("7"));
                click(dialog, 1);
            }
            return dialog.result();
        };
        bench.messages.answerNext(MessageAnswer::Ok);
        click(*bench.window, 1000);
        QCOMPARE(bench.window->settings().devices[0].stationAddress, qint16(7));

        // The main window polls on, at the new address, on the same
        // connection it opened at start-up.
        QTRY_VERIFY_WITH_TIMEOUT(polls(7) >= 3, 5000);
        QCOMPARE(bench.gateway.connectionsAccepted(), 1);
        QVERIFY(!bench.messages.texts().contains(Texts().communicationFailure));
    }
};

QTEST_MAIN(TestOneConnectionEndToEnd)
#include "tst_one_connection_end_to_end.moc"
