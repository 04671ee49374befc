// The program started on the simulated inverters in each language: with
// --lang zh_CN the main window is in Chinese and shows live values in it;
// with --lang en, even on a Chinese desktop, every caption is byte for byte
// what the program shows without any translation.
//
// The text set and the translators are taken once per process, so each start
// is a copy of this test program (QMV_TEST_LANGUAGE_RUN set): it runs the
// program's own start-up with the command line given, and, once the main
// window shows live values, writes every caption and value to stdout.

#include "application.h"
#include "config_file.h"
#include "main_window_ids.h"
#include "modal_dialog.h"
#include "qmv_userdlg.h"
#include "sim_process.h"
#include "texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kRunVariable = QStringLiteral("QMV_TEST_LANGUAGE_RUN");

// A caption without its mnemonic, "(&F)" or the '&' before a letter: the
// words are what is compared.
QString withoutMnemonic(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&[^&]\\)")));
    return text.remove(QLatin1Char('&'));
}

QString escaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// The copy: the program's start-up, the port dialog answered with OK, and the
// main window read once it shows values of the device.
int runProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    bool reachedWindow = false;
    bool sawValues = false;
    ModalDialogDriver driver([&](ModalDialog &dialog) {
        auto *window = qobject_cast<CQMV_USERDlg *>(&dialog);
        if (!window) {
            if (auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton")))
                ok->click();
            return dialog.result();
        }
        reachedWindow = true;
        // The grid input's status, read from the device.
        auto *gridInput = qobject_cast<QLineEdit *>(window->control(1015));
        sawValues = gridInput && QTest::qWaitFor([&] { return !gridInput->text().isEmpty(); }, 10000);
        for (const QWidget *w : window->findChildren<QWidget *>()) {
            QString text;
            if (const auto *label = qobject_cast<const QLabel *>(w))
                text = label->text();
            else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
                text = button->text();
            else if (const auto *box = qobject_cast<const QGroupBox *>(w))
                text = box->title();
            // The link's counts change from one start to the next.
            if (!text.isEmpty() && w->objectName() != QLatin1String("linkStatusLine"))
                out << "caption\t" << w->objectName() << '\t' << escaped(withoutMnemonic(text)) << '\n';
        }
        out << "grid input\t" << escaped(gridInput ? gridInput->text() : QString()) << '\n';
        out.flush();
        return int(QDialog::Rejected);
    });
    QStringList arguments = QApplication::arguments();
    const int code = RunApplication(arguments);
    return reachedWindow && !sawValues ? 3 : code;
}

struct Run
{
    int exitCode = -1;
    QStringList captions;
    QString gridInput;
    QString errors;
};

} // namespace

class TestLanguageEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Starts the program in the folder on the simulator, with the desktop's
    // language and the command line's.
    Run start(const QString &folder, const QString &desktopLanguage, const QStringList &arguments)
    {
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRunVariable, QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LANG"), desktopLanguage);
        environment.remove(QStringLiteral("LANGUAGE"));
        if (desktopLanguage != QLatin1String("C"))
            environment.insert(QStringLiteral("LANGUAGE"), desktopLanguage.section(QLatin1Char('.'), 0, 0));
        environment.remove(QStringLiteral("LC_ALL"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        copy.setProcessEnvironment(environment);
        copy.setWorkingDirectory(folder);
        copy.start(QCoreApplication::applicationFilePath(),
                   QStringList{QStringLiteral("--com"), QStringLiteral("1=") + m_sim->linkPath()} + arguments);
        Run run;
        if (!copy.waitForFinished(60000)) {
            copy.kill();
            copy.waitForFinished();
        }
        run.exitCode = copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1;
        run.errors = QString::fromUtf8(copy.readAllStandardError());
        for (const QString &line : QString::fromUtf8(copy.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("caption\t")))
                run.captions << line.mid(8);
            else if (line.startsWith(QLatin1String("grid input\t")))
                run.gridInput = line.mid(11);
        }
        return run;
    }

    QString newFolder()
    {
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        const QString path = m_folders.back()->path();
        StoredSettings settings;
        settings.portIndex = 0;
        settings.devices[0] = {QStringLiteral("Roof"), 1};
        settings.deviceCount = 1;
        settings.selectedDevice = 0;
        if (!ConfigFile(path + QStringLiteral("/QMV_USE.INI")).SaveConfig(settings))
            return QString();
        return path;
    }

    std::unique_ptr<SimProcess> m_sim;
    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    Run m_untranslated;

private slots:
    void initTestCase()
    {
        m_sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--stations"), QStringLiteral("1")});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
        // Today's program: an English desktop, no choice made.
        const QString folder = newFolder();
        QVERIFY(!folder.isEmpty());
        m_untranslated = start(folder, QStringLiteral("C"), {});
        QVERIFY2(m_untranslated.exitCode == 0, qPrintable(m_untranslated.errors));
        QVERIFY(m_untranslated.captions.contains(QStringLiteral("deviceGroup\tSeclet Device")));
        QVERIFY(m_untranslated.captions.contains(QStringLiteral("addEditDevicesButton\tAdd editing\\n device")));
        QCOMPARE(m_untranslated.gridInput, QStringLiteral("Have"));
    }

    void englishOnAChineseDesktopIsTodaysText()
    {
        const Run run = start(newFolder(), QStringLiteral("zh_CN.UTF-8"), {QStringLiteral("--lang"), QStringLiteral("en")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(run.captions, m_untranslated.captions);
        QCOMPARE(run.gridInput, m_untranslated.gridInput);
    }

    void chineseWithLiveValues_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--lang zh_CN") << QStringLiteral("C") << QStringList{QStringLiteral("--lang"), QStringLiteral("zh_CN")};
        QTest::newRow("--lang=zh_CN") << QStringLiteral("C") << QStringList{QStringLiteral("--lang=zh_CN")};
        QTest::newRow("Chinese desktop") << QStringLiteral("zh_CN.UTF-8") << QStringList{};
    }

    void chineseWithLiveValues()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, arguments);
        const Run run = start(newFolder(), desktop, arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY2(run.captions.contains(QStringLiteral("deviceGroup\t选择设备")), qPrintable(run.captions.join(QLatin1Char('\n'))));
        QVERIFY(run.captions.contains(QStringLiteral("commandFaultResetButton\t故障复位")));
        QCOMPARE(run.gridInput, QStringLiteral("有"));
        // The same controls, each with a caption of its own language.
        QCOMPARE(run.captions.size(), m_untranslated.captions.size());
        for (qsizetype i = 0; i < run.captions.size(); ++i)
            QCOMPARE(run.captions[i].section(QLatin1Char('\t'), 0, 0), m_untranslated.captions[i].section(QLatin1Char('\t'), 0, 0));
    }

    void choiceFromTheMenuTakenAtTheNextStart()
    {
        const QString folder = newFolder();
        QFile side(folder + QStringLiteral("/QMV_PORTS.INI"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write("[Display]\nLanguage=zh_CN\n");
        side.close();
        const Run kept = start(folder, QStringLiteral("C"), {});
        QVERIFY2(kept.exitCode == 0, qPrintable(kept.errors));
        QCOMPARE(kept.gridInput, QStringLiteral("有"));
        // The command line over the kept choice.
        const Run overridden = start(folder, QStringLiteral("C"), {QStringLiteral("--lang"), QStringLiteral("en")});
        QVERIFY2(overridden.exitCode == 0, qPrintable(overridden.errors));
        QCOMPARE(overridden.captions, m_untranslated.captions);
    }

    void unknownLanguageRefused()
    {
        const Run run = start(newFolder(), QStringLiteral("C"), {QStringLiteral("--lang"), QStringLiteral("fr")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(QStringLiteral("--lang expects en or zh_CN")), qPrintable(run.errors));
        QVERIFY(run.captions.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("QMV_TEST_LANGUAGE_RUN"))
        return runProgram(argc, argv);
    QApplication app(argc, argv);
    TestLanguageEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_language_end_to_end.moc"
