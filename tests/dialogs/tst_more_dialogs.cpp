// The "More" menu and the four dialogs it opens, as the operator meets them,
// on the offscreen platform. The transfer dialog is played by the test (it
// hands back register values or fails, per station); the diagnostic page
// polls a device the test plays on the in-process wire.

#include "device_table.h"
#include "diagnostic.h"
#include "flt_dlg.h"
#include "gc_dlg.h"
#include "in_process_wire.h"
#include "inf_dlg.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "more_more.h"
#include "mywrite.h"
#include "rtu_frames.h"
#include "wire_register_devices.h"
#include "texts.h"
#include "transfer_player.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

constexpr quint16 kPort = 7;

DeviceTable threeDevices()
{
    DeviceTable devices;
    devices[0] = {QStringLiteral("East"), 11};
    devices[1] = {QStringLiteral("West"), 12};
    devices[2] = {QStringLiteral("Shed"), 13};
    return devices;
}

DeviceDialogInputs inputs(qint16 selected = 1, qint16 count = 3)
{
    DeviceDialogInputs in;
    in.portNumber = kPort;
    in.selectedIndex = selected;
    in.deviceCount = count;
    return in;
}

// The devices behind every transfer dialog (see transfer_player.h); the
// port is a wire nobody answers on, for the diagnostic page, and messages
// are answered and kept.
class DevicePlayer : public TransferPlayer
{
public:
    DevicePlayer()
        : TransferPlayer(kPort)
    {
        wire.install(kPort);
    }
    ~DevicePlayer() { InProcessWire::uninstallAll(); }

    InProcessWire wire;
    MessageRecorder messages;
};

QStringList column(QTableWidget *list, int col)
{
    QStringList out;
    for (int row = 0; row < list->rowCount(); ++row)
        out << (list->item(row, col) ? list->item(row, col)->text() : QStringLiteral("<none>"));
    return out;
}

QString editText(const DeviceDialog &dialog, int controlId)
{
    auto *edit = qobject_cast<QLineEdit *>(dialog.control(controlId));
    return edit ? edit->text() : QStringLiteral("<no edit %1>").arg(controlId);
}


} // namespace

class TestMoreDialogs : public QObject
{
    Q_OBJECT

private:
    const DeviceTable m_devices = threeDevices();

private slots:
    void cleanup() { InProcessWire::uninstallAll(); }

    // --- Fault record ------------------------------------------------------

    void faultRecordShowsTheChosenDevice()
    {
        DevicePlayer player;
        player.registers[12] = {{400, 9}, {401, 5}, {403, 123}, {406, -5}, {410, 45}, {411, 4}, {418, 10},
                                {419, 3}, {420, 33}, {422, 3805}, {430, 31}, {438, 35}};
        FltDLG dialog(m_devices, inputs(1));
        dialog.OnInitDialog();

        QCOMPARE(player.transfers(), QStringList{"read s12 o0 400+40"});
        auto *selector = qobject_cast<QComboBox *>(dialog.control(1001));
        QCOMPARE(selector->count(), 3);
        QCOMPARE(selector->currentText(), QStringLiteral("West"));

        auto *inverterFaults = qobject_cast<QTableWidget *>(dialog.control(1118));
        auto *mpptFaults = qobject_cast<QTableWidget *>(dialog.control(1119));
        auto *inverterValues = qobject_cast<QTableWidget *>(dialog.control(1117));
        auto *mpptValues = qobject_cast<QTableWidget *>(dialog.control(1120));
        QVERIFY(inverterFaults && mpptFaults && inverterValues && mpptValues);

        const TextSet &t = Texts();
        QCOMPARE(inverterFaults->horizontalHeaderItem(0)->text(), QStringLiteral("Older"));
        QCOMPARE(inverterFaults->horizontalHeaderItem(1)->text(), QStringLiteral("INV Fault"));
        QCOMPARE(mpptFaults->horizontalHeaderItem(1)->text(), QStringLiteral("MPPT Fault"));
        QCOMPARE(inverterValues->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QCOMPARE(inverterValues->horizontalHeaderItem(1)->text(), QStringLiteral("INV Value"));
        QCOMPARE(mpptValues->horizontalHeaderItem(1)->text(), QStringLiteral("MPPT Value"));
        QCOMPARE(column(inverterFaults, 0), QStringList(t.recordNames.begin(), t.recordNames.end()));
        QCOMPARE(column(mpptValues, 0), QStringList(t.mpptRecordValueNames.begin(), t.mpptRecordValueNames.end()));
        QCOMPARE(inverterFaults->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(inverterFaults->showGrid());
        // The name column is at least 60 pixels, the same in every list, and
        // the lists are equally wide.
        QVERIFY(inverterFaults->columnWidth(0) >= 60);
        for (QTableWidget *list : {mpptFaults, inverterValues, mpptValues}) {
            QCOMPARE(list->width(), inverterFaults->width());
            QCOMPARE(list->columnWidth(0), inverterFaults->columnWidth(0));
        }

        QCOMPARE(column(inverterFaults, 1),
                 (QStringList{"Over Temperature", "NONE", "Output Over Load", "NONE", "NONE", "NONE", "NONE", "NONE",
                              "NONE", "Battery Low Voltage"}));
        QCOMPARE(column(mpptFaults, 1),
                 (QStringList{"PV Panel Over Voltage", "Charging Over Current", "NONE", "NONE", "NONE", "NONE",
                              "NONE", "NONE", "NONE", "MPPT Over Temperature"}));
        QCOMPARE(column(inverterValues, 1),
                 (QStringList{"5D", "0V", "12.3A", "0V", "0V", "-0.5V", "0", "0", "0C"}));
        QCOMPARE(column(mpptValues, 1).mid(0, 3), (QStringList{"0D", "380.5V", "0.0V"}));
    }

    // A device that does not answer after one that did: every value empty,
    // none of the previous device left.
    void faultRecordFailedReadBlanksEverything()
    {
        DevicePlayer player;
        player.registers[12] = {{400, 4}, {401, 7}, {420, 33}, {421, 1}};
        player.failingStations = {13};
        FltDLG dialog(m_devices, inputs(1));
        dialog.OnInitDialog();
        QCOMPARE(dialog.shownTexts().inverterFaults[0], QStringLiteral("Output Over Load"));

        qobject_cast<QComboBox *>(dialog.control(1001))->setCurrentIndex(2);
        QCOMPARE(player.transfers(), (QStringList{"read s12 o0 400+40", "read s13 o0 400+40"}));
        for (int id : {1117, 1118, 1119, 1120}) {
            auto *list = qobject_cast<QTableWidget *>(dialog.control(id));
            for (const QString &text : column(list, 1))
                QCOMPARE(text, QString());
            QVERIFY(!column(list, 0).first().isEmpty());
        }
    }

    // The clear command goes to register 0 of the chosen device and the
    // lists stay as they were; the next read shows the cleared record.
    void clearFaultRecord()
    {
        DevicePlayer player;
        player.registers[11] = {{400, 4}, {410, 10}, {420, 33}};
        FltDLG dialog(m_devices, inputs(0));
        dialog.OnInitDialog();
        const FaultRecordTexts before = dialog.shownTexts();

        qobject_cast<QPushButton *>(dialog.control(1000))->click();
        QCOMPARE(player.transfers(), (QStringList{"read s11 o0 400+40", "write s11 o0 0+1 0=7"}));
        QCOMPARE(dialog.shownTexts(), before);
        QCOMPARE(qobject_cast<QTableWidget *>(dialog.control(1118))->item(0, 1)->text(),
                 QStringLiteral("Output Over Load"));

        auto *selector = qobject_cast<QComboBox *>(dialog.control(1001));
        selector->setCurrentIndex(1);
        selector->setCurrentIndex(0);
        QCOMPARE(player.transfers().size(), 4);
        for (const QString &text : column(qobject_cast<QTableWidget *>(dialog.control(1118)), 1))
            QCOMPARE(text, QStringLiteral("NONE"));
    }

    // No device in the list: nothing is asked, nothing is shown.
    void faultRecordWithoutDevices()
    {
        DevicePlayer player;
        FltDLG dialog(m_devices, inputs(0, 0));
        dialog.OnInitDialog();
        qobject_cast<QPushButton *>(dialog.control(1000))->click();
        QVERIFY(player.transfers().isEmpty());
        QCOMPARE(qobject_cast<QComboBox *>(dialog.control(1001))->count(), 0);
        QCOMPARE(dialog.shownTexts(), FaultRecordTexts());
    }

    // --- Manufacturer information -----------------------------------------

    void informationShowsTheChosenDevice()
    {
        DevicePlayer player;
        player.registers[13] = {{204, 105}, {10005, 230}, {10006, 480}, {10008, 0x0003}, {10017, 217},
                                {10543, 800}, {20000, 7}, {20001, 305}, {20002, 0}, {20003, 11},
                                {20007, 2405}, {20008, 1714}, {20009, 3009}, {20010, 0}, {11025, 312},
                                {11026, 201}};
        player.failingStations = {11};
        InfDLG dialog(m_devices, inputs(2));
        dialog.OnInitDialog();
        QCOMPARE(player.transfers(), QStringList{"read s13 o1 204+16"});

        const QList<std::pair<int, QString>> shown{
            {1013, "1.05"}, {1009, "230V"}, {1010, "48.0V"}, {1014, "21.7A"}, {1016, "80.0A"},
            {1020, "1"}, {1011, "3.12"}, {1017, "2.01"}, {1012, "1203057"}, {1018, "2024y5m17d14:30:9"},
            {1008, "4500"}, {1015, "60"},
        };
        for (const auto &[id, text] : shown)
            QCOMPARE(editText(dialog, id), text);

        // A device that does not answer: "Unknow", zeros, versions kept.
        qobject_cast<QComboBox *>(dialog.control(1001))->setCurrentIndex(0);
        QCOMPARE(player.transfers().last(), QStringLiteral("read s11 o1 204+16"));
        for (int id : {1013, 1009, 1010, 1014, 1016, 1020, 1012, 1018})
            QCOMPARE(editText(dialog, id), QStringLiteral("Unknow"));
        QCOMPARE(editText(dialog, 1008), QStringLiteral("0"));
        QCOMPARE(editText(dialog, 1015), QStringLiteral("0"));
        QCOMPARE(editText(dialog, 1011), QStringLiteral("3.12"));
        QCOMPARE(editText(dialog, 1017), QStringLiteral("2.01"));
    }

    // --- Daily energy ------------------------------------------------------

    // Each read is two runs of the same transfer; the second run's values
    // are shown. Another page is read anew, twice.
    void dailyEnergyReadsTwiceAndShowsTheSecond()
    {
        DevicePlayer player;
        player.perRunOffset = 100; // the second run reads 100 more everywhere
        // Page 1: header 0x0B18 - 100 so that the second run gives 0x0C18.
        player.registers[12] = {{1000, 0x0C18 - 100}, {1001, 25}, {1031, 0x7FFF - 100}};
        player.registers[12][1002] = qint16(0x8000) - 100;
        for (int r = 1064; r < 1096; ++r)
            player.registers[12][r] = r == 1064 ? 0x010F - 100 : 0;
        gcDLG dialog(m_devices, inputs(1));
        dialog.OnInitDialog();

        auto *pages = qobject_cast<QComboBox *>(dialog.control(1002));
        QCOMPARE(pages->count(), 24);
        QCOMPARE(pages->itemText(0), QStringLiteral("Page1"));
        QCOMPARE(pages->itemText(23), QStringLiteral("Page24"));
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(player.transfers(), (QStringList{"read s12 o1 1000+32", "read s12 o1 1000+32"}));
        QCOMPARE(editText(dialog, 1009), QStringLiteral("2024"));
        QCOMPARE(editText(dialog, 1010), QStringLiteral("12"));
        QCOMPARE(editText(dialog, 1011), QStringLiteral("12.5k")); // day 1
        QCOMPARE(editText(dialog, 1012), QStringLiteral("--"));    // day 2: bit 15
        QCOMPARE(editText(dialog, 1014), QStringLiteral("10.0k")); // day 4
        QCOMPARE(editText(dialog, 1016), QStringLiteral("10.0k")); // day 5
        QCOMPARE(editText(dialog, 1042), QStringLiteral("3276.7k")); // day 31
        QVERIFY(!dialog.control(1015));

        pages->setCurrentIndex(2);
        QCOMPARE(player.transfers().mid(2), (QStringList{"read s12 o1 1064+32", "read s12 o1 1064+32"}));
        QCOMPARE(editText(dialog, 1009), QStringLiteral("2015"));
        QCOMPARE(editText(dialog, 1010), QStringLiteral("1"));
        QCOMPARE(editText(dialog, 1042), QStringLiteral("10.0k"));
    }

    // When the first run fails the second is not started; a page with an
    // invalid header and a failed read both show "--" everywhere.
    void dailyEnergyFailures()
    {
        DevicePlayer player;
        player.failingStations = {11};
        player.registers[12] = {{1000, 0x0D18}, {1001, 5}};
        gcDLG dialog(m_devices, inputs(0));
        dialog.OnInitDialog();
        QCOMPARE(player.transfers(), QStringList{"read s11 o1 1000+32"});
        const DailyEnergyTexts dashes = UnreadDailyEnergyPage();
        QCOMPARE(dialog.shownTexts(), dashes);
        QCOMPARE(editText(dialog, 1011), QStringLiteral("--"));

        qobject_cast<QComboBox *>(dialog.control(1001))->setCurrentIndex(1);
        QCOMPARE(player.transfers().size(), 3);
        QCOMPARE(dialog.shownTexts(), dashes);
    }

    // --- More menu ---------------------------------------------------------

    void moreMenuNotice()
    {
        MoreMore menu(m_devices, inputs());
        menu.OnInitDialog();
        auto *notice = qobject_cast<QLabel *>(menu.control(1115));
        QVERIFY(notice);
        QCOMPARE(notice->text(), Texts().diagnosticWarning);
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!notice->autoFillBackground());
        QCOMPARE(notice->font().family(), QStringLiteral("Arial"));
        QVERIFY(QFontMetrics(notice->font()).height() <= 20);
        QVERIFY(QFontMetrics(notice->font()).height() >= 17);
        // Both lines fit the label.
        QVERIFY(QFontMetrics(notice->font()).boundingRect(notice->rect(), 0, notice->text()).width()
                <= notice->width());

        const QList<std::pair<int, QString>> buttons{{1000, "Fault  Record"},
                                                     {1002, "The Manufacturer Information"},
                                                     {1003, "Daily Output Of Power"},
                                                     {1004, "Diagnostic data"},
                                                     {2, "Cancel"}};
        for (const auto &[id, caption] : buttons)
            QCOMPARE(qobject_cast<QPushButton *>(menu.control(id))->text().remove(QLatin1Char('&')), caption);
        QCOMPARE(menu.windowTitle(), QStringLiteral("More"));
    }

    // Each button opens its dialog with the menu's inputs; the device chosen
    // inside one dialog does not carry over to the next.
    void moreMenuOpensEachDialog()
    {
        DevicePlayer player;
        QStringList opened;
        player.onDialog = [&](ModalDialog &dialog) {
            auto *device = qobject_cast<DeviceDialog *>(&dialog);
            auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("deviceSelector"));
            opened << QStringLiteral("%1 port %2 device %3")
                          .arg(dialog.metaObject()->className())
                          .arg(device ? device->inputs().portNumber : 0)
                          .arg(selector ? selector->currentText() : QString());
            if (qobject_cast<MoreMore *>(&dialog)) {
                for (int id : {1000, 1000, 1002, 1003})
                    qobject_cast<QPushButton *>(device->control(id))->click();
                player.wire.setBusy(true);
                qobject_cast<QPushButton *>(device->control(1004))->click();
                qobject_cast<QPushButton *>(device->control(2))->click();
                return dialog.result();
            }
            if (qobject_cast<Diagnostic *>(&dialog))
                return dialog.exec() == QDialog::Rejected ? int(QDialog::Rejected) : -1;
            // Another device inside, then Cancel.
            if (selector)
                selector->setCurrentIndex(0);
            qobject_cast<QPushButton *>(device->control(2))->click();
            return dialog.result();
        };

        QCOMPARE(RunMoreMenu(nullptr, kPort, 2, 3, m_devices), int(QDialog::Rejected));
        QCOMPARE(opened, (QStringList{"MoreMore port 7 device ", "FltDLG port 7 device Shed",
                                      "FltDLG port 7 device Shed", "InfDLG port 7 device Shed",
                                      "gcDLG port 7 device Shed", "Diagnostic port 7 device "}));
        QCOMPARE(player.transfers(),
                 (QStringList{"read s13 o0 400+40", "read s11 o0 400+40", "read s13 o0 400+40",
                              "read s11 o0 400+40", "read s13 o1 204+16", "read s11 o1 204+16",
                              "read s13 o1 1000+32", "read s13 o1 1000+32", "read s11 o1 1000+32",
                              "read s11 o1 1000+32"}));
        // The diagnostic page found its port taken and said so.
        QCOMPARE(player.messages.texts(), QStringList{Texts().portBusy});
    }

    // --- Diagnostic page ---------------------------------------------------

    void diagnosticShowsTheDevice()
    {
        InProcessWire wire;
        wire.install(kPort);
        WireRegisterDevices devices(wire);
        devices.values[12] = {{0, 0x8001}, {1, 0x0800}, {2, 4}, {6, 45}, {7, 4}, {100, 125}, {101, 40000},
                              {103, 125}, {105, 529}, {106, 3809}, {107, 99}, {108, 51}, {109, 0xFFF6}};
        devices.values[13] = {{101, 120}};

        Diagnostic page(m_devices, inputs(1));
        page.OnInitDialog();
        QVERIFY(wire.hostIsOpen());
        QCOMPARE(page.windowTitle(), QStringLiteral("0"));
        QCOMPARE(qobject_cast<QLabel *>(page.control(1115))->text(), Texts().diagnosticWarning);
        QCOMPARE(qobject_cast<QComboBox *>(page.control(1002))->currentText(), QStringLiteral("West"));
        QCOMPARE(editText(page, 1008), QStringLiteral("0"));
        QCOMPARE(editText(page, 1012), QString());

        QTRY_COMPARE(editText(page, 1012), QStringLiteral("Value：45"));
        QTRY_COMPARE(editText(page, 1019), QStringLiteral("-10"));
        const QList<std::pair<int, QString>> shown{
            {1008, "-25536"}, {1009, "12"}, {1010, "0"}, {1011, "0"}, {1014, "52"}, {1015, "125"},
            {1016, "380"}, {1017, "0"}, {1018, "51"}, {1020, "Output Over Load"}, {1023, "NONE"}, {1024, "NONE"},
        };
        for (const auto &[id, text] : shown)
            QCOMPARE(editText(page, id), text);

        QList<int> checked;
        for (int id = 1067; id <= 1114; ++id) {
            auto *box = qobject_cast<QCheckBox *>(page.control(id));
            QVERIFY2(box, qPrintable(QString::number(id)));
            if (box->isChecked())
                checked << id;
        }
        QCOMPARE(checked, (QList<int>{1067, 1082, 1094, 1101}));
        // Most significant bit top left in each group.
        auto *bit15 = page.control(1082);
        auto *bit0 = page.control(1067);
        auto *bit8 = page.control(1075);
        QVERIFY(bit15->y() < bit0->y());
        QVERIFY(bit15->x() < bit8->x());
        QCOMPARE(bit0->x(), bit8->x());

        // Another device: its requests from the next step on.
        qobject_cast<QComboBox *>(page.control(1002))->setCurrentIndex(2);
        QTRY_COMPARE(editText(page, 1008), QStringLiteral("120"));
        QVERIFY(devices.requests.contains(QStringLiteral("13:r100x6")));

        page.reject();
        QVERIFY(!wire.hostIsOpen());
    }

    // Replies are taken as they complete and the next block asked at once; a
    // silent device leaves the last values and is not asked again while its
    // request may still be answered.
    void diagnosticWithSilentDevice()
    {
        InProcessWire wire;
        wire.install(kPort);
        WireRegisterDevices devices(wire);
        devices.values[11] = {{101, 230}, {0, 0x0080}};
        Diagnostic page(m_devices, inputs(0));
        page.OnInitDialog();
        QTRY_COMPARE(editText(page, 1008), QStringLiteral("230"));
        QTRY_VERIFY(qobject_cast<QCheckBox *>(page.control(1074))->isChecked());

        devices.silent = true;
        QTest::qWait(0);
        // The last request goes unanswered: neither a look at the line nor
        // the timer asks again while it may still be answered, and the
        // values stay.
        const qsizetype asked = devices.requests.size();
        page.bus()->update();
        QCOMPARE(devices.requests.size(), asked);
        QTest::qWait(450);
        QCOMPARE(devices.requests.size(), asked);
        QCOMPARE(editText(page, 1008), QStringLiteral("230"));
        QVERIFY(qobject_cast<QCheckBox *>(page.control(1074))->isChecked());

        // The adapter pulled out: the page stays, with its values.
        wire.unplug();
        QTest::qWait(450);
        QCOMPARE(editText(page, 1008), QStringLiteral("230"));
        page.reject();
    }

    // The port taken by another program: the message, then the page closes
    // without polling.
    void diagnosticPortBusy()
    {
        InProcessWire wire;
        wire.install(kPort);
        wire.setBusy(true);
        MessageRecorder messages;
        ModalDialogDriver driver([](ModalDialog &dialog) { return dialog.exec(); });
        Diagnostic page(m_devices, inputs(0));
        QCOMPARE(RunModal(page), int(QDialog::Rejected));
        QCOMPARE(messages.texts(), QStringList{Texts().portBusy});
        QCOMPARE(messages.messages().first().buttons, MessageButtons::Ok);
        QVERIFY(wire.sent().isEmpty());
    }
};

QTEST_MAIN(TestMoreDialogs)
#include "tst_more_dialogs.moc"
