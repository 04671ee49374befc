// qmv_user --export-history from end to end: the built program, started
// without a display in a working folder that holds a store the test made.

#include "history_samples.h"
#include "history_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the built program as a separate process for each data row and judges it by exit code,
// standard error and the file it leaves behind. initTestCase puts equal stores in a working folder
// and in a data folder, and run then picks the place to look from the arguments. The expected
// counts follow from makeStore's start time and spacing taken in Berlin time, so the store, the TZ
// setting and the table in run_data have to change together. The comma in the device name makes it
// a field that needs quoting.
const QString kDevice = QStringLiteral("Roof, east");

} // namespace

class TestHistoryExportCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The working folder with the store, and the user data folder the
    // desktop start works in ($XDG_DATA_HOME/QMV_USER) with one too.
    QString workingFolder() const { return m_dir.filePath(QStringLiteral("work")); }
    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }

    // QVERIFY returns from this function alone; a failure here still marks initTestCase as failed,
    // which keeps the data rows from running.
    static void makeStore(const QString &folder)
    {
        QVERIFY(QDir().mkpath(folder));
        // This is 23:50 on 9 June in Berlin, so the next sample falls exactly on local midnight.
        const qint64 from = UtcMs("2026-06-09T21:50:00Z");
        VirtualUtcClock clock(from);
        HistorySettings settings;
        settings.nowUtcMs = clock.function();
        HistoryStore store(QDir(folder).filePath(QLatin1String(kHistoryFileName)), settings);
        // Six samples an hour for 26 hours, both ends included: 157 in all, up to 01:50 on 11 June
        // in Berlin. Samples 1 to 144 belong to 10 June, and three local dates have samples.
        for (int k = 0; k <= 6 * 26; ++k) {
            store.append(SampleAt(from + k * 600'000, kDevice,
                                  RegistersWith({{LiveSlot::PvVoltage, 2000}, {LiveSlot::MpptCurrent, 10},
                                                 {LiveSlot::BatteryVoltage, 500}}),
                                  600'000));
        }
        // The second device is there for the unknown-device message, which has to list both names.
        store.append(SampleAt(from, QStringLiteral("Shed"), RegistersWith({}), 600'000, 2));
    }

private slots:
    void initTestCase()
    {
        makeStore(workingFolder());
        // The content equals that of the working folder, so the row count cannot tell the two
        // apart; the place where out.csv appears does.
        makeStore(QDir(dataHome()).filePath(QStringLiteral("QMV_USER")));
    }

    void run_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lines"); // of the file; -1: no file
        const QStringList june10{"--from", "2026-06-10", "--to", "2026-06-10"};
        // In this table, 0 is a written file, 1 a valid request the store cannot meet, and 2
        // arguments that are wrong in themselves. Lines are the rows plus the header: 144 + 1
        // here, 3 + 1 for the daily export.
        QTest::newRow("samples") << (QStringList{"--export-history", "out.csv", "--device", kDevice} + june10) << 0
                                 << QStringLiteral("144 rows written") << 145;
        QTest::newRow("daily") << (QStringList{"--export-history", "out.csv", "--device", kDevice, "--daily", "--from",
                                               "2026-06-09", "--to", "2026-06-11"})
                               << 0 << QStringLiteral("3 days written") << 4;
        QTest::newRow("data folder") << (QStringList{"--data-folder", "--export-history", "out.csv", "--device", kDevice}
                                         + june10)
                                     << 0 << QStringLiteral("144 rows written") << 145;
        QTest::newRow("unknown device") << (QStringList{"--export-history", "out.csv", "--device", "Barn"} + june10) << 1
                                        << QStringLiteral("no device named \"Barn\"; it holds \"Roof, east\", \"Shed\"")
                                        << -1;
        QTest::newRow("no samples in the range")
            << (QStringList{"--export-history", "out.csv", "--device", kDevice, "--from", "2026-07-01", "--to", "2026-07-31"})
            << 1 << QStringLiteral("no samples of Roof, east from 2026-07-01 to 2026-07-31") << -1;
        QTest::newRow("not a date")
            << (QStringList{"--export-history", "out.csv", "--device", kDevice, "--from", "2026-02-30", "--to", "2026-03-01"})
            << 2 << QStringLiteral("--from 2026-02-30 is not a date") << -1;
        QTest::newRow("from after to")
            << (QStringList{"--export-history", "out.csv", "--device", kDevice, "--from", "2026-06-11", "--to", "2026-06-10"})
            << 2 << QStringLiteral("--from 2026-06-11 is after --to 2026-06-10") << -1;
        QTest::newRow("device missing") << (QStringList{"--export-history", "out.csv"} + june10) << 2
                                        << QStringLiteral("--device is missing") << -1;
    }

    void run()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(int, lines);
        const QString out = QDir(workingFolder()).filePath(QStringLiteral("out.csv"));
        // The data rows share one folder, so a file left by an earlier row would make the check
        // for no file fail.
        QFile::remove(out);

        QProcess program;
        // No display of any kind: the export must not need one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // Fixes what a local day means to the program. In UTC the recording ends at 23:50 on 10
        // June; in Berlin it reaches 11 June, the third day of the daily export.
        environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        program.setProcessEnvironment(environment);
        // With --data-folder the program works in the data folder: the
        // file goes there, named as given.
        const bool dataFolder = arguments.contains(QStringLiteral("--data-folder"));
        const QString written = dataFolder ? QDir(dataHome()).filePath(QStringLiteral("QMV_USER/out.csv")) : out;
        QFile::remove(written);
        program.setWorkingDirectory(workingFolder());
        // The arguments go as a list without a shell, so the device name with its comma and space
        // stays one argument.
        program.start(QStringLiteral(QMV_USER_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(60'000));
        // Read before the checks so that a failing one can print it. The "rows written" messages
        // of successful runs are expected on standard error too.
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        if (lines < 0) {
            QVERIFY(!QFile::exists(written));
            return;
        }
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Counts line ends in the raw bytes, the header's included.
        QCOMPARE(file.readAll().count("\r\n"), lines);
    }
};

QTEST_GUILESS_MAIN(TestHistoryExportCommand)
#include "tst_history_export_command.moc"
