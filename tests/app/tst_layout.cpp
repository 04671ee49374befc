// Every caption of every window fits its control, in the language the test
// runs in (QMV_TEST_LANGUAGE: en, the default, or zh_CN): the text's width in
// the control's font, with what the style adds around it, against the
// control's width. Fixed layouts were drawn for the English texts; a
// translation that is wider is cut off without any other sign.

#include "about_dlg.h"
#include "device_table.h"
#include "diagnostic.h"
#include "display_language.h"
#include "edite.h"
#include "edite_dlg.h"
#include "flt_dlg.h"
#include "gc_dlg.h"
#include "history_demo_store.h"
#include "history_window.h"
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
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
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

// The widest line of a caption, as drawn: an accelerator's '&' takes no room.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The width a control needs for its caption: 0 for a control without one, or
// one whose text is not laid out on a single line per line (word-wrapped or
// rich text).
int neededWidth(const QWidget &w)
{
    const QStyle *style = w.style();
    const QFontMetrics metrics(w.font());
    if (const auto *label = qobject_cast<const QLabel *>(&w)) {
        if (label->text().isEmpty() || label->wordWrap() || Qt::mightBeRichText(label->text()))
            return 0;
        const int indent = label->indent() > 0 ? label->indent() : 0;
        return textWidth(metrics, label->text()) + 2 * label->margin() + 2 * label->frameWidth() + indent;
    }
    if (const auto *box = qobject_cast<const QGroupBox *>(&w)) {
        if (box->title().isEmpty())
            return 0;
        // Where the style puts the title, then as much room on its right as
        // on its left.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return title.left() + textWidth(metrics, box->title()) + title.left();
    }
    const auto *button = qobject_cast<const QAbstractButton *>(&w);
    if (!button || button->text().isEmpty())
        return 0;
    const int text = textWidth(metrics, button->text());
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    if (qobject_cast<const QCheckBox *>(button)) {
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
               + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button) + icon + text;
    }
    if (qobject_cast<const QRadioButton *>(button)) {
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
               + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button) + icon + text;
    }
    const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                        + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    if (const auto *tool = qobject_cast<const QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return 0;
        if (tool->toolButtonStyle() == Qt::ToolButtonTextOnly)
            return text + margins;
    }
    return text + icon + margins;
}

QString nameOf(const QWidget &w)
{
    const QString name = w.objectName().isEmpty() ? QStringLiteral("<unnamed>") : w.objectName();
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w.metaObject()->className()));
}

QString captionOf(const QWidget &w)
{
    if (const auto *label = qobject_cast<const QLabel *>(&w))
        return label->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(&w))
        return box->title();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&w))
        return button->text();
    return QString();
}

// The captions of the window's shown controls that do not fit, one line each.
QStringList cutCaptions(const QWidget &window, const QString &windowName)
{
    QStringList cut;
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window))
            continue;
        const int needed = neededWidth(*w);
        if (needed > w->width()) {
            cut << QStringLiteral("%1: %2 \"%3\" needs %4 px, is %5 px wide")
                       .arg(windowName, nameOf(*w), QString(captionOf(*w)).replace(QLatin1Char('\n'), QLatin1String("\\n")))
                       .arg(needed)
                       .arg(w->width());
        }
    }
    return cut;
}

// Every page of the window's tabs in turn, so that the controls of each are
// shown once.
QStringList cutCaptionsOnEveryPage(QWidget &window, const QString &windowName)
{
    QStringList cut = cutCaptions(window, windowName);
    for (QTabWidget *tabs : window.findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (const QString &line : cutCaptions(window, windowName + QLatin1Char('/') + tabs->tabText(i)))
                if (!cut.contains(line))
                    cut << line;
        }
    }
    return cut;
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

// The factory keeps the arguments for as long as the test row, so a dialog
// that keeps a reference to one reads it while it lives.
template <typename Dialog, typename... Args>
WindowFactory modal(Args... args)
{
    return [=]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<Dialog>(args...);
        dialog->OnInitDialog();
        return dialog;
    };
}

} // namespace

Q_DECLARE_METATYPE(WindowFactory)

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { InProcessWire::uninstallAll(); }

    void captionsFit_data()
    {
        QTest::addColumn<WindowFactory>("make");
        static const DeviceTable devices = threeDevices();
        QTest::newRow("main window") << WindowFactory([] {
            auto window = std::make_unique<CQMV_USERDlg>();
            window->OnInitDialog();
            return std::unique_ptr<QWidget>(std::move(window));
        });
        QTest::newRow("port dialog") << modal<CAboutDlg>(nullptr);
        QTest::newRow("device list editor") << modal<EditE>(devices, qint16(3), kPort, nullptr);
        QTest::newRow("device entry") << WindowFactory([] {
            DeviceEntryRequest request;
            request.name = QStringLiteral("East");
            request.address = 11;
            request.entriesToCheck = 3;
            // The dialog keeps a reference to the table: the one that lives on.
            auto dialog = std::make_unique<EditE_Dlg>(devices, request, kPort);
            dialog->OnInitDialog();
            return std::unique_ptr<QWidget>(std::move(dialog));
        });
        QTest::newRow("More") << modal<MoreMore>(devices, inputs(), nullptr);
        QTest::newRow("fault record") << modal<FltDLG>(devices, inputs(), nullptr);
        QTest::newRow("information") << modal<InfDLG>(devices, inputs(), nullptr);
        QTest::newRow("daily energy") << modal<gcDLG>(devices, inputs(), nullptr);
        QTest::newRow("diagnostic") << modal<Diagnostic>(devices, inputs(), nullptr);
        QTest::newRow("parameter settings") << modal<PramDlg>(nullptr);
        QTest::newRow("multi-site overview") << modal<MulS>(devices, qint16(3), qint16(1), kPort, nullptr);
        QTest::newRow("multi-site selection") << WindowFactory([] {
            const OverviewSelection selection(DeviceList(devices, 3), {{0, 3000, 1500}});
            return modal<IstRmvDLG>(selection, kPort, nullptr)();
        });
        QTest::newRow("transfer") << modal<MyWrite>(nullptr);
        QTest::newRow("history") << WindowFactory([] {
            return std::unique_ptr<QWidget>(std::make_unique<HistoryWindow>(QStringLiteral("history.sqlite")));
        });
        // With its tabs, device check boxes and day controls shown.
        QTest::newRow("history with a day recorded") << WindowFactory([] {
            HistoryDemo demo;
            demo.days = 1;
            WriteHistoryDemoStore(QStringLiteral("recorded.sqlite"), demo);
            return std::unique_ptr<QWidget>(std::make_unique<HistoryWindow>(QStringLiteral("recorded.sqlite")));
        });
    }

    void captionsFit()
    {
        QFETCH(WindowFactory, make);
        WorkingFolder folder;
        Bench bench;
        std::unique_ptr<QWidget> window = make();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QStringList cut = cutCaptionsOnEveryPage(*window, QString::fromLatin1(QTest::currentDataTag()));
        // To look at: on a real display (an Xvfb), each window as the screen
        // shows it, into QMV_LAYOUT_SHOTS.
        const QString shots = qEnvironmentVariable("QMV_LAYOUT_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            const QString name = QStringLiteral("%1/%2_%3.png")
                                     .arg(shots, qEnvironmentVariable("QMV_TEST_LANGUAGE", QStringLiteral("en")),
                                          QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), name});
        }
        QVERIFY2(cut.isEmpty(), qPrintable(QLatin1Char('\n') + cut.join(QLatin1Char('\n'))));
        // The controls were measured in the language asked for.
        const bool chinese = qEnvironmentVariable("QMV_TEST_LANGUAGE") == QLatin1String("zh_CN");
        QCOMPARE(Texts().statusGroup == QStringLiteral("Status"), !chinese);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // As the program starts: an 8-point dialog font.
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    UiTranslation translation;
    const std::optional<UiLanguage> language = UiLanguageFromCode(qEnvironmentVariable("QMV_TEST_LANGUAGE", QStringLiteral("en")));
    if (!language || !translation.install(*language)) {
        qCritical("QMV_TEST_LANGUAGE: no such language, or its translation is missing");
        return 2;
    }
    TestLayout test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_layout.moc"
