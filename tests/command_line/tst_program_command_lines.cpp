// qmv_user, qmv_monitor and qmv_sim as a shell starts them, on a machine
// without a display: --help and --version answer and end, a wrong option
// ends with exit status 2 and says which.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    // Stays -1 for a program that did not start, hung or crashed, so neither the check for 0 nor
    // the one for 2 can pass by accident.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestProgramCommandLines : public QObject
{
    Q_OBJECT

    // An empty working folder: the monitor reads its settings from there.
    QTemporaryDir m_folder;

    // Starts one program, waits for its end and hands back status and output. It checks nothing
    // itself: QVERIFY2 returns without a value, so it has to stand in the void test functions.
    Run run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is kept, since the programs may need entries such as the
        // library path to start at all.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_folder.path());
        process.start(program, arguments);
        Run result;
        // False after 30 seconds, but also when the program could not be started; both give the
        // untouched Run with empty texts.
        if (!process.waitForFinished(30'000)) {
            process.kill();
            // Waits for the killed process to be gone, as QProcess must not be destroyed while its
            // program still runs.
            process.waitForFinished();
            return result;
        }
        // After a crash exitCode() means nothing, so -1 takes its place.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // One row per program, shared by the three _data functions; each test fetches just the columns
    // it uses.
    static void addPrograms()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ownOption"); // one option its help must list
        QTest::newRow("qmv_user") << QStringLiteral(QMV_USER_PROGRAM) << "qmv_user" << "--com";
        QTest::newRow("qmv_monitor") << QStringLiteral(QMV_MONITOR_PROGRAM) << "qmv_monitor" << "--mqtt";
        QTest::newRow("qmv_sim") << QStringLiteral(QMV_SIM_PROGRAM) << "qmv_sim" << "--link";
    }

private slots:
    // When this fails, Qt Test skips the other tests, so no program runs without its folder.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void help_data() { addPrograms(); }
    void help()
    {
        QFETCH(QString, program);
        QFETCH(QString, ownOption);
        for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Run r = run(program, {option});
            QVERIFY2(r.exitCode == 0, qPrintable(option + QLatin1Char(' ') + r.err));
            QVERIFY2(r.out.startsWith(QLatin1String("Usage: ")), qPrintable(r.out));
            for (const QString &listed : {ownOption, QStringLiteral("--help"), QStringLiteral("--version")})
                QVERIFY2(r.out.contains(listed), qPrintable(listed));
            // Even a stray warning on standard error fails the test, though the status is 0.
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        }
    }

    void version_data() { addPrograms(); }
    void version()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        for (const QString &option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
            const Run r = run(program, {option});
            QVERIFY2(r.exitCode == 0, qPrintable(option + QLatin1Char(' ') + r.err));
            // The whole output is compared, so a second line or a missing line end fails too.
            QCOMPARE(r.out, name + QStringLiteral(" " QMV_PROJECT_VERSION "\n"));
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        }
    }

    void unknownOption_data() { addPrograms(); }
    void unknownOption()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        // Beside a good option too: none of them starts on a mistake.
        for (const QStringList &arguments : {QStringList{"--colour"}, QStringList{"--com", "1=/tmp/b", "--colour=red"}}) {
            const Run r = run(program, arguments);
            QVERIFY2(r.exitCode == 2, qPrintable(arguments.join(' ') + QLatin1Char(' ') + r.err));
            QVERIFY2(r.err.startsWith(name + QStringLiteral(": ")), qPrintable(r.err));
            // The message has to name the wrong option, not just report a mistake.
            QVERIFY2(r.err.contains(QLatin1String("colour")), qPrintable(r.err));
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        }
    }
};

QTEST_GUILESS_MAIN(TestProgramCommandLines)
#include "tst_program_command_lines.moc"
