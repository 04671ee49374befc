// QMV_MONITOR.INI and the command line: what they set, and every mistake
// told with where it is and how to put it right; the password file.

#include "monitor_settings.h"
#include "password_file.h"
#include "serial_port_resolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how a settings file and command line arguments become one set of monitor settings, and
// how mistakes in them are told. Real files are written into one temporary folder shared by the
// whole run and read through MonitorSettingsReader; the tests then look at the loaded values or at
// the error list. The password file is also read directly through PasswordFile. In the
// table-driven tests the slot ending in _data supplies rows, and Qt Test calls its partner once
// per row. Ports given with --com are kept by SerialPortResolver outside the loaded settings, so
// they are cleared after each test.
class TestMonitorSettings : public QObject
{
    Q_OBJECT

private:
    // One test object serves all slots, so files stay here from test to test and go when the
    // object is destroyed.
    QTemporaryDir m_dir;
    // Counts the calls of readFile and names their folders: the first settings file is
    // 1/QMV_MONITOR.INI, the second 2/QMV_MONITOR.INI.
    int m_files = 0;

    // Writes the content under m_dir and returns the full path. A name with a folder in it needs
    // that folder to exist, since opening a file creates none. Writing to a name again replaces
    // the old content.
    QString writeFile(const QString &name, const QByteArray &content, QFile::Permissions permissions = {})
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        // Empty flags leave the permissions the system gave the file. Otherwise the whole set is
        // replaced, so a bit set for an earlier row does not linger when the same name is written
        // again.
        if (permissions)
            file.setPermissions(permissions);
        return path;
    }

    MonitorSettingsLoad readFile(const QByteArray &content, const QStringList &arguments = {})
    {
        // A folder of its own each time: QSettings keeps what it read of a
        // path, and a file written again within the same second at the same
        // size looks unchanged to it.
        const QString folder = QString::number(++m_files);
        QDir(m_dir.path()).mkdir(folder);
        return MonitorSettingsReader::read(writeFile(folder + QStringLiteral("/QMV_MONITOR.INI"), content), arguments);
    }

private slots:
    // Qt Test runs this after each test function and each data row. A COM port mapped by one test
    // would otherwise still resolve to that path in the next.
    void cleanup() { SerialPortResolver::clearOverrides(); }

    void everyKeyFromTheFile()
    {
        // The owner's bits alone are needed here: with group or others allowed to read, the load
        // would fail, as the passwordFile rows show.
        const QString password = writeFile(QStringLiteral("pass"), "s3cret\n", QFile::ReadOwner | QFile::WriteOwner);
        // A lone header line is enough, because loading the settings asks for a readable file and
        // not for a usable certificate.
        const QString ca = writeFile(QStringLiteral("ca.pem"), "-----BEGIN CERTIFICATE-----\n");
        // The comment line and the blanks around the equals sign in "interval = 30" are part of
        // the test. Both paths go in with one arg() call, so a percent sign in the first path
        // cannot be taken for a place marker.
        const MonitorSettingsLoad load = readFile(QStringLiteral("; the roof\n"
                                                                 "port=tcp://192.168.1.50:8899\n"
                                                                 "interval = 30\n"
                                                                 "history=off\n"
                                                                 "mqtt=mqtts://broker.lan\n"
                                                                 "client_id=roof_pi\n"
                                                                 "topic_prefix=site/roof\n"
                                                                 "discovery_prefix=ha\n"
                                                                 "ca_file=%1\n"
                                                                 "username=qmv\n"
                                                                 "password_file=%2\n"
                                                                 "commands=on\n")
                                                      .arg(ca, password)
                                                      .toUtf8());
        QVERIFY2(load.ok(), qPrintable(load.errors.join('\n')));
        const MonitorSettings &s = load.settings;
        QCOMPARE(s.port, QStringLiteral("tcp://192.168.1.50:8899"));
        QCOMPARE(s.intervalSeconds, 30);
        QCOMPARE(s.history, false);
        // The file names no port, so the 8883 shows that the default for mqtts was filled in.
        QCOMPARE(s.broker->toUrl(), QStringLiteral("mqtts://broker.lan:8883"));
        QCOMPARE(s.clientId, QStringLiteral("roof_pi"));
        QCOMPARE(s.topicPrefix, QStringLiteral("site/roof"));
        QCOMPARE(s.discoveryPrefix, QStringLiteral("ha"));
        QCOMPARE(s.caFile, ca);
        QCOMPARE(s.username, QStringLiteral("qmv"));
        QCOMPARE(s.passwordFile, password);
        QVERIFY(s.commands);
    }

    void defaultsWithoutAFile()
    {
        // The file was never written: a missing settings file is no mistake and leaves the
        // defaults.
        const MonitorSettingsLoad load = MonitorSettingsReader::read(m_dir.filePath(QStringLiteral("none.ini")), {});
        QVERIFY(load.ok());
        QVERIFY(load.settings.port.isEmpty());
        QVERIFY(!load.settings.intervalSeconds);
        QVERIFY(!load.settings.history);
        QVERIFY(!load.settings.broker);
        QCOMPARE(load.settings.topicPrefix, QStringLiteral("qmv"));
        QCOMPARE(load.settings.discoveryPrefix, QStringLiteral("homeassistant"));
        // Only the start is compared, so the rest of the default id may differ without failing the
        // test.
        QVERIFY(load.settings.clientId.startsWith(QStringLiteral("qmv_monitor")));
        QVERIFY(!load.settings.commands);
    }

    // Each mistake is told, all of them at once, with the line or key.
    void mistakesInTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The parts are later searched in all messages joined together, so a row fixes their
        // number and wording but not their order.
        QTest::addColumn<QStringList>("expected"); // one part of each message, in order

        QTest::newRow("garbage line") << QByteArray("port=COM1\nthis is not a setting\n")
                                      << QStringList{"line 2: \"this is not a setting\" is no key=value line"};
        QTest::newRow("binary garbage") << QByteArray("\x01\x02\x03\xff\xfe\n")
                                        << QStringList{"line 1:"};
        QTest::newRow("a section") << QByteArray("[Monitor]\nport=COM1\n")
                                   << QStringList{"line 1: \"[Monitor]\": the keys stand at the top of the file"};
        QTest::newRow("unknown key") << QByteArray("prot=COM1\n") << QStringList{"prot: unknown key; the keys are port,"};
        QTest::newRow("key without name") << QByteArray("=COM1\n") << QStringList{"line 1"};
        // The interval rows stand on both sides of the allowed range of 2 to 300: 1 and 301 are
        // the nearest whole numbers outside it.
        QTest::newRow("interval not a number") << QByteArray("interval=ten\n")
                                               << QStringList{"interval: \"ten\" is no interval: a whole number of seconds from 2 to 300"};
        QTest::newRow("interval too short") << QByteArray("interval=1\n") << QStringList{"interval: \"1\" is no interval"};
        QTest::newRow("interval too long") << QByteArray("interval=301\n") << QStringList{"\"301\" is no interval"};
        QTest::newRow("switch") << QByteArray("history=maybe\n") << QStringList{"history: \"maybe\" is neither on nor off"};
        QTest::newRow("commands switch") << QByteArray("commands=2\n") << QStringList{"commands: \"2\" is neither on nor off"};
        QTest::newRow("port garbage") << QByteArray("port=usb\n") << QStringList{"port: \"usb\" is no port: write COMn"};
        QTest::newRow("port beyond COM50") << QByteArray("port=COM51\n") << QStringList{"\"COM51\" is no port"};
        QTest::newRow("gateway malformed") << QByteArray("port=tcp://gateway\n") << QStringList{"\"tcp://gateway\" is no port"};
        QTest::newRow("broker scheme") << QByteArray("mqtt=http://broker\n") << QStringList{"mqtt: \"http://broker\" is no broker address: the scheme is http"};
        QTest::newRow("password in the url") << QByteArray("mqtt=mqtt://u:p@broker\n") << QStringList{"does not belong in it"};
        // QSettings splits an unquoted value at its commas, so this one arrives as a list and not
        // as a text.
        QTest::newRow("a list") << QByteArray("mqtt=mqtt://a, mqtt://b\n") << QStringList{"mqtt: one value expected, not a list"};
        QTest::newRow("wildcard prefix") << QByteArray("topic_prefix=qmv/#\n") << QStringList{"topic_prefix: \"qmv/#\" is no topic prefix"};
        QTest::newRow("slash prefix") << QByteArray("discovery_prefix=/ha\n") << QStringList{"discovery_prefix: \"/ha\" is no topic prefix"};
        // The address has to be mqtts here. With plain mqtt the ca_file would bring a second
        // message, and the count of messages would no longer match.
        QTest::newRow("missing ca file") << QByteArray("mqtt=mqtts://b\nca_file=/nonexistent/ca.pem\n")
                                         << QStringList{"ca_file: /nonexistent/ca.pem is no readable file"};
        // The path of this source file serves as a file that exists, which leaves the missing TLS
        // as the only mistake.
        QTest::newRow("ca file without tls") << QByteArray("mqtt=mqtt://b\nca_file=" + QFile::encodeName(QStringLiteral(__FILE__)) + "\n")
                                             << QStringList{"ca_file is set, but mqtt is no mqtts:// address"};
        QTest::newRow("several at once") << QByteArray("prot=COM1\ninterval=x\nnonsense\n")
                                         << QStringList{"line 3", "interval: \"x\"", "prot: unknown key"};
    }

    void mistakesInTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        const MonitorSettingsLoad load = readFile(content);
        QVERIFY(!load.ok());
        const QString all = load.errors.join(QLatin1Char('\n'));
        // The exact count also catches a mistake told twice, or one that drags a second message
        // along.
        QCOMPARE(load.errors.size(), expected.size());
        for (const QString &part : expected)
            QVERIFY2(all.contains(part), qPrintable(all));
    }

    void commandLineWins()
    {
        const MonitorSettingsLoad load = readFile("interval=10\ntopic_prefix=qmv\n",
                                                  {"--interval", "20", "--topic-prefix=site", "--com", "2=/dev/ttyUSB3",
                                                   "--mqtt", "mqtt://127.0.0.1:1999", "--check"});
        QVERIFY2(load.ok(), qPrintable(load.errors.join('\n')));
        QCOMPARE(load.settings.intervalSeconds, 20);
        QCOMPARE(load.settings.topicPrefix, QStringLiteral("site"));
        QCOMPARE(load.settings.broker->port, 1999);
        QVERIFY(load.check);
        // The mapping from --com is not in the loaded settings. Reading the arguments hands it to
        // the resolver, where it stays until cleanup() clears it.
        QCOMPARE(SerialPortResolver::resolve(2).systemPath, QStringLiteral("/dev/ttyUSB3"));
    }

    void mistakesOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown option") << QStringList{"--brokr", "x"} << "unknown option --brokr";
        // The file writes client_id and the command line --client-id; the underscore form is
        // refused as an option.
        QTest::newRow("file key spelling") << QStringList{"--client_id", "x"} << "unknown option --client_id";
        QTest::newRow("value missing") << QStringList{"--interval"} << "--interval needs SECONDS";
        QTest::newRow("wrong value") << QStringList{"--history", "sometimes"} << "--history: \"sometimes\" is neither on nor off";
        // COM numbers run from 1 to 50, so 51 is the first one too high.
        QTest::newRow("com out of range") << QStringList{"--com", "51=/dev/x"} << "--com expects n=PATH with n from 1 to 50";
        // The password itself is no option; the command line can only name the file that holds it.
        QTest::newRow("password alone") << QStringList{"--password", "secret"} << "unknown option --password";
    }

    void mistakesOnTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        // With an empty settings file, the messages can only come from the arguments.
        const MonitorSettingsLoad load = readFile("", arguments);
        QVERIFY(!load.ok());
        QVERIFY2(load.errors.join('\n').contains(expected), qPrintable(load.errors.join('\n')));
    }

    void passwordFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The permission flags travel through the table as an int and are turned back into
        // QFile::Permissions by the test.
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("error");

        // Read and write for the owner alone, which is mode 600. The refused permission rows add a
        // single bit to it.
        const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
        QTest::newRow("owner alone") << QByteArray("s3cret\n") << owner << QByteArray("s3cret") << "";
        QTest::newRow("first line only") << QByteArray("s3cret\nnot this\n") << owner << QByteArray("s3cret") << "";
        // The carriage return belongs to the line end and must not become part of the password.
        QTest::newRow("windows line end") << QByteArray("s3cret\r\n") << owner << QByteArray("s3cret") << "";
        // A blank inside the password is kept, and the last line needs no line end.
        QTest::newRow("no line end") << QByteArray("pass word") << owner << QByteArray("pass word") << "";
        QTest::newRow("group may read") << QByteArray("s3cret\n") << int(owner | QFile::ReadGroup) << QByteArray()
                                        << "may be read or changed by others than its owner: make it the owner's alone with  chmod 600";
        QTest::newRow("others may read") << QByteArray("s3cret\n") << int(owner | QFile::ReadOther) << QByteArray() << "chmod 600";
        QTest::newRow("others may write") << QByteArray("s3cret\n") << int(owner | QFile::WriteOther) << QByteArray() << "chmod 600";
        // The first line is there but empty, which counts as no password even though the
        // permissions are right.
        QTest::newRow("empty") << QByteArray("\n") << owner << QByteArray() << "holds no password";
    }

    void passwordFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QFETCH(QByteArray, password);
        QFETCH(QString, error);
        const QString path = writeFile(QStringLiteral("password"), content, QFile::Permissions(permissions));
        const PasswordFile file = PasswordFile::read(path);
        // In the rows with an error the expected password is empty, so a refused file must not
        // hand out what it holds.
        QCOMPARE(file.password, password);
        QVERIFY2(error.isEmpty() ? file.ok() : file.error.contains(error), qPrintable(file.error));
        if (!error.isEmpty())
            QVERIFY(file.error.contains(path));

        // The same check where the settings name it; a password needs a user.
        const MonitorSettingsLoad load = readFile(QStringLiteral("username=qmv\npassword_file=%1\n").arg(path).toUtf8());
        // The settings must load exactly when the password file itself was accepted.
        QCOMPARE(load.ok(), error.isEmpty());
        if (error.isEmpty()) {
            // Tried with an accepted file only, so that the missing username is what the load has
            // to complain about.
            const MonitorSettingsLoad alone = readFile(QStringLiteral("password_file=%1\n").arg(path).toUtf8());
            QVERIFY(alone.errors.join('\n').contains(QStringLiteral("password_file is set without a username")));
        }
    }

    void missingPasswordFile()
    {
        const PasswordFile file = PasswordFile::read(m_dir.filePath(QStringLiteral("absent")));
        QVERIFY(file.error.contains(QStringLiteral("does not exist")));
    }

    void helpNamesEveryKey()
    {
        const QString help = MonitorSettingsReader::helpText();
        // The list is kept by hand: a new option is checked only once it is added here. The option
        // is also the failure text, so a failed run names the one missing from the help.
        for (const char *option : {"--port", "--interval", "--history", "--mqtt", "--client-id", "--topic-prefix",
                                   "--discovery-prefix", "--ca-file", "--username", "--password-file", "--commands",
                                   "--com N=PATH", "--check", "--help"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(TestMonitorSettings)
#include "tst_monitor_settings.moc"
