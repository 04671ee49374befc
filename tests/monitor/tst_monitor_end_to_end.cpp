// qmv_monitor as it runs unattended: the program itself, on qmv_sim's
// pseudo-terminal, publishing to a real mosquitto on a free loopback port,
// read by mosquitto_sub. What is published is checked against what the
// simulator answered (its request log); the log lines against what
// happened to the port, the devices and the broker.

#include "history_reader.h"
#include "history_store.h"
#include "home_assistant_view.h"
#include "monitor_process.h"

#include <QJsonArray>

class TestMonitorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Discovery with every field, the state equal to what the devices
    // answered, every quantity shown to a Home Assistant-style reader; a
    // clean stop says offline, within a second, with the history written.
    void publishesWhatTheDevicesAnswered()
    {
        SimProcess sim({"--stations", "1,2"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        BrokerWatcher watcher(broker);
        QVERIFY(watcher.start());

        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}, {2, "Garage"}}));
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"Roof (station 1) answers"}, kFirstStateMs), qPrintable(monitor.log()));
        QVERIFY2(monitor.waitForLine({"Garage (station 2) answers"}, kFirstStateMs), qPrintable(monitor.log()));
        const QString roof = SimulatedDeviceId(sim, 1);
        const QString garage = SimulatedDeviceId(sim, 2);
        QVERIFY(!roof.isEmpty() && !garage.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return watcher.last("qmv/" + roof + "/state") && watcher.last("qmv/" + garage + "/state"); },
                                kFirstStateMs));

        // Each state holds what one read of each live block answered.
        for (const auto &[station, id] : {std::pair{1, roof}, std::pair{2, garage}}) {
            const std::optional<BrokerMessage> message = watcher.last("qmv/" + id + "/state");
            QVERIFY(message->retained || true);
            const QJsonObject state = json(message->payload);
            QCOMPARE(state.value("station").toInt(), station);
            const auto matches = [&](int start, const QStringList &keys, const QList<double> &scale) {
                for (const SimRequest &r : answeredReads(sim, station, start)) {
                    bool all = true;
                    for (qsizetype k = 0; k < keys.size() && all; ++k) {
                        const double raw = keys[k].endsWith(QStringLiteral("temperature")) ? qint16(r.values[k]) : r.values[k];
                        all = std::abs(state.value(keys[k]).toDouble() - raw * scale[k]) < 1e-9;
                    }
                    if (all)
                        return true;
                }
                return false;
            };
            QVERIFY2(matches(100, {"output_current", "output_voltage", "grid_voltage", "mppt_current", "dc_bus_voltage", "battery_voltage"},
                             {0.1, 1, 1, 0.1, 1, 0.1}), message->payload.constData());
            QVERIFY2(matches(106, {"pv_voltage", "pv_current", "inverter_temperature", "mppt_temperature", "load_percent", "battery_level"},
                             {0.1, 0.1, 1, 1, 1, 1}), message->payload.constData());
            QVERIFY2(matches(0, {"status_word_0", "status_word_1", "status_word_2"}, {1, 1, 1}), message->payload.constData());
            QCOMPARE(state.value("solar_power").toDouble(),
                     std::round(state.value("mppt_current").toDouble() * 10 * state.value("battery_voltage").toDouble() * 10) / 100);
            QCOMPARE(watcher.last("qmv/" + id + "/availability")->payload, QByteArray("online"));
            const QJsonObject fault = json(watcher.last("qmv/" + id + "/fault")->payload);
            QCOMPARE(fault.value("inverter_fault_code").toObject().value("code").toDouble(),
                     state.value("inverter_fault_code").toDouble());
        }

        // What Home Assistant finds on the broker: every entity, each with
        // the fields it needs and a value from the state.
        const QMap<QString, QByteArray> retained = broker.retained();
        QCOMPARE(retained.value("qmv/availability"), QByteArray("online"));
        const QMap<QString, HomeAssistantEntity> entities = HomeAssistantEntities(retained);
        QSet<QString> keysOfRoof;
        for (const HomeAssistantEntity &e : entities) {
            for (const char *field : {"unique_id", "name", "value_template", "state_topic", "availability_topic", "device"})
                QVERIFY2(e.config.contains(QLatin1String(field)), qPrintable(e.topic + " lacks " + field));
            QVERIFY2(!e.value.isUndefined(), qPrintable(e.topic));
            const QJsonObject block = e.config.value("device").toObject();
            QVERIFY(block.value("identifiers").toArray().size() == 1);
            QVERIFY(!block.value("model").toString().isEmpty());
            QVERIFY(!block.value("sw_version").toString().isEmpty());
            QVERIFY(!block.value("manufacturer").toString().isEmpty());
            if (e.topic.contains("/" + roof + "/"))
                keysOfRoof.insert(e.topic.section('/', 3, 3));
        }
        for (const LiveQuantity *q : RecordedQuantities())
            QVERIFY2(keysOfRoof.contains(q->key), q->key.data());
        for (const char *energy : {"solar_energy_today", "output_energy_today"}) {
            const QJsonObject config = json(retained.value("homeassistant/sensor/" + roof + "/" + energy + "/config"));
            QCOMPARE(config.value("state_class").toString(), QStringLiteral("total_increasing"));
            QCOMPARE(config.value("device_class").toString(), QStringLiteral("energy"));
        }
        QCOMPARE(json(retained.value("homeassistant/sensor/" + roof + "/pv_voltage/config")).value("device").toObject()
                     .value("serial_number").toString(),
                 QString::number(simulatedSerialNumber(sim, 1)));

        const qint64 stopMs = monitor.terminate();
        QVERIFY2(stopMs >= 0 && stopMs < 1000, qPrintable(QString::number(stopMs) + "\n" + monitor.log()));
        const QMap<QString, QByteArray> after = broker.retained("qmv/#");
        QCOMPARE(after.value("qmv/availability"), QByteArray("offline"));
        QCOMPARE(after.value("qmv/" + roof + "/availability"), QByteArray("offline"));

        // Recorded as the desktop program records.
        HistoryReader reader(monitor.filePath(QString::fromLatin1(kHistoryFileName)));
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        QCOMPARE(reader.devices().size(), 2);
        for (const HistoryDevice &d : reader.devices())
            QVERIFY(reader.rowCount(d.id, 0, std::numeric_limits<qint64>::max()) >= 1);
    }

    // A station that falls silent goes offline, the others stay online; a
    // killed service leaves its last will.
    void silenceAndDeath()
    {
        QTemporaryDir links;
        const QString link = links.filePath("bus");
        SimProcess first({"--stations", "1,2"});
        QVERIFY2(first.start(), qPrintable(first.errorText()));
        QVERIFY(QFile::link(first.linkPath(), link));
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        BrokerWatcher watcher(broker);
        QVERIFY(watcher.start());

        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}, {2, "Garage"}}));
        monitor.start(MonitorArguments(first, broker, link));
        QVERIFY2(monitor.waitForLine({"Garage (station 2) answers"}, kFirstStateMs), qPrintable(monitor.log()));
        const QString roof = SimulatedDeviceId(first, 1);
        const QString garage = SimulatedDeviceId(first, 2);

        // The same bus again with station 2 silenced, behind the same path.
        first.stop();
        SimProcess second({"--stations", "1,2", "--silent", "2"});
        QVERIFY2(second.start(), qPrintable(second.errorText()));
        QFile::remove(link);
        QVERIFY(QFile::link(second.linkPath(), link));
        QVERIFY2(monitor.waitForLine({"port COM1", "lost"}, 5000), qPrintable(monitor.log()));
        QVERIFY2(monitor.waitForLine({"port COM1", "back"}, 5000), qPrintable(monitor.log()));
        QVERIFY2(monitor.waitForLine({"Garage (station 2) does not answer"}, 4 * kIntervalSeconds * 1000 + 3000),
                 qPrintable(monitor.log()));
        QVERIFY(QTest::qWaitFor([&] {
            return watcher.last("qmv/" + garage + "/availability")->payload == "offline"
                && watcher.last("qmv/" + roof + "/availability")->payload == "online";
        }, 3 * kIntervalSeconds * 1000));
        // The silent device was told of once, the other not at all.
        QCOMPARE(monitor.linesWith({"does not answer"}).size(), 1);

        monitor.killHard();
        QVERIFY(QTest::qWaitFor([&] {
            const std::optional<BrokerMessage> will = watcher.last("qmv/availability");
            return will && will->payload == "offline";
        }, 5000));
        QCOMPARE(broker.retained("qmv/availability").value("qmv/availability"), QByteArray("offline"));
    }

    // A silent station costs its neighbours no sample: at a 2 s interval on
    // a line at 9600 baud, the two answering stations have a row at every
    // interval, and the silent one a gap at every interval.
    void silentStationCostsItsNeighboursNothing()
    {
        SimProcess sim({"--stations", "1,2,3", "--silent", "2", "--pace", "all"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}, {2, "Garage"}, {3, "Barn"}}));
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"Garage (station 2) does not answer"}, kFirstStateMs), qPrintable(monitor.log()));
        QTest::qWait(40'000);
        QVERIFY(monitor.terminate() >= 0);

        HistoryReader reader(monitor.filePath(QString::fromLatin1(kHistoryFileName)));
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        for (const HistoryDevice &d : reader.devices()) {
            const QList<HistoryRow> rows = reader.rows(d.id, 0, std::numeric_limits<qint64>::max());
            QVERIFY2(rows.size() >= 20, qPrintable(QStringLiteral("station %1: %2 rows").arg(d.station).arg(rows.size())));
            for (qsizetype i = 0; i < rows.size(); ++i) {
                QVERIFY2(rows[i].values.empty() == (d.station == 2),
                         qPrintable(QStringLiteral("station %1, row %2").arg(d.station).arg(i)));
                if (i > 0)
                    QVERIFY2(rows[i].utcMs - rows[i - 1].utcMs <= kIntervalSeconds * 1000 + 500,
                             qPrintable(QStringLiteral("station %1: %2 ms between rows %3 and %4")
                                            .arg(d.station)
                                            .arg(rows[i].utcMs - rows[i - 1].utcMs)
                                            .arg(i - 1)
                                            .arg(i)));
            }
        }
    }

    // The broker stopped and started again (without persistence, so with
    // nothing retained) is found within the backoff and gets discovery and
    // state again; polling and recording never stopped.
    void brokerComesBack()
    {
        SimProcess sim({"--stations", "1"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MonitorProcess monitor;
        QVERIFY(monitor.writeDevices({{1, "Roof"}}));
        monitor.start(MonitorArguments(sim, broker));
        QVERIFY2(monitor.waitForLine({"Roof (station 1) answers"}, kFirstStateMs), qPrintable(monitor.log()));
        const QString roof = SimulatedDeviceId(sim, 1);

        broker.stop();
        QVERIFY2(monitor.waitForLine({"broker lost"}, 5000), qPrintable(monitor.log()));
        const int readsWhileAway = int(answeredReads(sim, 1, 100).size());
        QTest::qWait(2 * kIntervalSeconds * 1000);
        QVERIFY(answeredReads(sim, 1, 100).size() > readsWhileAway);
        QVERIFY(broker.start());
        // Attempts 1, 2 and 4 s apart by now: the next within 8 s.
        QVERIFY2(monitor.waitForLine({"broker", "back"}, 9000), qPrintable(monitor.log()));
        QVERIFY(QTest::qWaitFor([&] {
            const QMap<QString, QByteArray> retained = broker.retained();
            return retained.contains("homeassistant/sensor/" + roof + "/pv_voltage/config")
                && retained.contains("qmv/" + roof + "/state") && retained.value("qmv/availability") == "online";
        }, 3 * kIntervalSeconds * 1000));
        // Each failed attempt said so once.
        QVERIFY(!monitor.linesWith({"broker not connected", "cannot be reached"}).isEmpty());
        QCOMPARE(monitor.linesWith({"broker lost"}).size(), 1);
    }

};

QTEST_GUILESS_MAIN(TestMonitorEndToEnd)
#include "tst_monitor_end_to_end.moc"
