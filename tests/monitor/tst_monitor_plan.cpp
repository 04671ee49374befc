// What the service works out before it opens anything: the devices of
// QMV_USE.INI (a file it cannot read is left where it is), the port, the
// history settings beside the desktop program's, and what --check prints.

#include "config_file.h"
#include "monitor_plan.h"
#include "serial_port_resolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The tests here run MonitorPlan::make over a folder that holds only what the test has put there,
// and compare the plan, its notes and its errors. init() gives each test and each data row a new
// folder; writeDevices() and writeFile() fill it before make() is called, since make() reads the
// files from that folder. The settings argument stands for the service's own configuration and is
// left at its defaults where only the folder matters. cleanup() resets what a test has registered
// with SerialPortResolver, which is held outside the test object.
class TestMonitorPlan : public QObject
{
    Q_OBJECT

private:
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }

    // Saves the list through ConfigFile, so make() reads a file in the real format. deviceCount
    // serves as the next free index while the list is filled, so the entries keep the order given.
    // portIndex counts from zero: 2 stands for COM3.
    void writeDevices(const QList<std::pair<qint16, QString>> &devices, qint16 portIndex = 0)
    {
        StoredSettings settings;
        settings.portIndex = portIndex;
        for (const auto &[station, name] : devices) {
            settings.devices[settings.deviceCount].stationAddress = station;
            settings.devices[settings.deviceCount].name = name;
            ++settings.deviceCount;
        }
        QVERIFY(ConfigFile(path(QStringLiteral("QMV_USE.INI"))).SaveConfig(settings));
    }

    // Writes the bytes as they are, past ConfigFile, so a test can also lay down content that is
    // no valid list. The local QFile closes at the end of the call, which puts the content on disk
    // before make() opens it.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private slots:
    void init()
    {
        // Assigning the new directory destroys the one before it, and QTemporaryDir deletes its
        // folder with it, so no file of an earlier test is left to be read.
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path();
    }
    void cleanup()
    {
        // These are static calls: a COM number that port() maps in one row would still be mapped
        // in the next, and the row that expects number 1 to be free would fail.
        SerialPortResolver::clearOverrides();
        SerialPortResolver::clearGateways();
    }

    // The list's devices that a request can reach, each once.
    void devicesOfTheList()
    {
        // Five entries give three devices: station 0 is left out, and of the two at station 2 the
        // first keeps its place and name. Each entry left out adds a note rather than an error, so
        // the service can still start.
        writeDevices({{1, "Roof"}, {0, "Everyone"}, {2, "Garage"}, {2, "Garage again"}, {3, "Shed"}});
        QStringList errors;
        const MonitorPlan plan = MonitorPlan::make({}, m_folder, &errors);
        QVERIFY(errors.isEmpty());
        QCOMPARE(plan.devices, (QList<RecordedDevice>{{1, "Roof"}, {2, "Garage"}, {3, "Shed"}}));
        QCOMPARE(plan.notes.size(), 2);
        QVERIFY(plan.notes.join('\n').contains(QStringLiteral("Everyone is at station 0, the broadcast address")));
        QVERIFY(plan.notes.join('\n').contains(QStringLiteral("Garage again is at station 2 like a device before it")));
    }

    void withoutAList()
    {
        QStringList errors;
        const MonitorPlan plan = MonitorPlan::make({}, m_folder, &errors);
        QVERIFY(errors.isEmpty());
        QCOMPARE(plan.devices.size(), 1);
        // Without a list the plan falls back on one device at station 1, and says so in a note; a
        // missing file is no error.
        QCOMPARE(plan.devices.first().station, 1);
        QVERIFY(plan.notes.join('\n').contains(QStringLiteral("QMV_USE.INI does not exist")));
        // The service does not write the user's list.
        QVERIFY(!QFile::exists(path(QStringLiteral("QMV_USE.INI"))));
    }

    // The desktop program would set such a file aside; the service only
    // reads, and stops with the reason.
    void unreadableListStaysWhereItIs()
    {
        writeFile(QStringLiteral("QMV_USE.INI"), "this is no device list");
        QStringList errors;
        MonitorPlan::make({}, m_folder, &errors);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("is no device list this program can read")));
        QFile file(path(QStringLiteral("QMV_USE.INI")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("this is no device list"));
        // The folder must hold this one file and nothing else, which also rules out a renamed copy
        // or a new list written beside it.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("QMV_USE.INI")});
    }

    void port_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("com");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("leadsTo");

        // No port is named in this row, so the list's index 2 decides: COM3, which --com leads to
        // the device path. In the next row the service's own COM2 goes before the list's COM3.
        QTest::newRow("the list's port, with --com") << "" << QStringList{"--com", "3=/dev/ttyUSB7"} << 3 << "/dev/ttyUSB7";
        QTest::newRow("a COM number") << "COM2" << QStringList{"--com", "2=/dev/ttyACM0"} << 2 << "/dev/ttyACM0";
        // A path has no COM number of its own and takes a free one: 1 here, but 2 in the next row,
        // where --com has already given 1 to another path.
        QTest::newRow("a device path") << "/dev/serial/by-id/usb-X" << QStringList{} << 1 << "/dev/serial/by-id/usb-X";
        QTest::newRow("a path beside --com 1") << "tcp://10.0.0.5:8899" << QStringList{"--com", "1=/dev/ttyS4"} << 2
                                               << "tcp://10.0.0.5:8899";
    }

    void port()
    {
        QFETCH(QString, port);
        QFETCH(QStringList, com);
        QFETCH(int, number);
        QFETCH(QString, leadsTo);
        writeDevices({{1, "Roof"}}, 2); // COM3
        QString error;
        // The --com mappings have to be registered before make() runs, because the plan's path and
        // the choice of a free number depend on them.
        QVERIFY(SerialPortResolver::applyCommandLine(com, &error));
        MonitorSettings settings;
        settings.port = port;
        QStringList errors;
        const MonitorPlan plan = MonitorPlan::make(settings, m_folder, &errors);
        QCOMPARE(int(plan.portNumber), number);
        QCOMPARE(plan.portPath, leadsTo);
    }

    // The desktop program's [History] settings unless the service's own
    // say otherwise.
    void historySettings()
    {
        writeDevices({{1, "Roof"}});
        writeFile(QStringLiteral("QMV_PORTS.INI"), "[History]\nRecord=false\nIntervalSeconds=30\nRawDays=7\n");
        QStringList errors;
        MonitorPlan plan = MonitorPlan::make({}, m_folder, &errors);
        QCOMPARE(plan.history.record, false);
        QCOMPARE(plan.history.intervalSeconds, 30);
        QCOMPARE(plan.history.rawDays, 7);

        // Only two of the history settings are given here, so the third, rawDays, must still come
        // from the file: 7. A setting left out is thus kept apart from one set to some default.
        MonitorSettings settings;
        settings.history = true;
        settings.intervalSeconds = 5;
        plan = MonitorPlan::make(settings, m_folder, &errors);
        QCOMPARE(plan.history.record, true);
        QCOMPARE(plan.history.intervalSeconds, 5);
        QCOMPARE(plan.history.rawDays, 7);
    }

    void checkTellsWithoutThePassword()
    {
        writeDevices({{1, "Roof"}});
        MonitorSettings settings;
        QString error;
        // The address names no port; the text below expects 8883, the usual port of MQTT over TLS,
        // to be filled in from the scheme.
        settings.broker = BrokerAddress::parse(QStringLiteral("mqtts://broker.lan"), &error);
        settings.clientId = QStringLiteral("roof_pi");
        settings.username = QStringLiteral("qmv");
        settings.passwordFile = QStringLiteral("/etc/qmv-monitor/mqtt-password");
        settings.commands = true;
        QStringList errors;
        const QString text = MonitorPlan::make(settings, m_folder, &errors).describe();
        // Each piece is looked for anywhere in the text, so order and further lines are free. The
        // 10 s and the qmv prefix are defaults, as neither is set above. The + in the command
        // topic is MQTT's wildcard for one level, here the device's id.
        for (const QString &line : {QStringLiteral("devices: Roof at station 1"), QStringLiteral("sample interval: 10 s"),
                                    QStringLiteral("broker: mqtts://broker.lan:8883, client id roof_pi"),
                                    QStringLiteral("TLS: checked against the system's certificates"),
                                    QStringLiteral("user: qmv"),
                                    QStringLiteral("password: from /etc/qmv-monitor/mqtt-password"),
                                    QStringLiteral("the service's last will on qmv/availability"),
                                    QStringLiteral("commands: on, from qmv/+/command")})
            QVERIFY2(text.contains(line), qPrintable(text));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMonitorPlan)
#include "tst_monitor_plan.moc"
