// The history as a program runs it, on the in-process wire and the real
// clock: a listener beside the store gets the very samples the store gets,
// and with the history off it gets them alone, with nothing written.

#include "history_reader.h"
#include "history_recording.h"
#include "in_process_wire.h"
#include "modbus_bus.h"
#include "wire_register_devices.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr quint16 kPort = 7;

} // namespace

class TestHistoryRecording : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { InProcessWire::uninstallAll(); }

    void listenerGetsWhatTheStoreGets_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("history on") << true;
        QTest::newRow("history off") << false;
    }

    void listenerGetsWhatTheStoreGets()
    {
        QFETCH(bool, record);
        InProcessWire wire;
        wire.install(kPort);
        WireRegisterDevices devices(wire);
        devices.values[1][105] = 512; // battery voltage, 0.1 V
        devices.values[2][105] = 498;
        devices.silentStations = {3};
        QTemporaryDir folder;
        std::shared_ptr<ModbusBus> bus = ModbusBus::forPort(kPort);
        QVERIFY(bus->open());

        HistoryOptions options;
        options.record = record;
        options.intervalSeconds = HistoryRecorder::kShortestIntervalMs / 1000;
        QList<HistorySample> heard;
        {
            HistoryRecording recording(bus, folder.path(), options);
            recording.setDevices({{1, "Roof"}, {2, "Garage"}, {3, "Shed"}});
            recording.addListener([&heard](const HistorySample &sample) { heard << sample; });
            QCOMPARE(recording.intervalMs(), HistoryRecorder::kShortestIntervalMs);
            // The first interval only listens; the second asks every device.
            QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 3, 3 * recording.intervalMs());
            recording.flush();
        }

        QMap<qint16, HistorySample> byStation;
        for (const HistorySample &s : std::as_const(heard))
            byStation.insert(s.station, s);
        QCOMPARE(byStation.keys(), (QList<qint16>{1, 2, 3}));
        QCOMPARE(byStation[1].registers->value(u"battery_voltage").value(), 51.2);
        QCOMPARE(byStation[2].deviceName, QStringLiteral("Garage"));
        QVERIFY(!byStation[3].registers);

        const QString storePath = folder.filePath(QString::fromLatin1(kHistoryFileName));
        QCOMPARE(QFileInfo::exists(storePath), record);
        if (record) {
            HistoryReader reader(storePath);
            QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
            QList<qint16> stored;
            for (const HistoryDevice &d : reader.devices())
                stored << d.station;
            std::sort(stored.begin(), stored.end());
            QCOMPARE(stored, (QList<qint16>{1, 2, 3}));
        }
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecording)
#include "tst_history_recording.moc"
