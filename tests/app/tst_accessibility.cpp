// Every window as an assistive technology meets it, in the language the test
// runs in (QMV_TEST_LANGUAGE: en, the default, or zh_CN): each control that
// shows a value has a name of its own and the window has one; each button,
// radio button and check box has a mnemonic of its own where its caption has
// a letter or digit for one; the main
// window's context menu opens from the keyboard.

#include "about_dlg.h"
#include "accessibility.h"
#include "accessible_names.h"
#include "device_table.h"
#include "diagnostic.h"
#include "display_language.h"
#include "edite.h"
#include "edite_dlg.h"
#include "flt_dlg.h"
#include "gc_dlg.h"
#include "in_process_wire.h"
#include "inf_dlg.h"
#include "istrmvdlg.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "more_more.h"
#include "muls.h"
#include "mywrite.h"
#include "pram_dlg.h"
#include "qmv_userdlg.h"
#include "texts.h"
#include "transfer_player.h"
#include "working_folder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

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

DeviceDialogInputs inputs()
{
    DeviceDialogInputs in;
    in.portNumber = kPort;
    in.selectedIndex = 1;
    in.deviceCount = 3;
    return in;
}

// Answers the port dialog at start-up with OK; plays the devices behind
// every transfer.
class Bench : public TransferPlayer
{
public:
    Bench()
        : TransferPlayer(kPort)
    {
        wire.install(kPort);
        mainWire.install(1);
        // Rated powers, so that the overview opens with its charts.
        for (int station : {11, 12, 13})
            registers[station] = {{10005, 230}, {10017, 217}, {10006, 480}, {10543, 600}};
        onDialog = [](ModalDialog &dialog) {
            if (auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton")))
                ok->click();
            return dialog.result();
        };
    }
    ~Bench() { InProcessWire::uninstallAll(); }

    InProcessWire wire;
    InProcessWire mainWire;
    MessageRecorder messages;
};

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

template <typename Dialog, typename... Args>
WindowFactory modal(Args... args)
{
    return [=]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<Dialog>(args...);
        dialog->OnInitDialog();
        return dialog;
    };
}

QString describe(const QWidget &w)
{
    return QStringLiteral("%1 \"%2\"").arg(w.objectName(), qobject_cast<const QAbstractButton *>(&w)->text());
}

// The shown buttons without a mnemonic though their caption has a letter or
// a digit for one, and the mnemonics two buttons share.
QStringList mnemonicFaults(const QWidget &window)
{
    QStringList faults;
    QHash<QKeySequence, QStringList> byKey;
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(&window) || button->window() != &window || button->text().isEmpty())
            continue;
        // Check boxes that only show a state (the diagnostic page's bits)
        // are no control to reach.
        const bool indicator = !qobject_cast<const QPushButton *>(button) && !qobject_cast<const QToolButton *>(button);
        if (indicator && (button->focusPolicy() == Qt::NoFocus || !button->isEnabled()))
            continue;
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        if (!key.isEmpty())
            byKey[key] << describe(*button);
        else if (std::any_of(button->text().cbegin(), button->text().cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            faults << QStringLiteral("no mnemonic: ") + describe(*button);
    }
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it.value().size() > 1)
            faults << QStringLiteral("%1 shared by %2").arg(it.key().toString(), it.value().join(QStringLiteral(", ")));
    faults.sort();
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(WindowFactory)

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { InProcessWire::uninstallAll(); }

    void everyWindow_data();
    void valueControlsNamed_data() { everyWindow_data(); }
    void valueControlsNamed();
    void buttonsHaveMnemonics_data() { everyWindow_data(); }
    void buttonsHaveMnemonics();

    void contextMenuFromTheKeyboard_data();
    void contextMenuFromTheKeyboard();

    void captionAsRead_data();
    void captionAsRead();
    void comboBoxReadByNameAndChoice();
};

void TestAccessibility::everyWindow_data()
{
    QTest::addColumn<WindowFactory>("make");
    static const DeviceTable devices = threeDevices();
    QTest::newRow("main window") << WindowFactory([] {
        auto window = std::make_unique<CQMV_USERDlg>();
        window->OnInitDialog();
        return std::unique_ptr<QWidget>(std::move(window));
    });
    QTest::newRow("port dialog") << modal<CAboutDlg>(nullptr);
    // As the main window's context menu opens it: with a gateway in use.
    QTest::newRow("About") << WindowFactory([] {
        auto about = std::make_unique<CAboutDlg>();
        about->setGateways({{2, QStringLiteral("tcp://192.0.2.7:502")}});
        about->OnInitDialog();
        return std::unique_ptr<QWidget>(std::move(about));
    });
    QTest::newRow("device list editor") << modal<EditE>(devices, qint16(3), kPort, nullptr);
    QTest::newRow("device entry") << WindowFactory([] {
        DeviceEntryRequest request;
        request.name = QStringLiteral("East");
        request.address = 11;
        request.entriesToCheck = 3;
        auto dialog = std::make_unique<EditE_Dlg>(devices, request, kPort);
        dialog->OnInitDialog();
        return std::unique_ptr<QWidget>(std::move(dialog));
    });
    QTest::newRow("parameter settings") << modal<PramDlg>(nullptr);
    QTest::newRow("More") << modal<MoreMore>(devices, inputs(), nullptr);
    QTest::newRow("fault record") << modal<FltDLG>(devices, inputs(), nullptr);
    QTest::newRow("information") << modal<InfDLG>(devices, inputs(), nullptr);
    QTest::newRow("daily energy") << modal<gcDLG>(devices, inputs(), nullptr);
    QTest::newRow("diagnostic") << modal<Diagnostic>(devices, inputs(), nullptr);
    QTest::newRow("multi-site overview") << modal<MulS>(devices, qint16(3), qint16(1), kPort, nullptr);
    QTest::newRow("multi-site selection") << WindowFactory([] {
        const OverviewSelection selection(DeviceList(devices, 3), {{0, 3000, 1500}});
        return modal<IstRmvDLG>(selection, kPort, nullptr)();
    });
    QTest::newRow("transfer") << modal<MyWrite>(nullptr);
}

void TestAccessibility::valueControlsNamed()
{
    QFETCH(WindowFactory, make);
    WorkingFolder folder;
    Bench bench;
    std::unique_ptr<QWidget> window = make();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList faults = AccessibleNames::faults(*window);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

void TestAccessibility::buttonsHaveMnemonics()
{
    QFETCH(WindowFactory, make);
    WorkingFolder folder;
    Bench bench;
    std::unique_ptr<QWidget> window = make();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList faults = mnemonicFaults(*window);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

void TestAccessibility::contextMenuFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void TestAccessibility::contextMenuFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    WorkingFolder folder;
    Bench bench;
    CQMV_USERDlg window;
    window.OnInitDialog();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Wherever the focus is: on a button, as after a Tab.
    auto *button = window.findChild<QPushButton *>(QStringLiteral("moreButton"));
    QVERIFY(button);
    button->setFocus();

    QStringList offered;
    QPointer<QMenu> shown;
    // The menu runs its own loop: look at it from there, then close it.
    QTimer::singleShot(0, &window, [&] {
        shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!shown)
            return;
        for (const QAction *action : shown->actions())
            if (!action->isSeparator())
                offered << QString(action->text()).remove(QLatin1Char('&'));
        shown->close();
    });
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY2(!offered.isEmpty(), "no context menu opened");
    const bool chinese = qEnvironmentVariable("QMV_TEST_LANGUAGE") == QLatin1String("zh_CN");
    QVERIFY2(offered.contains(chinese ? QStringLiteral("语言") : QStringLiteral("Language")), qPrintable(offered.join(QLatin1Char(','))));
    QCOMPARE(offered.size(), 3);
    // Nothing else happened: the focused button was not pressed.
    QCOMPARE(bench.messages.messages().size(), 0);
}

// A label's caption as the name of its field: what is drawn, read as one
// line, without what only marks a mnemonic or ends a label.
void TestAccessibility::captionAsRead_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("read");
    QTest::newRow("mnemonic") << QStringLiteral("&Port Select") << QStringLiteral("Port Select");
    QTest::newRow("mnemonic in brackets") << QStringLiteral("端口选择(&P)") << QStringLiteral("端口选择");
    QTest::newRow("shown ampersand") << QStringLiteral("R&&D") << QStringLiteral("R&D");
    QTest::newRow("English lines") << QStringLiteral("Inverter\nFault") << QStringLiteral("Inverter Fault");
    QTest::newRow("Chinese lines") << QStringLiteral("逆变器\n故障") << QStringLiteral("逆变器故障");
    QTest::newRow("mixed lines") << QStringLiteral("MPPT\n故障") << QStringLiteral("MPPT故障");
    QTest::newRow("space after the break") << QStringLiteral("&Add editing\n device") << QStringLiteral("Add editing device");
    QTest::newRow("label colon") << QStringLiteral("MPPT Temp:") << QStringLiteral("MPPT Temp");
    QTest::newRow("full-width colon") << QStringLiteral("Value\uFF1A") << QStringLiteral("Value");
    QTest::newRow("unit kept") << QStringLiteral("INV TEMP(\u2103)") << QStringLiteral("INV TEMP(\u2103)");
}

void TestAccessibility::captionAsRead()
{
    QFETCH(QString, caption);
    QFETCH(QString, read);
    QCOMPARE(Accessibility::captionAsRead(caption), read);
}

// A unit list is heard by its name, and by the unit chosen, as the choice
// changes: as its value and, where a screen reader reads a combo box's
// shown text (AT-SPI), as its text.
void TestAccessibility::comboBoxReadByNameAndChoice()
{
    WorkingFolder folder;
    Bench bench;
    CQMV_USERDlg window;
    window.OnInitDialog();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *units = window.findChild<QComboBox *>(QStringLiteral("mpptTemperatureUnit"));
    QVERIFY(units);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(units);
    QVERIFY(read);
    const QString name = QCoreApplication::translate("CQMV_USERDlg", "MPPT temperature unit");
    for (int index : {0, 1}) {
        units->setCurrentIndex(index);
        QCOMPARE(read->text(QAccessible::Name), name);
        QCOMPARE(read->text(QAccessible::Value), units->currentText());
#ifdef Q_OS_UNIX
        QVERIFY(read->textInterface());
        QCOMPARE(read->textInterface()->text(0, read->textInterface()->characterCount()), units->currentText());
#endif
    }
    // Its list is there to walk.
    QCOMPARE(read->childCount(), 1);
    QCOMPARE(read->child(0)->object(), static_cast<QObject *>(units->view()));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    UiTranslation translation;
    const std::optional<UiLanguage> language = UiLanguageFromCode(qEnvironmentVariable("QMV_TEST_LANGUAGE", QStringLiteral("en")));
    if (!language || !translation.install(*language)) {
        qCritical("QMV_TEST_LANGUAGE: no such language, or its translation is missing");
        return 2;
    }
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accessibility.moc"
