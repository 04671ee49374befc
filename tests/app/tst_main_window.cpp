// The main window as the operator meets it: start-up with its configuration
// file and port dialog, a busy port, the single-instance guard, the command
// buttons, and end to end against the simulated inverters.

#include "application.h"
#include "config_file.h"
#include "data_folder.h"
#include "diagnostic.h"
#include "in_process_wire.h"
#include "link_statistics.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "port_settings_file.h"
#include "qmv_userdlg.h"
#include "serial_port_resolver.h"
#include "sim_process.h"
#include "single_instance.h"
#include "texts.h"

#include "tcp_bridge.h"
#include "wire_register_devices.h"
#include "working_folder.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {


// Plays the operator in the port dialog: chooses an entry (or leaves the
// selection), then presses OK or CANCEL.
class PortDialogOperator
{
public:
    // The default -2 stands for "leave the selection alone", because -1 is already a real request:
    // QComboBox takes it as no entry chosen, and one start-up row depends on that. The handler
    // captures this, so the object has to outlive every dialog it answers.
    explicit PortDialogOperator(bool pressOk = true, int choose = -2)
        : m_driver([this, pressOk, choose](ModalDialog &dialog) {
            auto *list = dialog.findChild<QComboBox *>(QStringLiteral("portList"));
            // Read before any choice is made, so the value is what the window preselected. The
            // fallback -99 differs from -1, which is what an existing list without a current entry
            // returns.
            shownIndex = list ? list->currentIndex() : -99;
            if (list && choose != -2)
                list->setCurrentIndex(choose);
            // click() runs the connected slots before it returns, so the dialog has already set
            // its result when the next line reads it.
            dialog.findChild<QPushButton *>(pressOk ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))->click();
            return dialog.result();
        })
    {
    }
    int runs() const { return m_driver.runs(); }
    // Stays at -99 until a dialog has been answered. It is declared ahead of m_driver, so it is
    // initialised before the driver whose handler writes to it.
    int shownIndex = -99;

private:
    ModalDialogDriver m_driver;
};

// An unreadable or missing file gives the same empty array as an empty file, so a caller that must
// tell these apart has to check the file itself.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A control that is missing or is no line edit yields a marker text instead of an empty string. A
// check that a field is empty therefore fails on a wrong id rather than passing by accident.
QString textOf(const CQMV_USERDlg &window, int controlId)
{
    auto *edit = qobject_cast<QLineEdit *>(window.control(controlId));
    return edit ? edit->text() : QStringLiteral("<no edit %1>").arg(controlId);
}

// Writes a configuration with devices at stations 1, 2, 3 and so on. The port index counts from
// zero, so index 2 means COM3. A failed QVERIFY in here marks the test failed but returns from
// this helper alone; the calling test runs on.
void writeConfig(const QString &path, qint16 portIndex, int devices)
{
    StoredSettings s;
    s.portIndex = portIndex;
    for (int i = 0; i < devices; ++i) {
        s.devices[i].name = QStringLiteral("Inverter %1").arg(i + 1);
        s.devices[i].stationAddress = qint16(i + 1);
    }
    s.deviceCount = qint16(devices);
    // An empty list has no entry that index 0 could name, so it is stored with the no-selection
    // value.
    s.selectedDevice = devices > 0 ? 0 : StoredSettings::kNoSelection;
    QVERIFY(ConfigFile(path).SaveConfig(s));
}

} // namespace

// Tests that open a window follow one order: the working folder, then the wire or port override,
// the message recorder and the dialog operator, and the window's OnInitDialog last. Start-up reads
// the configuration, runs the port dialog and opens the port at once, so all of these must stand
// ready by then. Declaring the window after them also means it is destroyed before them.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after each data row, including one that failed. Wires, overrides and
    // gateways are kept per process, so one left behind would decide which port the next test's
    // window opens.
    void cleanup()
    {
        InProcessWire::uninstallAll();
        SerialPortResolver::clearOverrides();
        SerialPortResolver::clearGateways();
    }

    // With no configuration file the window has to make one: the port dialog shows entry 0, OK
    // opens COM1, and a single default device at station 1 appears in the selector and in the
    // saved file.
    void firstStartInEmptyFolder()
    {
        WorkingFolder folder;
        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        PortDialogOperator op;

        CQMV_USERDlg window;
        window.OnInitDialog();

        QCOMPARE(op.runs(), 1);
        QCOMPARE(op.shownIndex, 0);
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(wire.hostIsOpen());
        auto *selector = qobject_cast<QComboBox *>(window.control(1002));
        QCOMPARE(selector->count(), 1);
        QCOMPARE(selector->currentText(), QStringLiteral("Lumora1"));

        StoredSettings saved;
        // Loading through a second ConfigFile reads what is on disk, so this shows the defaults
        // were written and not just held by the window.
        QVERIFY(ConfigFile(folder.filePath("QMV_USE.INI")).LoadConfig(saved));
        QCOMPARE(saved.deviceCount, qint16(1));
        QCOMPARE(saved.devices[0].name, QStringLiteral("Lumora1"));
        QCOMPARE(saved.devices[0].stationAddress, qint16(1));
        QCOMPARE(saved.portIndex, qint16(0));

        // Captions come from the text set, the mute button starts as "Mute".
        QCOMPARE(qobject_cast<QPushButton *>(window.control(1005))->text(), Texts().commandForcedShutdown);
        QCOMPARE(qobject_cast<QPushButton *>(window.control(1007))->text(), Texts().commandMute);
    }

    // A configuration file the window cannot use is never lost: its bytes
    // stay at the path or in a kept copy (an older one left alone), the
    // window says so once, and OK in the port dialog saves nothing over it.
    void unusableConfigurationKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keptAt"); // relative to the folder
        // Here the expected place is the original path: the oversized file is left where it is,
        // while the other kinds are moved to a copy.
        QTest::newRow("over 65535 bytes") << "large" << "QMV_USE.INI";
        QTest::newRow("truncated, an older kept copy present") << "truncated" << "QMV_USE.INI.bad2";
        QTest::newRow("zero bytes") << "empty" << "QMV_USE.INI.bad";
        QTest::newRow("a folder of that name") << "folder" << "QMV_USE.INI.bad";
        QTest::newRow("unreadable") << "unreadable" << "QMV_USE.INI.bad";
    }

    // Each kind puts a different unusable thing at the configuration path, starts the window with
    // OK pressed, and then looks for the original content at keptAt. Pressing OK matters, since
    // that is the moment a save could overwrite what was there.
    void unusableConfigurationKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keptAt);
        WorkingFolder folder;
        const QString path = folder.filePath("QMV_USE.INI");
        QByteArray bytes;
        if (kind == "large") {
            // The first part is 11 bytes, ten digits and a newline, so the file comes to 70011
            // bytes and passes the 65535 limit.
            bytes = QByteArray("1000000010\x0A") + QByteArray(70000, '0');
        } else if (kind == "truncated") {
            // The literal is split because a hex escape takes in every hex digit after it: written
            // in one piece, \x0A followed by 0041 would be read as a single escape.
            bytes = QByteArray("0000000030\x0A" "0041\x02" "10");
            // With .bad already taken, the new copy has to go to .bad2. The content "older" is
            // compared again at the end to show that this file was not replaced.
            QFile older(folder.filePath("QMV_USE.INI.bad"));
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older");
        } else if (kind == "unreadable") {
#ifdef Q_OS_UNIX
            if (::geteuid() == 0)
                QSKIP("root reads files of any mode");
#endif
            bytes = QByteArray("0000000010\x0A");
        }
        if (kind == "folder") {
            // The inner folder gives the directory some content, so the later check can tell a
            // renamed folder from a newly made one.
            QVERIFY(QDir(folder.filePath(".")).mkpath(QStringLiteral("QMV_USE.INI/inside")));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            // With write permission alone the file exists but cannot be opened for reading, which
            // is a different failure from a file that is missing.
            if (kind == "unreadable")
                QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }

        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        PortDialogOperator op(true, 0); // OK: a port chosen, to be saved
        CQMV_USERDlg window;
        window.OnInitDialog();

        // One message in total: the same trouble must not be told again when OK in the port dialog
        // leads to a save.
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts().first().contains(QStringLiteral("QMV_USE.INI")), qPrintable(messages.texts().first()));
        if (kind == "folder") {
            QVERIFY(QFileInfo(folder.filePath(keptAt)).isDir());
            QVERIFY(QFileInfo::exists(folder.filePath(keptAt + "/inside")));
        } else {
            QFile kept(folder.filePath(keptAt));
            // A renamed file keeps its mode, so the copy from the unreadable row could not be
            // opened here either. Read permission is given back before its bytes are compared.
            kept.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), bytes);
        }
        if (kind == "truncated") {
            QFile older(folder.filePath("QMV_USE.INI.bad"));
            QVERIFY(older.open(QIODevice::ReadOnly));
            QCOMPARE(older.readAll(), QByteArray("older"));
        }
        // For the large file keptAt is the configuration's own name, which the message was already
        // checked for. In the other rows the message must also name the kept copy.
        if (kind != "large")
            QVERIFY2(messages.texts().first().contains(keptAt), qPrintable(messages.texts().first()));
    }

    // An entry at station 0, the broadcast address: nothing is ever sent to
    // it, whatever is pressed; choosing it says why. On the in-process wire
    // and in the simulator's request log.
    void broadcastAddressNeverSent_data()
    {
        QTest::addColumn<bool>("onSimulator");
        QTest::newRow("in-process wire") << false;
        QTest::newRow("simulator") << true;
    }

    // The test presses everything that could cause a request while a broadcast entry is selected,
    // checks that nothing went out, and then selects station 1. That last step shows the link was
    // working, so the earlier silence came from the refusal and not from a dead port.
    void broadcastAddressNeverSent()
    {
        QFETCH(bool, onSimulator);
        WorkingFolder folder;
        StoredSettings s;
        s.devices[0] = {QStringLiteral("Zero"), 0};
        // A Modbus RTU frame carries the station in one byte, so 256 would go out as 256 mod 256 =
        // 0. A plain comparison of the stored address with 0 would miss it.
        s.devices[1] = {QStringLiteral("Two hundred fifty six"), 256};
        s.devices[2] = {QStringLiteral("One"), 1};
        s.deviceCount = 3;
        s.selectedDevice = 0;
        QVERIFY(ConfigFile(folder.filePath("QMV_USE.INI")).SaveConfig(s));
        InProcessWire wire;
        SimProcess sim;
        if (onSimulator) {
            QVERIFY2(sim.start(), qPrintable(sim.errorText()));
            SerialPortResolver::setOverride(1, sim.linkPath());
        } else {
            wire.install(1);
        }
        // Gives both rows one form to test: the simulator's log as text or the raw bytes on the
        // wire, each empty as long as no request has been made.
        const auto sent = [&] { return onSimulator ? sim.logLines().join('\n').toLatin1() : wire.sent(); };
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();

        for (int button : {1004, 1005, 1006, 1007})
            qobject_cast<QPushButton *>(window.control(button))->click();
        // The command buttons say why they do nothing, beside the selector,
        // which is marked; no value is shown.
        auto *notice = window.findChild<QLabel *>(QStringLiteral("commandNoticeText"));
        QVERIFY(notice && notice->isVisibleTo(&window));
        QCOMPARE(notice->text(), QStringLiteral("Command not sent: station 0 is the broadcast address."));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("linkStateText"))->text(), Texts().broadcastMark);
        // The mute button was among those pressed. Since its command was refused, the mute state
        // must not have flipped either.
        QVERIFY(!window.pollCycle().muted());
        // The wait runs the event loop so that the poll timers get their chance to send. Without
        // it the check for silence would pass before polling could have done anything.
        QTest::qWait(700);
        for (int id : {1008, 1026, 1033})
            QVERIFY(textOf(window, id).isEmpty() && !window.control(id)->isEnabled());
        for (int button : {1003, 1047, 1063})
            qobject_cast<QPushButton *>(window.control(button))->click();
        // One message for each of the three dialog buttons. The four command buttons pressed
        // before added none, because they answer with the notice beside the selector.
        QCOMPARE(messages.texts(), QStringList(3, Texts().broadcastAddress));
        auto *selector = qobject_cast<QComboBox *>(window.control(1002));
        selector->setCurrentIndex(1); // 256: station 0 on the wire
        // Selecting the entry is enough to bring the message, so the count goes from three to four
        // without a further button press.
        QCOMPARE(messages.texts().size(), 4);
        QTest::qWait(700);
        QVERIFY2(sent().isEmpty(), sent().constData());

        selector->setCurrentIndex(2);
        QTRY_VERIFY(!sent().isEmpty());
        // The simulator's log is searched for station 0. On the wire the first byte ever sent is
        // the station of the first request, so a value of 1 there also shows that nothing went
        // before it.
        if (onSimulator)
            QVERIFY(sim.logLines().filter(QStringLiteral("station=0 ")).isEmpty());
        else
            QCOMPARE(wire.sent().at(0), char(1));
    }

    void portDialogAtStartUp_data()
    {
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<int>("choose");
        QTest::addColumn<int>("expectedPortNumber");
        QTest::addColumn<bool>("fileRewritten");
        // The operator picks entry 6 and then cancels, so the pick must be dropped: saved index 2
        // stays in force and COM3 is opened.
        QTest::newRow("cancel keeps the saved port") << false << 6 << 3 << false;
        QTest::newRow("OK on COM5") << true << 4 << 5 << true;
        // OK without a current entry still saves, so the file is rewritten although the port in it
        // remains COM3.
        QTest::newRow("OK with no entry keeps the saved port") << true << -1 << 3 << true;
    }

    void portDialogAtStartUp()
    {
        QFETCH(bool, pressOk);
        QFETCH(int, choose);
        QFETCH(int, expectedPortNumber);
        QFETCH(bool, fileRewritten);

        WorkingFolder folder;
        const QString path = folder.filePath("QMV_USE.INI");
        writeConfig(path, 2, 2);
        // Date the file back so that a rewrite shows even when the bytes agree.
        const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
        {
            // ReadWrite keeps the content, whereas WriteOnly alone would truncate the file. QFile
            // needs the file open before it can set its time.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        InProcessWire wire;
        // The wire is installed on the expected port alone, so an open host end proves that the
        // window chose that port.
        wire.install(quint16(expectedPortNumber));
        MessageRecorder messages;
        PortDialogOperator op(pressOk, choose);

        CQMV_USERDlg window;
        window.OnInitDialog();

        QCOMPARE(op.shownIndex, 2);
        QCOMPARE(window.portNumber(), quint16(expectedPortNumber));
        QVERIFY(wire.hostIsOpen());
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(QFileInfo(path).lastModified() != old, fileRewritten);
        StoredSettings saved;
        QVERIFY(ConfigFile(path).LoadConfig(saved));
        // The file stores the index and the window reports the number, one higher: entry 4 is COM5
        // and is saved as 4.
        QCOMPARE(saved.portIndex, qint16(expectedPortNumber - 1));
        QCOMPARE(saved.deviceCount, qint16(2));
    }

    // A choice of the operator's that cannot be kept is said once, naming
    // the file, and the window works on with it. A folder in the way of a
    // file refuses its save, to root as well.
    void refusedSaveSaidOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("port chosen, QMV_USE.INI refused") << "port" << QStringList{"QMV_USE.INI"};
        QTest::newRow("port chosen, QMV_PORTS.INI refused") << "port" << QStringList{"QMV_PORTS.INI"};
        QTest::newRow("port chosen, both refused") << "port" << QStringList{"QMV_USE.INI", "QMV_PORTS.INI"};
        QTest::newRow("device list edited, QMV_USE.INI refused") << "devices" << QStringList{"QMV_USE.INI"};
    }

    // The window first starts normally with both files writable. The files are then replaced by
    // folders, so the refusal meets a later choice of the operator's and not the start-up.
    void refusedSaveSaidOnce()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, refused);
        WorkingFolder folder;
        writeConfig(folder.filePath(QStringLiteral("QMV_USE.INI")), 0, 1);
        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        CQMV_USERDlg window;
        {
            // The operator lives for this block only, so its driver is gone before another one is
            // set up to answer the next dialog.
            PortDialogOperator op;
            window.OnInitDialog();
        }
        QVERIFY(messages.messages().isEmpty());
        const QDir dir = QFileInfo(window.configPath()).dir();
        for (const QString &name : refused) {
            // A folder cannot be made while a file has its name. The result is not checked because
            // QMV_PORTS.INI need not exist yet.
            QFile::remove(dir.filePath(name));
            QVERIFY(dir.mkdir(name));
        }

        if (action == "port") {
            // COM2 through a gateway: something new for both files.
            ModalDialogDriver choose([](ModalDialog &dialog) {
                dialog.findChild<QComboBox *>(QStringLiteral("portList"))->setCurrentIndex(1);
                QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("gatewayEdit")),
                                 QStringLiteral("tcp://127.0.0.1:5020"));
                dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
                return dialog.result();
            });
            window.findChild<QPushButton *>(QStringLiteral("portSelectButton"))->click();
            // The refused save does not undo the choice: the window's own settings already hold
            // COM2, index 1.
            QCOMPARE(window.settings().portIndex, qint16(1));
        } else {
            // The editor is accepted without being touched, which is enough to make the window
            // save its device list.
            ModalDialogDriver keepList([](ModalDialog &) { return int(QDialog::Accepted); });
            window.findChild<QPushButton *>(QStringLiteral("addEditDevicesButton"))->click();
        }

        // The expected text is built in a fixed order, configuration file first and port settings
        // second, with a blank line between them. When both saves fail the operator still sees one
        // message, not two.
        QStringList expected;
        if (refused.contains(QStringLiteral("QMV_USE.INI")))
            expected << Texts().configFileNotSaved.arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("QMV_USE.INI"))));
        if (refused.contains(QStringLiteral("QMV_PORTS.INI")))
            expected << Texts().portSettingsNotSaved.arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("QMV_PORTS.INI"))));
        QCOMPARE(messages.texts(), QStringList{expected.join(QStringLiteral("\n\n"))});
        QCOMPARE(messages.messages().first().icon, MessageIcon::Warning);
        for (const QString &name : refused)
            QVERIFY(QFileInfo(dir.filePath(name)).isDir());
        // Polling goes on.
        wire.clearSent();
        // The record was emptied just before, so bytes found now were sent after the refused save.
        QTRY_VERIFY(!wire.sent().isEmpty());
        QCOMPARE(messages.messages().size(), 1);
    }

    void portHeldByAnotherProgram()
    {
        WorkingFolder folder;
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        SerialPortResolver::setOverride(1, sim.linkPath());
        // QSerialPort opens a port for exclusive use, so as long as holder lives the window's own
        // attempt on the same path fails as it would beside another program.
        QSerialPort holder(sim.linkPath());
        QVERIFY(holder.open(QIODevice::ReadWrite));

        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();

        QCOMPARE(messages.texts(), QStringList{Texts().portBusy});
        QCOMPARE(messages.messages().first().icon, MessageIcon::None);
        QVERIFY(!window.bus().isOpen());

        // The window works on, showing no value: no device has given one.
        for (int tick = 0; tick < 6; ++tick)
            window.pollCycle().OnPollTimer();
        // Six ticks were driven because the display changes from the sixth tick on; after fewer,
        // empty fields would say nothing about how the window treats a port that did not open.
        for (int id : {1008, 1009, 1011, 1017, 1033, 1034}) {
            QCOMPARE(textOf(window, id), QString());
            QVERIFY(!window.control(id)->isEnabled());
        }
        QCOMPARE(messages.messages().size(), 1);
    }

    // A port the user may not open is no port used by another program: the
    // message says so on a second line, naming the group to join.
    void portWithoutPermission()
    {
        WorkingFolder folder;
        InProcessWire wire;
        wire.install(1);
        // Set before OnInitDialog, which is where the window makes its attempt to open the port.
        wire.setPermissionDenied(true);
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();

        QCOMPARE(messages.texts().size(), 1);
        const QStringList lines = messages.texts().first().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        // The first line is the same text as for a busy port, so the permission case differs by
        // the added second line alone.
        QCOMPARE(lines.at(0), Texts().portBusy);
        QVERIFY2(lines.at(1).contains(QLatin1String("dialout")), qPrintable(lines.at(1)));
        QVERIFY(!window.bus().isOpen());
    }

    // With no entry to address, polling must stay silent over eight ticks, past the point where
    // the display would change, and the three dialog buttons ask for a device instead of opening a
    // dialog.
    void emptyDeviceList()
    {
        WorkingFolder folder;
        writeConfig(folder.filePath("QMV_USE.INI"), 0, 0);
        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();

        for (int tick = 0; tick < 8; ++tick)
            window.pollCycle().OnPollTimer();
        QVERIFY(wire.sent().isEmpty());

        for (int id : {1003, 1047, 1063})
            qobject_cast<QPushButton *>(window.control(id))->click();
        QCOMPARE(messages.texts(), QStringList(3, Texts().selectDevice));
    }

    // The dialogs that ask the devices themselves run with the main
    // window's polling paused, on the port it keeps open, and polling
    // resumes afterwards.
    void deviceDialogsShareTheOpenPort_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Edit Device") << 1003 << "PramDlg";
        QTest::newRow("More") << 1047 << "MoreMore";
    }

    // The window's state is captured from inside the dialog's run, since that is the only time
    // polling is meant to be paused, and it is compared after the dialog has closed.
    void deviceDialogsShareTheOpenPort()
    {
        WorkingFolder folder;
        writeConfig(folder.filePath("QMV_USE.INI"), 0, 3);
        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        CQMV_USERDlg window;
        {
            PortDialogOperator op;
            window.OnInitDialog();
        }
        qobject_cast<QComboBox *>(window.control(1002))->setCurrentIndex(2);

        QString shown;
        bool portOpenMeanwhile = false;
        bool pollingPaused = false;
        // The handler returns an int, so QVERIFY, which returns without a value, cannot be used in
        // it. It stores what it sees for the checks further down.
        ModalDialogDriver driver([&](ModalDialog &dialog) {
            shown = QString::fromLatin1(dialog.metaObject()->className());
            portOpenMeanwhile = window.bus().isOpen();
            pollingPaused = window.bus().queuedRequests() == 0 && !window.pollCycle().writePending();
            return int(QDialog::Rejected);
        });
        QFETCH(int, button);
        QFETCH(QString, dialog);
        qobject_cast<QPushButton *>(window.control(button))->click();
        QCOMPARE(shown, dialog);
        QVERIFY(portOpenMeanwhile);
        QVERIFY(pollingPaused);
        QVERIFY(window.bus().isOpen());
        // A count of one shows that the port was neither closed for the dialog nor opened again
        // after it.
        QCOMPARE(wire.openCount(), 1);
    }

    // A command pressed for one device never reaches another: switching
    // devices drops it, and the window says so beside the selector.
    void commandDroppedWithTheDevice()
    {
        WorkingFolder folder;
        writeConfig(folder.filePath("QMV_USE.INI"), 0, 2);
        InProcessWire wire;
        wire.install(1);
        WireRegisterDevices devices(wire);
        // Station 1 gives no answer, so the link is still occupied with it when the command is
        // pressed, and the command is waiting when the selection changes.
        devices.silentStations << 1;
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();
        QTest::qWait(300);
        qobject_cast<QPushButton *>(window.control(1005))->click();
        qobject_cast<QComboBox *>(window.control(1002))->setCurrentIndex(1);
        auto *notice = window.findChild<QLabel *>(QStringLiteral("commandNoticeText"));
        QVERIFY(notice && notice->isVisibleTo(&window));
        QCOMPARE(notice->text(), QStringLiteral("Command not sent: another device was selected."));
        // Three requests to station 2 show that polling has moved on to the new device, so a
        // command carried over would have had its chance to go out.
        QTRY_VERIFY_WITH_TIMEOUT(devices.requests.filter(QRegularExpression("^2:")).size() >= 3, 5000);
        const QByteArray sent = wire.sent();
        // Modbus read requests and single-register writes are both 8 bytes long: station,
        // function, two bytes of register, two of count or value, two of CRC. Stepping by 8
        // therefore lands on each frame's start, and the byte after it is the function. Function 3
        // reads, so a write, function 6, would fail here.
        for (qsizetype at = 0; at + 8 <= sent.size(); at += 8)
            QVERIFY2(sent.at(at + 1) == 3, sent.mid(at, 8).toHex(' ').constData());
        QVERIFY(messages.messages().isEmpty());
    }

    void muteButtonToggles()
    {
        WorkingFolder folder;
        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();
        auto *mute = qobject_cast<QPushButton *>(window.control(1007));
        mute->click();
        // The caption names what the next press will do and changes at the press itself. No device
        // model is attached to this wire, so nothing has answered the write, which is still
        // pending.
        QCOMPARE(mute->text(), Texts().commandUnmute);
        QVERIFY(window.pollCycle().writePending());
        mute->click();
        QCOMPARE(mute->text(), Texts().commandMute);
    }

    // The line under the picture shows what the link's requests to the
    // selected device met; it changes with the display, from the sixth
    // tick on, and starts afresh when another device is selected.
    void linkStatusLineFollowsTheDisplay()
    {
        WorkingFolder folder;
        writeConfig(folder.filePath("QMV_USE.INI"), 0, 2);
        InProcessWire wire;
        wire.install(1);
        WireRegisterDevices devices(wire);
        devices.silentStations << 2;
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();
        // Ticks by hand on a virtual clock, the window's own timers stopped.
        window.pollCycle().StopTimers();
        qint64 nowMs = 0;
        window.bus().setClock([&nowMs] { return nowMs; });
        // The device answers at once; the window's event loop sees the
        // receive notification 30 ms after the request went.
        const auto tick = [&] {
            // A tick takes 170 + 30 = 200 ms of virtual time. The request goes out between the two
            // steps, and processEvents delivers the answer after the second, so each reply
            // measures 30 ms, the median expected below.
            nowMs += 170;
            window.pollCycle().OnPollTimer();
            nowMs += 30;
            QCoreApplication::processEvents();
        };

        auto *line = window.findChild<QLabel *>(QStringLiteral("linkStatusLine"));
        QVERIFY(line);
        QCOMPARE(window.control(1082), line);
        const QString nothingYet = QStringLiteral("Replies 0   Timeouts 0   CRC/framing 0   Exceptions 0   Median –");
        QCOMPARE(line->text(), nothingYet);
        for (int i = 0; i < 5; ++i)
            tick();
        QCOMPARE(line->text(), nothingYet);
        tick();
        // The sixth tick refreshes the line before its own 30 ms have passed, so it shows the
        // replies of the five ticks before it.
        QCOMPARE(line->text(), QStringLiteral("Replies 5   Timeouts 0   CRC/framing 0   Exceptions 0   Median 30 ms"));

        qobject_cast<QComboBox *>(window.control(1002))->setCurrentIndex(1);
        QCOMPARE(line->text(), nothingYet);
        // Station 2 is silent: its first request is given up a second after
        // it went, on the sixth tick after the change.
        for (int i = 0; i < 5; ++i)
            tick();
        QCOMPARE(line->text(), nothingYet);
        // The first tick comes 170 ms after the change of device and the sixth at 170 + 5 × 200 =
        // 1170 ms. That is 1000 ms after the first request, so the timeout is counted on this tick
        // and not on the fifth.
        tick();
        QCOMPARE(line->text(), QStringLiteral("Replies 0   Timeouts 1   CRC/framing 0   Exceptions 0   Median –"));
        QVERIFY(messages.messages().isEmpty());
    }

    // The line sits under the picture, beside no other control, and holds
    // seven-digit counts in the program's 8-point font.
    void linkStatusLineFits()
    {
        WorkingFolder folder;
        InProcessWire wire;
        wire.install(1);
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();
        window.show();
        auto *line = window.findChild<QLabel *>(QStringLiteral("linkStatusLine"));
        QVERIFY(line);
        QVERIFY(line->isVisible());
        QVERIFY(window.rect().contains(line->geometry()));
        // geometry() is relative to the parent, so rectangles can be compared between siblings
        // only. The search therefore stops at the window's direct children.
        for (QWidget *other : window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != line && other->isVisible())
                QVERIFY2(!other->geometry().intersects(line->geometry()), qPrintable(other->objectName()));
        }
        // The loop passes over hidden controls, and this label may be hidden while it has nothing
        // to say, so it is checked separately.
        auto *state = window.findChild<QLabel *>(QStringLiteral("linkStateText"));
        QVERIFY(state);
        QVERIFY(!state->geometry().intersects(line->geometry()));

        LinkCounts most;
        most.replies = most.timeouts = most.rejectedFrames = most.exceptions = 9999999;
        most.medianResponseMs = 1999;
        QFont font = line->font();
        // This test program does not set the application font to 8 points, so the size is set
        // here; the text would otherwise be measured in the platform's default font.
        font.setPointSize(8);
        const QFontMetrics metrics(font);
        QVERIFY(metrics.horizontalAdvance(LinkStatusText(most)) <= line->contentsRect().width());
        QVERIFY(metrics.height() <= line->contentsRect().height());
        QVERIFY(!line->toolTip().isEmpty());
    }

    // The Language menu keeps the choice in QMV_PORTS.INI for the next start
    // and says so in both languages; QMV_USE.INI keeps its bytes.
    void languageChosenForTheNextStart_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("told");
        QTest::newRow("the other language") << QStringLiteral("zh_CN") << true;
        QTest::newRow("the language shown") << QStringLiteral("en") << false;
    }

    void languageChosenForTheNextStart()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, told);
        WorkingFolder folder;
        writeConfig(folder.filePath("QMV_USE.INI"), 0, 2);
        const QByteArray configBytes = fileBytes(folder.filePath("QMV_USE.INI"));
        InProcessWire wire;
        wire.install(1);
        PortDialogOperator op;
        MessageRecorder messages;
        CQMV_USERDlg window;
        window.OnInitDialog();
        // Fixes the language shown, so the checked entry and the expected message do not depend on
        // the desktop the test runs on. Messages from start-up are cleared afterwards because the
        // count below concerns the choice alone.
        window.setUiLanguage(UiLanguage::English);
        messages.clear();

        QMenu menu;
        window.fillContextMenu(menu);
        auto *languages = menu.findChild<QMenu *>(QStringLiteral("languageMenu"));
        QVERIFY(languages);
        QStringList offered;
        // The entry in use is marked with " *", so one list comparison covers the texts, their
        // order and which of them is checked.
        for (QAction *action : languages->actions())
            offered << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
        QCOMPARE(offered, (QStringList{QStringLiteral("English *"), QStringLiteral("中文")}));
        auto *action = languages->findChild<QAction *>(QStringLiteral("language_") + chosen);
        QVERIFY(action);
        action->trigger();

        QCOMPARE(PortSettingsFile(folder.filePath("QMV_PORTS.INI")).language(), chosen);
        QCOMPARE(fileBytes(folder.filePath("QMV_USE.INI")), configBytes);
        // Choosing the language already shown changes nothing at the next start, so it is saved
        // without a message.
        QCOMPARE(messages.messages().size(), told ? 1 : 0);
        if (told) {
            QVERIFY(messages.texts().first().contains(QStringLiteral("started again")));
            QVERIFY(messages.texts().first().contains(QStringLiteral("下次启动")));
        }
        // The menu shows the choice from then on.
        QMenu again;
        // A second menu is filled from scratch, so its check mark has to come from the kept choice
        // and not from the action that was triggered.
        window.fillContextMenu(again);
        QVERIFY(again.findChild<QAction *>(QStringLiteral("language_") + chosen)->isChecked());
    }

    void languageNotSavedSaid()
    {
        WorkingFolder folder;
        writeConfig(folder.filePath("QMV_USE.INI"), 0, 1);
        // A folder in the way of the file.
        QVERIFY(QDir(folder.filePath(QString())).mkdir(QStringLiteral("QMV_PORTS.INI")));
        InProcessWire wire;
        wire.install(1);
        PortDialogOperator op;
        MessageRecorder messages;
        CQMV_USERDlg window;
        window.OnInitDialog();
        messages.clear();
        window.OnLanguageChosen(UiLanguage::Chinese);
        // The failure replaces the usual notice about the next start: one message, not both.
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.texts().first().contains(QStringLiteral("could not be saved")), qPrintable(messages.texts().first()));
        QCOMPARE(messages.messages().first().icon, MessageIcon::Warning);
    }

    void secondCopyRefused()
    {
        QTemporaryDir runtime;
        // Set before the guard is created, so the lock lies in a folder of this test's own and a
        // copy of the program running on the desktop does not affect the result.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        SingleInstanceGuard first;
        QVERIFY(first.acquire());

        MessageRecorder messages;
        PortDialogOperator op;
        // The refused start returns 0 and ends before the port dialog, which is why the operator
        // counts no run.
        QCOMPARE(RunApplication({QStringLiteral("qmv_user")}), 0);
        QCOMPARE(op.runs(), 0);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("应用程序不可以重复启动\n You can't run the Program of repeat")});
        QCOMPARE(messages.messages().first().icon, MessageIcon::Error);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The desktop entry starts the program with --data-folder: every start
    // from the menu works in one folder, made with its parents on the first.
    void dataFolderMadeAndEnteredAgain()
    {
        WorkingFolder start;
        QTemporaryDir data;
        // None of the three levels exists, so entering the folder must create the whole chain and
        // not just the last part.
        const QString dataHome = data.filePath(QStringLiteral("not/yet/there"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const QString folder = QDir(dataHome).filePath(QStringLiteral("QMV_USER"));
        QCOMPARE(UserDataFolder(), folder);

        QVERIFY(EnterUserDataFolder());
        // The current path has symbolic links resolved, and the temporary folder may lie behind
        // one, so the expected path is resolved as well before comparing.
        QCOMPARE(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
        QCOMPARE(QFileInfo(ConfigFile::pathInWorkingDirectory()).absolutePath(), QDir::currentPath());
        QFile config(ConfigFile::pathInWorkingDirectory());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("0000000010\n");
        config.close();

        // The next start, from wherever, finds the same file.
        QDir::setCurrent(data.path());
        QVERIFY(EnterUserDataFolder());
        QCOMPARE(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
        QVERIFY(QFileInfo::exists(ConfigFile::pathInWorkingDirectory()));
        qunsetenv("XDG_DATA_HOME");
    }

    void dataFolderThatCannotBeMade()
    {
        WorkingFolder start;
        const QString before = QDir::currentPath();
        // A file where the data folder's parent should be.
        QFile blocker(start.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The data home is a regular file, so no folder can be made beneath it, whatever rights
        // the user has.
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));

        MessageRecorder messages;
        PortDialogOperator op;
        QCOMPARE(RunApplication({QStringLiteral("qmv_user"), QStringLiteral("--data-folder")}), 1);
        QCOMPARE(op.runs(), 0);
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts().first().contains(QDir::toNativeSeparators(blocker.fileName() + QStringLiteral("/QMV_USER"))),
                 qPrintable(messages.texts().first()));
        QCOMPARE(messages.messages().first().icon, MessageIcon::Error);
        // A failed start must leave the process where it was, or later relative paths would point
        // to another place.
        QCOMPARE(QDir::currentPath(), before);
        qunsetenv("XDG_DATA_HOME");
    }

    void lockOfCrashedCopyIsTakenOver()
    {
        QTemporaryDir runtime;
        const QString lockPath = runtime.filePath(QStringLiteral("QMV_USER.lock"));
        // Another copy holds the lock, then dies without releasing it.
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable sends the started copy into the lock-holding branch of main instead of the
        // tests.
        env.insert(QStringLiteral("QMV_TEST_HOLD_LOCK"), lockPath);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        // The copy prints "locked" after it has acquired the lock, so waiting for its output rules
        // out testing the lock too early.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));

        QVERIFY(!SingleInstanceGuard(lockPath).acquire());
        // On Unix kill() sends SIGKILL, which leaves the copy no chance to release the lock. What
        // remains is the state after a crash.
        holder.kill();
        QVERIFY(holder.waitForFinished());

        SingleInstanceGuard next(lockPath);
        QVERIFY(next.acquire());
        // Taking over a dead copy's lock must give a full lock again, one that shuts out a further
        // copy while next holds it.
        QVERIFY(!SingleInstanceGuard(lockPath).acquire());
    }

    // The adapter unplugged and plugged in again (the simulator stopped and
    // started on the same path), or the RS485 gateway gone and back (socat
    // stopped and started on the same TCP port): the loss is shown beside
    // the selector, once, the values are greyed, and polling comes back by
    // itself within two seconds; the same for the diagnostic page.
    void portLostAndBack_data()
    {
        QTest::addColumn<bool>("diagnosticOpen");
        QTest::addColumn<bool>("gateway");
        QTest::newRow("main window") << false << false;
        QTest::newRow("diagnostic page") << true << false;
        QTest::newRow("main window, gateway") << false << true;
        QTest::newRow("diagnostic page, gateway") << true << true;
    }

    // Four rows run the same course: poll, lose the link, stay lost for a while, get it back. With
    // the gateway the simulator runs on and the bridge is what stops, so the loss reaches the
    // program as a broken TCP connection instead of a vanished device path.
    void portLostAndBack()
    {
        QFETCH(bool, diagnosticOpen);
        QFETCH(bool, gateway);
        if (gateway && !TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        WorkingFolder folder;
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        TcpBridge bridge;
        if (gateway)
            QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        SerialPortResolver::setOverride(1, gateway ? bridge.portPath() : sim.linkPath());
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();
        auto *state = window.findChild<QLabel *>(QStringLiteral("linkStateText"));
        QVERIFY(state);

        std::unique_ptr<Diagnostic> page;
        ModbusBus *bus = &window.bus();
        if (diagnosticOpen) {
            // The page sends through the window's bus, so the window's own polling is paused
            // first. ResumePolling at the end is its counterpart.
            window.SuspendPolling();
            DeviceDialogInputs inputs;
            inputs.portNumber = window.portNumber();
            inputs.selectedIndex = 0;
            inputs.deviceCount = 1;
            page = std::make_unique<Diagnostic>(window.settings().devices, inputs);
            page->OnInitDialog();
            // The page asks through the window's bus, on the same port.
            QCOMPARE(page->bus(), bus);
        }
        // The spies are attached while the link is still good, so the first loss is counted too.
        QSignalSpy lost(bus, &ModbusBus::portLost);
        QSignalSpy restored(bus, &ModbusBus::portRestored);
        QTRY_VERIFY_WITH_TIMEOUT(sim.logLines().size() >= 3, 5000);
        if (!diagnosticOpen)
            QTRY_VERIFY_WITH_TIMEOUT(!textOf(window, 1026).isEmpty(), 5000);
        const QString shownVoltage = textOf(window, 1026);

        if (gateway)
            bridge.stop();
        else
            QCOMPARE(sim.stop(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(bus->isPortLost(), 3000);
        if (!diagnosticOpen) {
            QCOMPARE(state->text(), Texts().portLost);
            QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<QLineEdit *>(window.control(1026))->isEnabled(), 3000);
            // The last voltage stays readable while greyed out; it is not erased when the port
            // goes.
            QCOMPARE(textOf(window, 1026), shownVoltage);
        }
        // A command pressed meanwhile is not sent, then or later, and the
        // window says so.
        if (!diagnosticOpen) {
            qobject_cast<QPushButton *>(window.control(1005))->click();
            auto *notice = window.findChild<QLabel *>(QStringLiteral("commandNoticeText"));
            QVERIFY(notice->isVisibleTo(&window));
            QCOMPARE(notice->text(), QStringLiteral("Command not sent: the port is not connected."));
        }
        // Tried again every second meanwhile, and refused each time.
        QTest::qWait(1500);
        // At least one further attempt failed during the 1.5 seconds, yet the loss was signalled
        // once: a refused retry is not a new loss.
        QCOMPARE(lost.count(), 1);
        QCOMPARE(restored.count(), 0);
        if (!diagnosticOpen)
            QCOMPARE(state->text(), Texts().portLost);

        const auto answered = [&sim] { return sim.logLines().filter(QStringLiteral("answered=yes")).size(); };
        // A simulator started again writes a new log.
        const qsizetype answeredBefore = gateway ? answered() : 0;
        if (gateway)
            QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        else
            QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(answered() >= answeredBefore + 2, 3000);
        // Two seconds are allowed for the port's return, plus one reply's waiting time, because
        // the measured span also includes two answered requests.
        QVERIFY2(back.elapsed() < 2000 + CModbusLink::kWaitingTimeMs, qPrintable(QString::number(back.elapsed())));
        QVERIFY(!bus->isPortLost());
        QCOMPARE(restored.count(), 1);
        if (!diagnosticOpen) {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit *>(window.control(1026))->isEnabled(), 3000);
            QCOMPARE(state->text(), QString());
            // Gives a command that had been held back time to go out, so that the empty search for
            // function 6 shows it was dropped when pressed.
            QTest::qWait(500);
            QVERIFY2(sim.logLines().filter(QStringLiteral("function=6")).isEmpty(),
                     qPrintable(sim.logLines().join('\n')));
        } else {
            page->reject();
            window.ResumePolling();
        }
        QVERIFY(messages.messages().isEmpty());
    }

    // A gateway that refuses from the start is no port in use by another
    // program: no message, the window shows the port lost, naming the
    // gateway, and polls as soon as the gateway listens.
    void gatewayRefusingAtStart()
    {
        if (!TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        WorkingFolder folder;
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        TcpBridge bridge;
        QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        // Starting and stopping the bridge yields a port number on which nothing is listening, and
        // the same number is used when the bridge starts again later.
        bridge.stop();
        SerialPortResolver::setOverride(1, bridge.portPath());
        MessageRecorder messages;
        PortDialogOperator op;
        CQMV_USERDlg window;
        window.OnInitDialog();
        QVERIFY(messages.messages().isEmpty());
        // The bus counts as open although no connection exists, unlike with a busy serial port.
        // This is what lets it keep trying until the gateway listens.
        QVERIFY(window.bus().isOpen());
        auto *state = window.findChild<QLabel *>(QStringLiteral("linkStateText"));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), Texts().portLost, 3000);
        QVERIFY2(state->toolTip().contains(QStringLiteral("127.0.0.1:%1").arg(bridge.port())), qPrintable(state->toolTip()));

        QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(!sim.logLines().filter(QStringLiteral("answered=yes")).isEmpty(), 3000);
        QVERIFY2(back.elapsed() < 2000, qPrintable(QString::number(back.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QString(), 3000);
        QVERIFY(messages.messages().isEmpty());
    }

    // A gateway typed into the port dialog is polled through at once, kept
    // beside QMV_USE.INI, and in use again at the next start.
    void gatewayEnteredInThePortDialog()
    {
        if (!TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        WorkingFolder folder;
        writeConfig(folder.filePath(QStringLiteral("QMV_USE.INI")), 0, 1);
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        TcpBridge bridge;
        QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        MessageRecorder messages;
        QString listed;
        // Holds three states: -1 if the second dialog was never answered, 0 if its field showed
        // another text, 1 if it showed the gateway.
        int gatewayFieldShown = -1;
        {
            ModalDialogDriver enterGateway([&](ModalDialog &dialog) {
                // Entry 3 is COM4. No override is set in this test, so the typed address is the
                // window's only way to the simulator.
                dialog.findChild<QComboBox *>(QStringLiteral("portList"))->setCurrentIndex(3);
                QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("gatewayEdit")), bridge.portPath());
                dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
                return dialog.result();
            });
            CQMV_USERDlg window;
            window.OnInitDialog();
            QCOMPARE(window.portNumber(), quint16(4));
            QTRY_VERIFY_WITH_TIMEOUT(!sim.logLines().filter(QStringLiteral("answered=yes")).isEmpty(), 5000);
        }
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(fileBytes(folder.filePath(QStringLiteral("QMV_PORTS.INI")))
                    .contains(QStringLiteral("COM4=%1").arg(bridge.portPath()).toUtf8()));
        StoredSettings saved;
        QVERIFY(ConfigFile(folder.filePath(QStringLiteral("QMV_USE.INI"))).LoadConfig(saved));
        QCOMPARE(saved.portIndex, qint16(3));

        // The next start: nothing in use until the file is read.
        SerialPortResolver::clearGateways();
        // The simulator has run on since the first window, so its log already holds answers; the
        // second start must add to this number.
        const int answeredBefore = sim.logLines().filter(QStringLiteral("answered=yes")).size();
        ModalDialogDriver confirm([&](ModalDialog &dialog) {
            listed = dialog.findChild<QComboBox *>(QStringLiteral("portList"))->currentText();
            gatewayFieldShown = dialog.findChild<QLineEdit *>(QStringLiteral("gatewayEdit"))->text() == bridge.portPath();
            dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            return dialog.result();
        });
        CQMV_USERDlg again;
        again.OnInitDialog();
        QCOMPARE(listed, QStringLiteral("COM4  %1 (gateway)").arg(bridge.portPath()));
        QCOMPARE(gatewayFieldShown, 1);
        QTRY_VERIFY_WITH_TIMEOUT(sim.logLines().filter(QStringLiteral("answered=yes")).size() > answeredBefore, 5000);
        QVERIFY(messages.messages().isEmpty());
    }

    void liveValuesAndForcedShutdownOnTheSimulator_data()
    {
        QTest::addColumn<bool>("gateway");
        QTest::newRow("serial port") << false;
        QTest::newRow("RS485 gateway") << true;
    }

    // There is no configuration file, so the window polls its default device at station 1. The
    // simulator also serves station 2, which makes a request to the wrong station visible in the
    // log.
    void liveValuesAndForcedShutdownOnTheSimulator()
    {
        QFETCH(bool, gateway);
        if (gateway && !TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        WorkingFolder folder;
        SimProcess sim({QStringLiteral("--stations"), QStringLiteral("1,2")});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        TcpBridge bridge;
        if (gateway)
            QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        SerialPortResolver::setOverride(1, gateway ? bridge.portPath() : sim.linkPath());
        MessageRecorder messages;
        PortDialogOperator op;

        CQMV_USERDlg window;
        window.OnInitDialog();
        window.show();
        QVERIFY(messages.messages().isEmpty());

        // The simulated inverter runs on its own power: the window shows it.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(window, 1015), Texts().statusHave, 5000);
        QCOMPARE(textOf(window, 1013), Texts().statusNone);
        QVERIFY(textOf(window, 1026).endsWith(QLatin1Char('V')));
        QVERIFY(textOf(window, 1021).endsWith(QLatin1Char('V')));

        qobject_cast<QPushButton *>(window.control(1005))->click();
        // The command has taken effect when the two states have changed places: the field that
        // showed none now shows have, and the other way round. Both are read back from the device.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(window, 1013), Texts().statusHave, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(window, 1015), Texts().statusNone, 5000);
        const QStringList writes = sim.logLines().filter(QStringLiteral(" function=6 "));
        // One press gives one write. The polls that follow must not repeat it.
        QCOMPARE(writes.size(), 1);
        QVERIFY2(writes.first().contains(QStringLiteral("station=1 function=6 register=0 count=1 values=5 answered=yes")),
                 qPrintable(writes.first()));
        // Only the selected station was asked.
        QVERIFY(sim.logLines().filter(QStringLiteral("station=2 ")).isEmpty());
    }
};

// The environment variable is tested before QtTest or a QApplication exists, because the
// lock-holding copy needs neither and must not run the tests itself.
int main(int argc, char *argv[])
{
    // The other copy of lockOfCrashedCopyIsTakenOver: holds the lock until
    // it is killed.
    if (qEnvironmentVariableIsSet("QMV_TEST_HOLD_LOCK")) {
        QCoreApplication app(argc, argv);
        SingleInstanceGuard guard(qEnvironmentVariable("QMV_TEST_HOLD_LOCK"));
        if (!guard.acquire())
            return 1;
        // Qt::endl flushes the stream. Otherwise the word could stay in the buffer during the
        // sleep and the waiting test would time out.
        QTextStream(stdout) << "locked" << Qt::endl;
        // Long enough for the test to kill this copy, and limited so that it ends by itself if the
        // test stops early.
        QThread::sleep(60);
        return 0;
    }
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_window.moc"
