// qmv_user's command line as read before any window: what starts the
// windows, what goes to the history export, and what is refused with the
// option named.

#include "user_command_line.h"

#include <QTest>

// QTest keeps table values by their metatype, so the enum is declared here, at global scope and
// ahead of the first addColumn that uses it.
Q_DECLARE_METATYPE(UserCommandLine::Action)

class TestUserCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the arguments as typed after the program name, the action expected, and a
    // piece of the message when the line is refused.
    void read_data()
    {
        using Action = UserCommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<UserCommandLine::Action>("action");
        QTest::addColumn<QString>("error"); // what the message holds; empty when accepted

        QTest::newRow("nothing") << QStringList{} << Action::Run << "";
        QTest::newRow("com, separate value") << QStringList{"--com", "1=/tmp/bus"} << Action::Run << "";
        // Only the first equals sign ends the option's name; the later one belongs to the value
        // 1=/tmp/bus.
        QTest::newRow("com, joined value") << QStringList{"--com=1=/tmp/bus"} << Action::Run << "";
        // The option may be repeated and its two spellings mixed; 50 is the highest port number
        // accepted.
        QTest::newRow("com repeated, gateway") << QStringList{"--com", "1=/dev/ttyUSB0", "--com=50=tcp://10.0.0.5:8899"}
                                               << Action::Run << "";
        QTest::newRow("desktop entry") << QStringList{"--data-folder"} << Action::Run << "";
        QTest::newRow("lang") << QStringList{"--lang", "zh_CN"} << Action::Run << "";
        QTest::newRow("lang joined") << QStringList{"--lang=en", "--com", "2=/tmp/b"} << Action::Run << "";
        // Taken by the application object before the program reads on.
        QTest::newRow("qt platform") << QStringList{"-platform", "offscreen", "--com", "1=/tmp/b"} << Action::Run << "";
        // -style takes the next word as its value and -reverse takes none, so Fusion must not
        // count as a stray argument.
        QTest::newRow("qt style, reverse") << QStringList{"-style", "Fusion", "-reverse"} << Action::Run << "";
        // --export-history alone decides the action; the other options here only go along with it.
        QTest::newRow("export") << QStringList{"--data-folder", "--export-history", "out.csv", "--device", "Roof",
                                               "--from", "2026-12-01", "--to", "2026-12-02", "--daily"}
                                << Action::ExportHistory << "";
        // The export tells its own mistakes.
        QTest::newRow("export, no device") << QStringList{"--export-history", "out.csv"} << Action::ExportHistory << "";

        QTest::newRow("help") << QStringList{"--help"} << Action::ShowHelp << "";
        QTest::newRow("help, short") << QStringList{"-h"} << Action::ShowHelp << "";
        // Help wins over options that are valid in themselves.
        QTest::newRow("help beside others") << QStringList{"--com", "1=/tmp/b", "--help"} << Action::ShowHelp << "";
        QTest::newRow("version") << QStringList{"--version"} << Action::ShowVersion << "";
        QTest::newRow("version, short") << QStringList{"-v"} << Action::ShowVersion << "";

        QTest::newRow("unknown") << QStringList{"--colour"} << Action::Refuse << "colour";
        // A mistake outranks help: the unknown option is refused although --help comes first.
        QTest::newRow("unknown beside help") << QStringList{"--help", "--colour"} << Action::Refuse << "colour";
        QTest::newRow("stray argument") << QStringList{"QMV_USE.INI"} << Action::Refuse << "QMV_USE.INI";
        QTest::newRow("com without value") << QStringList{"--com"} << Action::Refuse << "--com";
        QTest::newRow("com without path") << QStringList{"--com", "1="} << Action::Refuse
                                          << "--com expects n=PATH with n from 1 to 50";
        // One past the limit of 50. The message quotes the value as it was given, with its own
        // equals sign.
        QTest::newRow("com out of range") << QStringList{"--com=51=/tmp/b"} << Action::Refuse
                                          << "--com expects n=PATH with n from 1 to 50, got \"51=/tmp/b\"";
        QTest::newRow("lang unknown") << QStringList{"--lang", "fr"} << Action::Refuse
                                      << "--lang expects en or zh_CN, got \"fr\"";
        QTest::newRow("lang without value") << QStringList{"--lang"} << Action::Refuse << "--lang";
        // The device is refused for want of --export-history; the opposite case, an export without
        // a device, passes here.
        QTest::newRow("export option alone") << QStringList{"--device", "Roof"} << Action::Refuse
                                             << "--device goes with --export-history";
        // --data-folder is a plain flag, so a joined value is refused and not ignored.
        QTest::newRow("flag with value") << QStringList{"--data-folder=/tmp"} << Action::Refuse << "--data-folder";
    }

    void read()
    {
        QFETCH(QStringList, arguments);
        QFETCH(UserCommandLine::Action, action);
        QFETCH(QString, error);
        // Puts the program's name at index 0, where an application's argument list has it, so the
        // reader does not take the first real argument for it. QFETCH made a local copy, so the
        // table row stays as it was.
        arguments.prepend(QStringLiteral("qmv_user"));
        const UserCommandLine line = UserCommandLine::read(arguments);
        QCOMPARE(line.action(), action);
        // Every string contains the empty one, so contains() would pass for any message; accepted
        // lines need their own check that there is no error.
        if (error.isEmpty())
            QVERIFY2(line.error().isEmpty(), qPrintable(line.error()));
        else
            QVERIFY2(line.error().contains(error), qPrintable(line.error()));
    }

    // Every option the program takes is in the help, Qt's own are not.
    void helpListsTheOptions()
    {
        const QString help = UserCommandLine::helpText();
        QVERIFY2(help.startsWith(QLatin1String("Usage: qmv_user ")), qPrintable(help));
        // The option's name serves as the failure message, so a failed check tells which one the
        // help lacks.
        for (const char *option : {"--help", "--version", "--data-folder", "--lang", "--com", "--export-history",
                                   "--device", "--from", "--to", "--daily"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // These stay out of the help although read() accepts Qt options such as -platform, as the
        // rows above show.
        QVERIFY(!help.contains(QLatin1String("--platform")));
        QVERIFY(!help.contains(QLatin1String("--widgetcount")));
    }
};

// Needs only a QCoreApplication and no display: the Qt options in the table are plain strings
// handed to read(), not options of this test program.
QTEST_GUILESS_MAIN(TestUserCommandLine)
#include "tst_user_command_line.moc"
