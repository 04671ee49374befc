// The device list editor end to end: the main window's button, the editor
// and its entry dialog driven as the operator would, the address written
// into a simulated inverter over a pseudo-terminal.

#include "edite.h"
#include "edite_dlg.h"
#include "sim_bench.h"
#include "texts.h"

#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {

QByteArray fileBytes()
{
    QFile file(ConfigFile::pathInWorkingDirectory());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void click(ModalDialog &dialog, int controlId)
{
    qobject_cast<QAbstractButton *>(dialog.control(controlId))->click();
}

} // namespace

class TestDeviceEditorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // A device added above the first at address 7, with OK to the question:
    // the inverter on the bus takes address 7, the main window polls it
    // there, and QMV_USE.INI lists it. When the inverter does not answer,
    // the transfer fails and nothing changes.
    void addDeviceAtAddressSeven_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("device answers") << false;
        QTest::newRow("device silent") << true;
    }

    void addDeviceAtAddressSeven()
    {
        QFETCH(bool, silent);
        SimBench bench(silent ? QStringList{QStringLiteral("--silent"), QStringLiteral("1")} : QStringList{});
        QVERIFY(bench.start());
        const QByteArray fileBefore = fileBytes();
        QVERIFY(!fileBefore.isEmpty());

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
        bench.messages.answerNext(MessageAnswer::Ok); // the question before the write
        click(*bench.window, 1000);

        QCOMPARE(bench.messages.texts().value(0), AddressChangeQuestion(7));
        const auto polls = [&](int station) {
            return bench.requests([station](const SimRequest &r) { return r.station == station && r.liveBlockRead(); });
        };
        if (silent) {
            QCOMPARE(bench.messages.texts().mid(1), QStringList{Texts().communicationFailure});
            QCOMPARE(bench.window->settings().deviceCount, qint16(1));
            QCOMPARE(bench.window->settings().devices[0].name, QStringLiteral("Lumora1"));
            QCOMPARE(fileBytes(), fileBefore);
            return;
        }
        QCOMPARE(bench.messages.texts().mid(1), QStringList{QStringLiteral("Writing DataFinished！")});
        QVERIFY(bench.requests([](const SimRequest &r) {
                         return r.station == 255 && r.function == 6 && r.start == 10033 && r.answered == "yes";
                     }).size() >= 1);
        QCOMPARE(bench.window->settings().deviceCount, qint16(2));
        QCOMPARE(bench.window->settings().devices[0].name, QStringLiteral("Shed"));
        QCOMPARE(bench.window->settings().devices[0].stationAddress, qint16(7));
        QCOMPARE(bench.window->settings().selectedDevice, 0);

        const qsizetype before = polls(7).size();
        QTRY_VERIFY_WITH_TIMEOUT(polls(7).size() >= before + 3, 5000);
        const QList<SimRequest> atSeven = polls(7);
        QVERIFY(std::all_of(atSeven.begin(), atSeven.end(), [](const SimRequest &r) { return r.answered == "yes"; }));

        StoredSettings saved;
        QVERIFY(ConfigFile(ConfigFile::pathInWorkingDirectory()).LoadConfig(saved));
        QCOMPARE(saved.deviceCount, qint16(2));
        QCOMPARE(saved.devices[0].name, QStringLiteral("Shed"));
        QCOMPARE(saved.devices[0].stationAddress, qint16(7));
        QCOMPARE(saved.devices[1].name, QStringLiteral("Lumora1"));
    }

    // Cancel in the editor: nothing changes, nothing is saved.
    void cancelLeavesEverything()
    {
        SimBench bench;
        QVERIFY(bench.start());
        const QByteArray fileBefore = fileBytes();
        bench.onDialog = [](ModalDialog &dialog) {
            if (qobject_cast<EditE *>(&dialog)) {
                auto *list = qobject_cast<QTableWidget *>(dialog.control(1070));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 2)).center());
                click(dialog, 1003); // Delete
                click(dialog, 2);    // Cancel
            }
            return dialog.result();
        };
        click(*bench.window, 1000);
        QCOMPARE(bench.window->settings().deviceCount, qint16(1));
        QCOMPARE(fileBytes(), fileBefore);
        QVERIFY(bench.window->bus().isOpen());
    }
};

QTEST_MAIN(TestDeviceEditorEndToEnd)
#include "tst_device_editor_end_to_end.moc"
