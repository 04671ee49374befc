// The program's history end to end: the main window runs on three simulated
// inverters for a minute, recording every two seconds, and the store then
// holds samples of all three whose values are what the simulator's log says
// it answered to that station.

#include "history_reader.h"
#include "history_sample.h"
#include "sim_bench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <map>
#include <set>

namespace {

StoredSettings threeDevices()
{
    StoredSettings s;
    const QStringList names{QStringLiteral("Roof"), QStringLiteral("Garage, east"), QStringLiteral("Barn")};
    for (int i = 0; i < 3; ++i) {
        s.devices[i].name = names[i];
        s.devices[i].stationAddress = qint16(i + 1);
    }
    s.deviceCount = 3;
    s.selectedDevice = 0;
    return s;
}

// Every value the simulator answered for a register of a station, as the
// live table reads it.
using Answered = std::map<std::pair<int, int>, std::set<double>>;

Answered answeredValues(const QList<SimRequest> &log)
{
    Answered out;
    for (const SimRequest &r : log) {
        if (!r.answeredRead())
            continue;
        for (int k = 0; k < r.values.size(); ++k) {
            const int reg = r.start + k;
            LiveRegisters registers;
            registers.setRegister(reg, quint16(r.values[k]));
            for (const LiveQuantity *q : RecordedQuantities())
                if (q->registerNumber == reg)
                    out[{r.station, reg}].insert(registers.value(*q));
        }
    }
    return out;
}

} // namespace

class TestHistoryEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void everyDeviceRecordedAsTheSimulatorAnswered()
    {
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3")});
        QFile side(bench.folder.filePath(QStringLiteral("QMV_PORTS.INI")));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write("[History]\nIntervalSeconds=2\n");
        side.close();
        QVERIFY(bench.start(threeDevices()));
        QTest::qWait(60'000);
        // The window's end writes what is still queued.
        bench.window.reset();

        HistoryReader reader(bench.folder.filePath(QString::fromLatin1(kHistoryFileName)));
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        const QList<HistoryDevice> devices = reader.devices();
        QCOMPARE(devices.size(), 3);
        const Answered answered = answeredValues(bench.requests());
        for (const HistoryDevice &device : devices) {
            QCOMPARE(device.name, threeDevices().devices[device.station - 1].name);
            const QList<HistoryRow> rows = reader.rows(device.id, 0, std::numeric_limits<qint64>::max());
            // 30 intervals; the first only listens, and the others' first
            // reads end in the second.
            QVERIFY2(rows.size() >= 25, qPrintable(QStringLiteral("station %1: %2 rows").arg(device.station).arg(rows.size())));
            for (const HistoryRow &row : rows) {
                QVERIFY2(!row.values.empty(), "a device that always answers recorded a gap");
                for (std::size_t i = 0; i < RecordedQuantities().size(); ++i) {
                    const LiveQuantity &q = *RecordedQuantities()[i];
                    if (q.derived())
                        continue;
                    const auto found = answered.find({device.station, q.registerNumber});
                    QVERIFY(found != answered.end());
                    QVERIFY2(found->second.count(row.values[i]),
                             qPrintable(QStringLiteral("station %1 %2 = %3, never answered")
                                            .arg(device.station)
                                            .arg(q.key)
                                            .arg(row.values[i])));
                }
            }
        }
    }

    // A history that cannot be written costs the operator nothing of the
    // live view: polling goes on, and the link status line says why the
    // history is not kept.
    void historyThatCannotBeWrittenLeavesPollingAsItWas()
    {
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3")});
        // A folder where the file should be: nothing can open it.
        QVERIFY(QDir().mkpath(bench.folder.filePath(QString::fromLatin1(kHistoryFileName))));
        QVERIFY(bench.start(threeDevices()));
        QTRY_VERIFY_WITH_TIMEOUT(bench.window->pollCycle().live(), 10'000);
        auto *statusLine = qobject_cast<QLabel *>(bench.window->control(1082));
        QVERIFY(statusLine);
        QTRY_VERIFY_WITH_TIMEOUT(statusLine->text().contains(QLatin1String("History off")), 5000);
        QVERIFY2(statusLine->text().startsWith(QLatin1String("Replies ")), qPrintable(statusLine->text()));
        const int answered = int(bench.requests([](const SimRequest &r) { return r.answeredRead(); }).size());
        QTest::qWait(1000);
        QVERIFY(bench.requests([](const SimRequest &r) { return r.answeredRead(); }).size() >= answered + 4);
        QVERIFY(bench.window->pollCycle().live());
        QVERIFY(QFileInfo(bench.folder.filePath(QString::fromLatin1(kHistoryFileName))).isDir());
    }
};

QTEST_MAIN(TestHistoryEndToEnd)
#include "tst_history_end_to_end.moc"
