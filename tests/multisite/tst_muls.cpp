// The overview window on the offscreen platform: the devices played on the
// in-process wire (sweep) and by the transfer player (rated powers), the
// window's real timers.

#include "chart_dialogs.h"
#include "chart_gcalc.h"
#include "in_process_wire.h"
#include "istrmvdlg.h"
#include "message_box.h"
#include "muls.h"
#include "texts.h"
#include "transfer_player.h"
#include "wire_register_devices.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr quint16 kPort = 7;

DeviceTable twoDevices()
{
    DeviceTable table;
    table[0] = {QStringLiteral("Barn"), 1};
    table[1] = {QStringLiteral("Roof"), 2};
    return table;
}

// Rows of the image that hold the bar's body colour (its slot colour
// darkened, as its edges are drawn from top to bottom): the bar's height as
// drawn, 0 when it is not drawn.
int drawnBarRows(const CBarChart &chart, int bar)
{
    const PackedColor body = CChartGCalc::ShadeColor(chart.BarColour(bar), 100);
    const QImage &image = chart.Image();
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (CChartGCalc::FromQColor(image.pixelColor(x, y)) == body) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class TestMulS : public QObject
{
    Q_OBJECT

private:
    DeviceTable m_table = twoDevices();

private slots:
    void init()
    {
        // Rated output 230 V x 21.7 A -> 4500 W, solar 48.0 V x 60.0 A -> 2880 W.
        m_player = std::make_unique<TransferPlayer>(kPort);
        for (int station : {1, 2})
            m_player->registers[station] = {{10005, 230}, {10017, 217}, {10006, 480}, {10543, 600}};
        m_wire = std::make_unique<InProcessWire>();
        m_wire->install(kPort);
        m_devices = std::make_unique<WireRegisterDevices>(*m_wire);
        // Output 10.0 A x 100 V = 1000 W and 20.0 A x 100 V = 2000 W.
        m_devices->values[1] = {{100, 100}, {101, 100}, {103, 100}, {105, 100}};
        m_devices->values[2] = {{100, 200}, {101, 100}, {103, 100}, {105, 100}};
    }

    void cleanup()
    {
        m_devices.reset();
        m_wire.reset();
        m_player.reset();
        InProcessWire::uninstallAll();
    }

    // The first device's rated powers are read without a completion box, its
    // bar stands at 1.0 against them, and the controls carry their texts.
    void startsWithTheSelectedDevice()
    {
        MulS overview(m_table, 2, 1, kPort);
        overview.OnInitDialog();
        QCOMPARE(m_player->transfers(), (QStringList{"read s2 o0 10005+2", "read s2 o0 10006+2"}));
        QVERIFY(!m_player->orders().first().completionMessage);
        QCOMPARE(overview.solarChart().BarCount(), 1);
        QCOMPARE(overview.solarChart().BarValue(0), 1.0);
        QCOMPARE(overview.solarChart().BarLabel(0), QStringLiteral("Roof"));
        QCOMPARE(overview.solarChart().Reference(0), 2880);
        QCOMPARE(overview.outputChart().Reference(0), 4500);
        QCOMPARE(overview.solarChart().Caption(), Texts().solarPowerCaption);
        QCOMPARE(qobject_cast<QGroupBox *>(overview.control(1128))->title(), QStringLiteral("Absolutely REF"));
        QVERIFY(qobject_cast<QRadioButton *>(overview.control(1125))->isChecked());
        QVERIFY(overview.bus()->isOpen());
        overview.reject();
        // On its own, the window was the port's only holder.
        QVERIFY(!overview.bus());
        QVERIFY(!m_wire->hostIsOpen());
    }

    // A device whose rated powers cannot be read ends the window with the
    // failure message: after the transfer's own when the transfer could not
    // reach the device, alone when the device answered powers it cannot
    // use, and not at all after the operator's Cancel. A port that cannot
    // be opened ends it with the port message alone, before any transfer.
    void endsAtStart_data()
    {
        QTest::addColumn<bool>("portBusy");
        QTest::addColumn<bool>("transferFails");
        QTest::addColumn<QString>("failureMessage"); // the failed transfer's own
        QTest::addColumn<int>("failureEnd");         // TransferEnd
        QTest::addColumn<int>("ratedCurrent");       // register 10017, 0.1 A
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("transfers");
        const QString failure = Texts().communicationFailure;
        QTest::newRow("rated powers unreadable") << false << true << failure << int(TransferEnd::Unanswered) << 217
                                                 << QStringList{failure, failure} << 1;
        QTest::newRow("rated powers read cancelled")
            << false << true << QString() << int(TransferEnd::Cancelled) << 217 << QStringList{} << 1;
        QTest::newRow("rated output under 500 W")
            << false << false << QString() << int(TransferEnd::Completed) << 21 << QStringList{failure} << 1;
        QTest::newRow("port busy") << true << true << QString() << int(TransferEnd::Cancelled) << 217
                                   << QStringList{Texts().portBusy} << 0;
    }

    void endsAtStart()
    {
        QFETCH(bool, portBusy);
        QFETCH(bool, transferFails);
        QFETCH(QString, failureMessage);
        QFETCH(int, failureEnd);
        QFETCH(int, ratedCurrent);
        QFETCH(QStringList, messages);
        QFETCH(int, transfers);
        if (transferFails)
            m_player->failingStations << 1;
        m_player->failureMessage = failureMessage;
        m_player->failureEnd = TransferEnd(failureEnd);
        m_player->registers[1][10017] = ratedCurrent;
        m_wire->setBusy(portBusy);
        MessageRecorder recorder;
        MulS overview(m_table, 2, 0, kPort);
        m_player->onDialog = [](ModalDialog &dialog) { return dialog.exec(); };
        QCOMPARE(RunModal(overview), int(QDialog::Rejected));
        QCOMPARE(recorder.texts(), messages);
        QCOMPARE(int(m_player->orders().size()), transfers);
        QVERIFY(!m_wire->hostIsOpen());
    }

    // Both devices swept and drawn against their rated powers; the other
    // radio button changes nothing until the next refresh with new data,
    // which scales against the largest bar.
    void sweepAndScale()
    {
        MulS overview(m_table, 2, 0, kPort);
        overview.OnInitDialog();
        m_player->onDialog = [](ModalDialog &dialog) {
            auto *available = qobject_cast<QTableWidget *>(dialog.control(1072));
            QTest::mouseClick(available->viewport(), Qt::LeftButton, {},
                              available->visualItemRect(available->item(0, 1)).center());
            qobject_cast<QAbstractButton *>(dialog.control(1000))->click();
            qobject_cast<QAbstractButton *>(dialog.control(1))->click();
            return dialog.result();
        };
        overview.OnSelectDevices();
        QCOMPARE(overview.poll().slotCount, qint16(2));
        // Until the next refresh the bars show 0.
        QCOMPARE(overview.outputChart().BarCount(), 2);
        QCOMPARE(overview.outputChart().BarValue(1), 0.0);

        QTRY_COMPARE_WITH_TIMEOUT(overview.outputChart().BarValue(1), 2000.0, 3000);
        QCOMPARE(overview.outputChart().BarValue(0), 1000.0);
        QCOMPARE(overview.outputChart().Reference(1), 4500);
        QCOMPARE(overview.solarChart().BarValue(1), 100.0);

        qobject_cast<QRadioButton *>(overview.control(1126))->click();
        QCOMPARE(overview.outputChart().Reference(1), 4500);
        m_devices->values[2][100] = 150; // 1500 W
        QTRY_COMPARE_WITH_TIMEOUT(overview.outputChart().BarValue(1), 1500.0, 3000);
        QCOMPARE(overview.outputChart().Reference(1), 0);
        QCOMPARE(overview.outputChart().Reference(0), 0);
        overview.reject();
    }

    // The bars stand for the overview's own powers, each cut to tens of
    // watts: 10.5 A at 231 V is 2420 W (the main window shows 2415 W), a
    // bar of 116 rows against the rated 4500 W; 10.5 A at 26.2 V is 270 W
    // (275.1 W in the main window).
    void barsOfTheOverviewsOwnPowers()
    {
        m_devices->values[1] = {{100, 105}, {101, 231}, {103, 105}, {105, 262}};
        MulS overview(m_table, 2, 0, kPort);
        overview.OnInitDialog();
        QTRY_COMPARE_WITH_TIMEOUT(overview.outputChart().BarValue(0), 2420.0, 3000);
        QCOMPARE(overview.solarChart().BarValue(0), 270.0);
        QCOMPARE(overview.outputChart().Reference(0), 4500);
        QCOMPARE(drawnBarRows(overview.outputChart(), 0), 116);
        overview.reject();
    }

    // Each chart's context menu saves that chart's own image, and a save
    // that fails is shown with the chart's error text.
    void chartsSaveThemselves()
    {
        MulS overview(m_table, 2, 0, kPort);
        overview.OnInitDialog();
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        ChartDialogDriver driver;
        QString answer;
        driver.saveFile = [&](const SaveFileRequest &) { return dir.filePath(answer); };
        MessageRecorder recorder;

        for (CBarChart *chart : {&overview.solarChart(), &overview.outputChart()}) {
            QCOMPARE(chart->contextMenuPolicy(), Qt::ActionsContextMenu);
            QCOMPARE(chart->actions(), (QList<QAction *>{chart->SaveAsBitmapAction(), chart->PrintAction()}));
            answer = QStringLiteral("chart%1.bmp").arg(chart->property("controlId").toInt());
            chart->SaveAsBitmapAction()->trigger();
            QCOMPARE(QImage(dir.filePath(answer)).convertToFormat(QImage::Format_RGB32), chart->Image());
            answer = QStringLiteral("plain/chart.bmp");
            chart->SaveAsBitmapAction()->trigger();
        }
        QCOMPARE(recorder.texts(), (QStringList{"Cannot create file", "Cannot create file"}));
        overview.reject();
    }

    void oneDeviceOnly()
    {
        MulS overview(m_table, 1, 0, kPort);
        overview.OnInitDialog();
        MessageRecorder recorder;
        overview.OnSelectDevices();
        QCOMPARE(recorder.texts(), QStringList{Texts().onlyOneDevice});
        QCOMPARE(m_player->orders().size(), 2); // the first device's, nothing more
        overview.reject();
    }

private:
    std::unique_ptr<TransferPlayer> m_player;
    std::unique_ptr<InProcessWire> m_wire;
    std::unique_ptr<WireRegisterDevices> m_devices;
};

QTEST_MAIN(TestMulS)
#include "tst_muls.moc"
