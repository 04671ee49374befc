// A background reader on the main window's bus, as the recorder will be:
// it reads every device of the list over and over at background priority
// while the main window polls the selected one. The main window keeps its
// 200 ms rhythm; the reader gets the rest of the line.

#include "bus_client.h"
#include "modbus_bus.h"
#include "sim_bench.h"

#include <QTest>

#include <algorithm>

namespace {

StoredSettings threeDevices()
{
    StoredSettings s;
    for (int i = 0; i < 3; ++i) {
        s.devices[i].name = QStringLiteral("Inverter %1").arg(i + 1);
        s.devices[i].stationAddress = qint16(i + 1);
    }
    s.deviceCount = 3;
    s.selectedDevice = 0;
    return s;
}

// Reads registers 100..111 of stations 1, 2, 3 in turn, each as soon as
// the one before has ended: a shape the main window never asks, so the
// simulator's log tells the two apart.
class BackgroundReader
{
public:
    explicit BackgroundReader(std::shared_ptr<ModbusBus> bus)
        : m_client(std::move(bus), BusPriority::Background)
    {
        m_client.setCompletion([this](const BusRequest &, const BusResult &result) {
            answered += result.success() ? 1 : 0;
            m_station = m_station % 3 + 1;
            askNext();
        });
    }
    void askNext() { m_client.ask(BusRequest::read(qint16(m_station), 100, 12)); }
    void stop() { m_client.withdraw(); }

    int answered = 0;

private:
    BusClient m_client;
    int m_station = 1;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

class TestBackgroundReaderEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowKeepsItsRhythm()
    {
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3"), QStringLiteral("--pace"),
                        QStringLiteral("all")});
        QVERIFY(bench.start(threeDevices()));
        QTRY_VERIFY_WITH_TIMEOUT(bench.requests().size() >= 5, 5000);

        // The main window alone, then with the reader.
        const auto mainIntervals = [](const QList<SimRequest> &log) {
            QList<double> intervals;
            qint64 lastUs = -1;
            for (const SimRequest &r : log) {
                if (r.station == 1 && r.liveBlockRead()) {
                    if (lastUs >= 0)
                        intervals << (r.timeUs - lastUs) / 1000.0;
                    lastUs = r.timeUs;
                }
            }
            return intervals;
        };
        qsizetype from = bench.requests().size();
        QTest::qWait(4000);
        const double aloneMedian = median(mainIntervals(bench.requests().mid(from)));

        from = bench.requests().size();
        BackgroundReader reader(ModbusBus::forPort(bench.window->portNumber()));
        reader.askNext();
        QTest::qWait(8000);
        reader.stop();

        const QList<SimRequest> log = bench.requests().mid(from);
        const QList<double> intervals = mainIntervals(log);
        const int background = int(std::count_if(log.begin(), log.end(), [](const SimRequest &r) {
            return r.function == 3 && r.start == 100 && r.count == 12;
        }));
        const double mainMedian = median(intervals);
        qInfo("main window: median interval %.1f ms alone, %.1f ms beside the reader (%lld requests); "
              "background reader: %d requests, %d answered",
              aloneMedian, mainMedian, qlonglong(intervals.size() + 1), background, reader.answered);
        QVERIFY2(qAbs(mainMedian - 200) <= 10, qPrintable(QString::number(mainMedian)));
        QVERIFY2(qAbs(mainMedian - aloneMedian) <= 4, qPrintable(QString::number(mainMedian - aloneMedian)));
        QVERIFY(intervals.size() >= 30);
        // The rest of the line: at 9600 baud a 12-register read takes about
        // 40 ms there and back, so several fit between two of the main
        // window's requests.
        QVERIFY2(background >= 2 * intervals.size(), qPrintable(QString::number(background)));
        // Every device was read, the main window's own included.
        for (int station : {1, 2, 3})
            QVERIFY(std::any_of(log.begin(), log.end(), [station](const SimRequest &r) {
                return r.station == station && r.count == 12 && r.answered == QLatin1String("yes");
            }));
    }
};

QTEST_MAIN(TestBackgroundReaderEndToEnd)
#include "tst_background_reader_end_to_end.moc"
