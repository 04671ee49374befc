// The multi-site overview end to end: opened from the main window over a
// pseudo-terminal (or through an RS485 gateway in front of it) to three
// simulated inverters, the two other devices added
// through the selection, all three swept and charted with the powers the
// simulator reported; the main window polls again afterwards.

#include "istrmvdlg.h"
#include "muls.h"
#include "overview.h"
#include "sim_bench.h"

#include <QAbstractButton>
#include <QTableWidget>
#include <QTest>

namespace {

StoredSettings threeDevices()
{
    StoredSettings s;
    const char *names[] = {"Barn", "Roof", "Pump"};
    for (int i = 0; i < 3; ++i)
        s.devices[i] = {QString::fromLatin1(names[i]), qint16(i + 1)};
    s.deviceCount = 3;
    s.selectedDevice = 0;
    return s;
}

void click(ModalDialog &dialog, int controlId)
{
    qobject_cast<QAbstractButton *>(dialog.control(controlId))->click();
}

void clickRow(ModalDialog &dialog, int listId, int row)
{
    auto *list = qobject_cast<QTableWidget *>(dialog.control(listId));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 1)).center());
}

} // namespace

Q_DECLARE_METATYPE(SimBench::Route)

class TestOverviewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void threeDevicesSweptAndCharted_data()
    {
        QTest::addColumn<SimBench::Route>("route");
        QTest::newRow("serial port") << SimBench::Route::SerialPort;
        QTest::newRow("RS485 gateway") << SimBench::Route::Gateway;
    }

    void threeDevicesSweptAndCharted()
    {
        QFETCH(SimBench::Route, route);
        if (route == SimBench::Route::Gateway && !TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        SimBench bench({QStringLiteral("--stations"), QStringLiteral("1,2,3")}, route);
        QVERIFY(bench.start(threeDevices()));

        QList<QList<double>> solarBars, outputBars;
        QStringList labels;
        int sweptSince = 0;
        bool sweptAll = false;
        bench.onDialog = [&](ModalDialog &dialog) {
            if (qobject_cast<IstRmvDLG *>(&dialog)) {
                for (int i = 0; i < 2; ++i) {
                    clickRow(dialog, 1072, 0);
                    click(dialog, 1000); // ">>", reading the device's rated powers
                }
                click(dialog, 1);
            } else if (auto *overview = qobject_cast<MulS *>(&dialog)) {
                overview->OnSelectDevices();
                sweptSince = int(bench.requests().size());
                // Every device asked a few times and the charts redrawn.
                const auto swept = [&] {
                    QMap<int, int> asked;
                    for (const SimRequest &r : bench.requests().mid(sweptSince))
                        if (r.function == 3 && r.start == 100 && r.count == 6 && r.answered == "yes")
                            ++asked[r.station];
                    return asked.value(1) >= 3 && asked.value(2) >= 3 && asked.value(3) >= 3
                        && overview->solarChart().BarCount() == 3 && overview->solarChart().BarValue(2) > 0;
                };
                sweptAll = QTest::qWaitFor(swept, 10000);
                for (int i = 0; i < 3; ++i) {
                    labels << overview->outputChart().BarLabel(i);
                    solarBars << QList<double>{overview->solarChart().BarValue(i)};
                    outputBars << QList<double>{overview->outputChart().BarValue(i)};
                }
                click(dialog, 2);
            }
            return dialog.result();
        };
        click(*bench.window, 1063);
        QVERIFY(sweptAll);
        QCOMPARE(labels, (QStringList{"Barn", "Roof", "Pump"}));

        // Each bar is a power the simulator answered for that station.
        const QList<SimRequest> log = bench.requests();
        for (int i = 0; i < 3; ++i) {
            QSet<double> solar, output;
            for (const SimRequest &r : log) {
                if (r.station == i + 1 && r.function == 3 && r.start == 100 && r.values.size() == 6) {
                    output << OutputPowerTruncatedToTens(quint16(r.values[0]), quint16(r.values[1]));
                    solar << SolarPowerTruncatedToTens(quint16(r.values[3]), quint16(r.values[5]));
                }
            }
            QVERIFY2(solar.contains(solarBars[i].first()), qPrintable(labels[i]));
            QVERIFY2(output.contains(outputBars[i].first()), qPrintable(labels[i]));
        }
        // The rated powers of the two added devices were read, without a box.
        for (int station : {2, 3})
            QVERIFY(std::any_of(log.begin(), log.end(), [station](const SimRequest &r) {
                return r.station == station && r.function == 3 && r.start == 10005 && r.answered == "yes";
            }));
        QVERIFY(!bench.messages.texts().contains(QStringLiteral("Reading DataFinished！")));

        // The main window polls again.
        QVERIFY(bench.window->bus().isOpen());
        const qsizetype before = bench.requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(bench.requests().mid(before).size() >= 3, 5000);
        QVERIFY(bench.requests().last().liveBlockRead());
    }
};

QTEST_MAIN(TestOverviewEndToEnd)
#include "tst_overview_end_to_end.moc"
