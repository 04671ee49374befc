// qmv_monitor's faults and safety, the program itself against qmv_sim and
// a real mosquitto: a refused login and a missing broker, commands refused
// and carried out, a device taken off the list, --check and the starts
// refused for wrong settings.

#include "history_reader.h"
#include "history_store.h"
#include "monitor_process.h"

class TestMonitorServiceEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // A login the broker refuses and a broker that is not there are told in
    // plain words, once per attempt; polling and recording go on.
    void brokerRefusesOrIsMissing_data()
    {
        QTest::addColumn<QString>("broker"); // login, tls or none
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << "login" << "the broker refused the login as user \"qmv\"";
        QTest::newRow("tls to a plain broker") << "tls" << "TLS with the broker at 127.0.0.1:";
        QTest::newRow("no broker") << "none" << "cannot be reached: Connection refused";
    }

    void brokerRefusesOrIsMissing()
    {
        QFETCH(QString, broker);
        QFETCH(QString, expected);
        SimProcess sim({"--stations", "1"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        const bool login = broker == QLatin1String("login");
        MosquittoBroker mosquitto(login ? QMap<QString, QString>{{"qmv", "right"}} : QMap<QString, QString>{});
        if (broker != QLatin1String("none"))
            QVERIFY2(mosquitto.start(), qPrintable(mosquitto.errorText()));
        const quint16 port = broker == QLatin1String("none") ? MosquittoBroker::freePort() : mosquitto.port();
        const QString url = QStringLiteral("%1://127.0.0.1:%2").arg(broker == QLatin1String("tls") ? "mqtts" : "mqtt").arg(port);

        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}}));
        QStringList arguments{"--com", "1=" + sim.linkPath(), "--mqtt", url, "--interval", QString::number(kIntervalSeconds)};
        if (login)
            arguments << "--username" << "qmv" << "--password-file" << monitor.writePassword("pa55-Not-This-1");
        monitor.start(arguments);
        QVERIFY2(monitor.waitForLine({"broker not connected", expected}, 5000), qPrintable(monitor.log()));
        QVERIFY2(monitor.waitForLine({"Roof (station 1) answers"}, kFirstStateMs), qPrintable(monitor.log()));
        // Attempts after 1, 2 and 4 s: one line each, no more.
        const int attempts = int(monitor.linesWith({"broker not connected"}).size());
        QVERIFY2(attempts >= 2 && attempts <= 4, qPrintable(monitor.log()));
        for (const QString &line : monitor.linesWith({"broker not connected"}))
            QVERIFY2(line.contains(expected), qPrintable(line));
        // The password goes to the broker and nowhere else.
        QVERIFY(!monitor.log().contains(QStringLiteral("pa55-Not-This-1")));
        QVERIFY(monitor.terminate() >= 0);
        HistoryReader reader(monitor.filePath(QString::fromLatin1(kHistoryFileName)));
        QCOMPARE(reader.devices().size(), 1);
        QVERIFY(reader.rowCount(reader.devices().first().id, 0, std::numeric_limits<qint64>::max()) >= 1);
    }

    // Nothing reaches a device from the broker unless commands=on; with it,
    // the command's frame goes to its own station, once; anything else,
    // and an old retained command, is refused and logged.
    void commands_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("commands off") << false;
        QTest::newRow("commands=on") << true;
    }

    void commands()
    {
        QFETCH(bool, enabled);
        SimProcess sim({"--stations", "1,2"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}, {2, "Garage"}}));
        if (enabled)
            monitor.writeSettings("commands=on\n");
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"Roof (station 1)", "published as"}, kFirstStateMs), qPrintable(monitor.log()));
        QVERIFY2(monitor.waitForLine({"broker", "connected"}, 5000), qPrintable(monitor.log()));
        const QString roof = SimulatedDeviceId(sim, 1);
        const QString topic = "qmv/" + roof + "/command";

        // A button for each command in Home Assistant, only when on.
        // The buttons come after every other config message: once the last
        // of those is in, a button that is coming is in as well.
        QVERIFY(QTest::qWaitFor([&] { return broker.retained().contains("homeassistant/binary_sensor/" + roof + "/fault/config"); }, 5000));
        if (enabled)
            QVERIFY(QTest::qWaitFor([&] { return broker.retained().contains("homeassistant/button/" + roof + "/shutdown/config"); }, 5000));
        else
            QVERIFY(!broker.retained().contains("homeassistant/button/" + roof + "/shutdown/config"));

        const auto writes = [&] {
            QList<SimRequest> out;
            for (const QString &line : sim.logLines())
                if (const SimRequest r = SimRequest::parse(line); r.function == 6)
                    out << r;
            return out;
        };
        QVERIFY(broker.publish(topic, "shutdown"));
        QVERIFY(broker.publish(topic, "explode"));
        QVERIFY(broker.publish("qmv/nobody-9/command", "run"));
        if (!enabled) {
            QVERIFY2(monitor.waitForLine({"command \"shutdown\" for Roof (station 1) refused: commands are off"}, 5000),
                     qPrintable(monitor.log()));
            QTest::qWait(1000);
            QVERIFY(writes().isEmpty());
            return;
        }
        QVERIFY2(monitor.waitForLine({"command \"shutdown\" for Roof (station 1): acknowledged by the device"}, 5000),
                 qPrintable(monitor.log()));
        QVERIFY(monitor.waitForLine({"command \"explode\" for Roof (station 1) refused: the commands are run, shutdown"}, 5000));
        QVERIFY(monitor.waitForLine({"command \"run\" for nobody-9 refused: no device of the list has that id"}, 5000));
        QList<SimRequest> sent = writes();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].station, 1);
        QCOMPARE(sent[0].start, 0);
        QCOMPARE(sent[0].values, QList<int>{5});

        // A command the broker kept is never carried out, here at the
        // next start.
        QVERIFY(broker.publish(topic, "run", true));
        QVERIFY(monitor.waitForLine({"command \"run\" for Roof (station 1): acknowledged"}, 5000));
        QVERIFY(monitor.terminate() >= 0);
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"command \"run\" for", "ignored and removed from the broker"}, kFirstStateMs),
                 qPrintable(monitor.log()));
        QVERIFY(QTest::qWaitFor([&] { return !broker.retained().contains(topic); }, 3000));
        QCOMPARE(writes().size(), 2);
        QVERIFY(monitor.terminate() >= 0);
    }

    // A device taken off the list has its messages removed at the next
    // start: empty retained payloads for each.
    void removedDeviceIsRemoved()
    {
        SimProcess sim({"--stations", "1,2"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}, {2, "Garage"}}));
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"Garage (station 2) answers"}, kFirstStateMs), qPrintable(monitor.log()));
        const QString garage = SimulatedDeviceId(sim, 2);
        const QString roof = SimulatedDeviceId(sim, 1);
        const auto topicsOf = [&](const QString &id) {
            QStringList topics;
            for (const QString &topic : broker.retained().keys())
                if (topic.contains("/" + id + "/"))
                    topics << topic;
            return topics;
        };
        QVERIFY(QTest::qWaitFor([&] { return topicsOf(garage).size() > 40; }, 5000));
        // Ctrl+C ends it as cleanly as SIGTERM.
        const qint64 stopMs = monitor.terminate(SIGINT);
        QVERIFY2(stopMs >= 0 && stopMs < 1000, qPrintable(monitor.log()));
        QVERIFY(monitor.log().contains(QStringLiteral("stopping on SIGINT")));

        BrokerWatcher watcher(broker, "homeassistant/#");
        QVERIFY(watcher.start());
        QVERIFY(monitor.writeDevices({{1, "Roof"}}));
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"broker", "connected"}, 5000), qPrintable(monitor.log()));
        QVERIFY(QTest::qWaitFor([&] { return topicsOf(garage).isEmpty(); }, 5000));
        QVERIFY(!topicsOf(roof).isEmpty());
        // Seen by a reader as it happens: an empty retained payload.
        const QString config = "homeassistant/sensor/" + garage + "/pv_voltage/config";
        QVERIFY(QTest::qWaitFor([&] {
            const std::optional<BrokerMessage> last = watcher.last(config);
            return last && last->payload.isEmpty();
        }, 5000));
        QVERIFY(monitor.terminate() >= 0);
    }

    // --check tells what would be done and opens nothing; wrong settings
    // and an open password file stop the start with their reasons.
    void checkAndRefusedStarts()
    {
        SimProcess sim({"--stations", "1"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}}));
        const QString password = monitor.writePassword("s3cret");
        monitor.writeSettings(QStringLiteral("mqtt=mqtt://127.0.0.1:1\nusername=qmv\npassword_file=%1\n").arg(password).toUtf8());

        QCOMPARE(monitor.run({"--com", "1=" + sim.linkPath(), "--check"}), 0);
        const QString plan = monitor.standardOutput();
        QVERIFY2(plan.contains("password: from " + password), qPrintable(plan));
        QVERIFY(!plan.contains("s3cret"));
        QVERIFY(plan.contains("port: COM1, leading to " + sim.linkPath()));
        QVERIFY(plan.contains("Roof at station 1"));
        QVERIFY(plan.contains("broker: mqtt://127.0.0.1:1"));
        QTest::qWait(300);
        QVERIFY2(sim.logLines().isEmpty(), "--check asked a device");
        QVERIFY(!QFile::exists(monitor.filePath(QString::fromLatin1(kHistoryFileName))));

        QFile(password).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(monitor.run({"--com", "1=" + sim.linkPath()}), 2);
        QVERIFY2(monitor.log().contains("chmod 600 " + password), qPrintable(monitor.log()));

        monitor.writeSettings("interval=often\nnonsense\nbrokr=mqtt://x\n");
        QCOMPARE(monitor.run({"--com", "1=" + sim.linkPath()}), 2);
        const QString log = monitor.log();
        QVERIFY2(log.contains("line 2: \"nonsense\" is no key=value line"), qPrintable(log));
        QVERIFY(log.contains("interval: \"often\" is no interval"));
        QVERIFY(log.contains("brokr: unknown key"));
        QVERIFY(log.contains("not started"));
        QVERIFY(sim.logLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMonitorServiceEndToEnd)
#include "tst_monitor_service_end_to_end.moc"
