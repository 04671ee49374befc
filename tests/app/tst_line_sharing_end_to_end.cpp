// One line, the main window's poll and the history of every device on it,
// end to end on the simulated inverters: a silent device, selected or not,
// costs the others neither their rhythm nor their samples, and a slow line
// records every device or says how many it is behind.
//
// Each case runs for a minute; ctest runs them as separate tests.

#include "history_reader.h"
#include "history_sample.h"
#include "modbus_bus.h"
#include "sim_bench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

constexpr int kIntervalSeconds = 2;
constexpr int kRunMs = 60'000;

StoredSettings devices(const QList<int> &stations, int selected)
{
    StoredSettings s;
    for (int i = 0; i < stations.size(); ++i) {
        s.devices[i].name = QStringLiteral("Inverter %1").arg(stations[i]);
        s.devices[i].stationAddress = qint16(stations[i]);
    }
    s.deviceCount = qint16(stations.size());
    s.selectedDevice = qint16(stations.indexOf(selected));
    return s;
}

bool writeHistorySettings(SimBench &bench, int intervalSeconds)
{
    QFile side(bench.folder.filePath(QStringLiteral("QMV_PORTS.INI")));
    if (!side.open(QIODevice::WriteOnly))
        return false;
    side.write(QStringLiteral("[History]\nIntervalSeconds=%1\n").arg(intervalSeconds).toLatin1());
    return true;
}

// Milliseconds between the live reads of a station, as the simulator got
// them.
QList<double> pollIntervals(const QList<SimRequest> &log, int station)
{
    QList<double> intervals;
    qint64 lastUs = -1;
    for (const SimRequest &r : log) {
        if (r.station != station || !r.liveBlockRead())
            continue;
        if (lastUs >= 0)
            intervals << (r.timeUs - lastUs) / 1000.0;
        lastUs = r.timeUs;
    }
    return intervals;
}

QList<HistoryRow> rowsOf(const HistoryReader &reader, int station)
{
    for (const HistoryDevice &device : reader.devices())
        if (device.station == station)
            return reader.rows(device.id, 0, std::numeric_limits<qint64>::max());
    return {};
}

// Every interval from the device's first row on has its row, with values.
QString missingRows(const QList<HistoryRow> &rows, int minimum)
{
    if (rows.size() < minimum)
        return QStringLiteral("%1 rows, expected at least %2").arg(rows.size()).arg(minimum);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].values.empty())
            return QStringLiteral("row %1 is a gap").arg(i);
        if (i > 0 && rows[i].utcMs - rows[i - 1].utcMs > rows[i].intervalMs + 500)
            return QStringLiteral("%1 ms between rows %2 and %3").arg(rows[i].utcMs - rows[i - 1].utcMs).arg(i - 1).arg(i);
    }
    return {};
}

} // namespace

class TestLineSharingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // A silent background device beside the selected one on a line that
    // answers in about 30 ms: every interval of the selected station stays
    // between 199 and 250 ms, and the answering background device is
    // recorded at every interval.
    void rhythmBesideASilentDevice()
    {
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3"), QStringLiteral("--silent"),
                        QStringLiteral("3"), QStringLiteral("--pace"), QStringLiteral("all")});
        QVERIFY(writeHistorySettings(bench, kIntervalSeconds));
        QVERIFY(bench.start(devices({1, 2, 3}, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(bench.requests().size() >= 5, 5000);
        const qsizetype from = bench.requests().size();
        // The rhythm as the program keeps it: when each request to the
        // selected station went on the line. (The simulator's own stamps
        // carry its event loop's latency, a millisecond or two.)
        QList<double> intervals;
        QElapsedTimer clock;
        clock.start();
        std::optional<qint64> lastSentUs;
        connect(&bench.window->bus(), &ModbusBus::requestSent, this, [&](const QByteArray &frame) {
            if (frame.isEmpty() || quint8(frame.at(0)) != 1)
                return;
            const qint64 nowUs = clock.nsecsElapsed() / 1000;
            if (lastSentUs)
                intervals << (nowUs - *lastSentUs) / 1000.0;
            lastSentUs = nowUs;
        });
        QTest::qWait(kRunMs);
        const QList<SimRequest> log = bench.requests().mid(from);
        bench.window.reset();

        QVERIFY(intervals.size() >= 250);
        const auto [shortest, longest] = std::minmax_element(intervals.cbegin(), intervals.cend());
        const QList<double> seen = pollIntervals(log, 1);
        const auto [seenShortest, seenLongest] = std::minmax_element(seen.cbegin(), seen.cend());
        qInfo("selected station: %lld intervals, %.1f to %.1f ms (%.1f to %.1f ms at the simulator); "
              "silent station asked %lld times",
              qlonglong(intervals.size()), *shortest, *longest, *seenShortest, *seenLongest,
              qlonglong(std::count_if(log.cbegin(), log.cend(), [](const SimRequest &r) { return r.station == 3; })));
        QVERIFY2(*shortest >= 199 && *longest <= 250, qPrintable(QStringLiteral("%1..%2").arg(*shortest).arg(*longest)));

        HistoryReader reader(bench.folder.filePath(QString::fromLatin1(kHistoryFileName)));
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        const QString missing = missingRows(rowsOf(reader, 2), kRunMs / 1000 / kIntervalSeconds - 2);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QList<HistoryRow> silent = rowsOf(reader, 3);
        QVERIFY(silent.size() >= 20);
        QVERIFY(std::all_of(silent.cbegin(), silent.cend(), [](const HistoryRow &r) { return r.values.empty(); }));
    }

    // The selected device is silent: the two others are recorded at every
    // interval, and the selected one is still asked at least every two
    // seconds.
    void silentSelectedDevice()
    {
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3"), QStringLiteral("--silent"),
                        QStringLiteral("2"), QStringLiteral("--pace"), QStringLiteral("all")});
        QVERIFY(writeHistorySettings(bench, kIntervalSeconds));
        QVERIFY(bench.start(devices({2, 1, 3}, 2)));
        QTest::qWait(kRunMs);
        const QList<SimRequest> log = bench.requests();
        bench.window.reset();

        const QList<double> asks = pollIntervals(log, 2);
        QVERIFY(asks.size() >= 25);
        QVERIFY2(*std::max_element(asks.cbegin(), asks.cend()) <= 2000,
                 qPrintable(QString::number(*std::max_element(asks.cbegin(), asks.cend()))));

        HistoryReader reader(bench.folder.filePath(QString::fromLatin1(kHistoryFileName)));
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        for (int station : {1, 3}) {
            const QString missing = missingRows(rowsOf(reader, station), kRunMs / 1000 / kIntervalSeconds - 2);
            QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("station %1: %2").arg(station).arg(missing)));
        }
    }

    // Every device answers in 300 ms: the window keeps at least half the
    // rate it has alone, and each other device is recorded at every
    // interval, or the status line says how many the history is behind.
    void slowLine()
    {
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3"), QStringLiteral("--delay"),
                        QStringLiteral("1:300"), QStringLiteral("--delay"), QStringLiteral("2:300"),
                        QStringLiteral("--delay"), QStringLiteral("3:300")});
        QVERIFY(writeHistorySettings(bench, 10));
        QVERIFY(bench.start(devices({1, 2, 3}, 1)));
        auto *statusLine = qobject_cast<QLabel *>(bench.window->control(1082));
        QVERIFY(statusLine);
        bool saidBehind = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            saidBehind = saidBehind || statusLine->text().contains(QLatin1String("History behind"));
        });
        watch.start(100);
        QTest::qWait(kRunMs);
        const QList<SimRequest> log = bench.requests();
        bench.window.reset();

        // Alone the window asks every other tick on this line: one request
        // in 400 ms.
        const qsizetype polls = pollIntervals(log, 1).size() + 1;
        qInfo("selected station: %lld reads in %d s", qlonglong(polls), kRunMs / 1000);
        QVERIFY2(polls >= kRunMs / 400 / 2, qPrintable(QString::number(polls)));

        HistoryReader reader(bench.folder.filePath(QString::fromLatin1(kHistoryFileName)));
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        for (int station : {2, 3}) {
            const QString missing = missingRows(rowsOf(reader, station), kRunMs / 10'000 - 2);
            qInfo("station %d: %lld rows%s%s", station, qlonglong(rowsOf(reader, station).size()),
                  missing.isEmpty() ? "" : ", ", qPrintable(missing));
            QVERIFY2(missing.isEmpty() || saidBehind,
                     qPrintable(QStringLiteral("station %1: %2, and nothing said").arg(station).arg(missing)));
        }
    }
};

QTEST_MAIN(TestLineSharingEndToEnd)
#include "tst_line_sharing_end_to_end.moc"
