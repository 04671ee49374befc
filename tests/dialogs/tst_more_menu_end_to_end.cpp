// The "More" menu end to end: opened from the main window as its button
// does, over a real serial port on a pseudo-terminal to the simulated
// inverters, with every transfer and the diagnostic page's polling running
// on their real timers. What each dialog shows is checked against what the
// simulator says it answered (its request log).

#include "config_file.h"
#include "diagnostic.h"
#include "flt_dlg.h"
#include "gc_dlg.h"
#include "inf_dlg.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "more_more.h"
#include "sim_bench.h"
#include "texts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <csignal>

namespace {

// Three inverters at stations 1, 2 and 3 at line-rate pacing; the second
// is selected.
QStringList threeInverters(const QStringList &more = {})
{
    return QStringList{QStringLiteral("--stations"), QStringLiteral("1,2,3"), QStringLiteral("--pace"),
                       QStringLiteral("all")}
           + more;
}

StoredSettings secondOfThree()
{
    StoredSettings s;
    for (int i = 0; i < 3; ++i) {
        s.devices[i].name = QStringLiteral("Inverter %1").arg(i + 1);
        s.devices[i].stationAddress = qint16(i + 1);
    }
    s.deviceCount = 3;
    s.selectedDevice = 1;
    return s;
}

QList<SimRequest> loggedReads(const SimBench &bench)
{
    return bench.requests([](const SimRequest &r) { return r.answeredRead() && !r.values.isEmpty(); });
}

// The latest value the simulator gave for each register of a station, from
// one-register reads.
template<size_t N>
std::array<qint16, N> lastValues(const SimBench &bench, int station, const std::array<qint16, N> &registers)
{
    QMap<int, int> latest;
    for (const SimRequest &r : loggedReads(bench))
        if (r.station == station && r.values.size() == 1)
            latest[r.start] = r.values.first();
    std::array<qint16, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = qint16(latest.value(registers[i], -99999));
    return out;
}

// The last few replies the simulator gave to a poll block of a station.
QList<QList<int>> lastBlocks(const SimBench &bench, int station, int start, int howMany)
{
    QList<QList<int>> blocks;
    for (const SimRequest &r : loggedReads(bench))
        if (r.station == station && r.start == start && r.values.size() > 1)
            blocks << r.values;
    return blocks.mid(qMax(0, int(blocks.size()) - howMany));
}

QList<int> shownBlock(const DiagnosticPoll &poll, int start)
{
    QList<int> out;
    if (start == 0)
        for (const quint16 v : poll.statusRegisters())
            out << v;
    else
        for (int k = 0; k < 6; ++k)
            out << poll.measurementRegisters()[size_t(start - 100 + k)];
    return out;
}

QStringList column1(const DeviceDialog &dialog, int controlId)
{
    QStringList out;
    auto *list = qobject_cast<QTableWidget *>(dialog.control(controlId));
    for (int row = 0; list && row < list->rowCount(); ++row)
        out << list->item(row, 1)->text();
    return out;
}

QString editText(const DeviceDialog &dialog, int controlId)
{
    auto *edit = qobject_cast<QLineEdit *>(dialog.control(controlId));
    return edit ? edit->text() : QStringLiteral("<no edit %1>").arg(controlId);
}

QString readFinished()
{
    return Texts().transferPhaseNames[TransferMode::Read] + Texts().finished;
}

void press(DeviceDialog &dialog, int controlId)
{
    qobject_cast<QPushButton *>(dialog.control(controlId))->click();
}

} // namespace

class TestMoreMenuEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Each dialog shows what the selected simulated inverter holds; clearing
    // the fault record shows on the next read, not at once.
    void eachDialogShowsTheDevice()
    {
        SimBench bench(threeInverters());
        QVERIFY(bench.start(secondOfThree()));
        constexpr int kStation = 2;

        QList<FaultRecordTexts> records;
        FaultRecordTexts afterClear;
        QStringList inverterFaultRows;
        ManufacturerInformation information;
        QStringList informationEdits;
        DailyEnergyTexts page1;
        DailyEnergyTexts page2;
        QStringList page1Edits;
        QString diagnosticStation;
        bool diagnosticFilled = false;
        QList<int> diagnosticStatus;

        // The operator presses every button of the menu; in each dialog it
        // opens, looks and acts as below, then presses Cancel.
        bench.onDialog = [&](ModalDialog &dialog) {
            if (auto *menu = qobject_cast<MoreMore *>(&dialog)) {
                for (int id : {1000, 1000, 1002, 1003, 1004})
                    press(*menu, id);
                return int(QDialog::Rejected);
            }
            auto *device = qobject_cast<DeviceDialog *>(&dialog);
            if (!device)
                return int(QDialog::Rejected);
            DeviceDialog &d = *device;
            if (auto *f = qobject_cast<FltDLG *>(&d)) {
                records << f->shownTexts();
                if (records.size() == 1) {
                    inverterFaultRows = column1(d, 1118);
                    press(d, 1000);
                    afterClear = f->shownTexts();
                }
            } else if (auto *i = qobject_cast<InfDLG *>(&d)) {
                information = i->information();
                for (int id : {1013, 1009, 1010, 1014, 1016, 1020, 1011, 1017, 1012, 1018, 1008, 1015})
                    informationEdits << editText(d, id);
            } else if (auto *g = qobject_cast<gcDLG *>(&d)) {
                page1 = g->shownTexts();
                page1Edits << editText(d, 1009) << editText(d, 1010) << editText(d, 1011) << editText(d, 1042);
                qobject_cast<QComboBox *>(d.control(1002))->setCurrentIndex(1);
                page2 = g->shownTexts();
            } else if (auto *p = qobject_cast<Diagnostic *>(&d)) {
                diagnosticStation = qobject_cast<QComboBox *>(d.control(1002))->currentText();
                diagnosticFilled = QTest::qWaitFor(
                    [&] { return !p->poll().fields().inverterFault.isEmpty() && p->poll().fields().busVoltage != 0; },
                    10000);
                diagnosticStatus = shownBlock(p->poll(), 0);
            }
            d.reject();
            return int(QDialog::Rejected);
        };
        bench.openMoreMenu();

        // Fault record of station 2, read twice; the clear in between.
        QCOMPARE(records.size(), 2);
        const auto faultValues = FaultRecordRegisters();
        const FaultRecordTexts expected = DecodeFaultRecord(lastValuesBefore(bench, kStation, faultValues, 0));
        QCOMPARE(records[0], expected);
        QCOMPARE(inverterFaultRows, QStringList(expected.inverterFaults.begin(), expected.inverterFaults.end()));
        QVERIFY2(expected.inverterFaults[0] != QStringLiteral("NONE"), "the simulated device has a fault history");
        QCOMPARE(afterClear, records[0]);
        QVERIFY(hasLine(bench.sim, QStringLiteral(" station=2 function=6 register=0 .*values=7 answered=yes")));
        QCOMPARE(records[1], DecodeFaultRecord(std::array<qint16, 40>{}));

        // Manufacturer information.
        ManufacturerInformation expectedInformation;
        ApplyInformation(expectedInformation, lastValues(bench, kStation, InformationRegisters()));
        QCOMPARE(information, expectedInformation);
        QCOMPARE(informationEdits,
                 (QStringList{expectedInformation.screenVersion, expectedInformation.nominalVoltage,
                              expectedInformation.batteryVoltage, expectedInformation.ratedCurrent,
                              expectedInformation.mpptCurrent, expectedInformation.serialNumber,
                              expectedInformation.softwareVersion, expectedInformation.hardwareVersion,
                              expectedInformation.barCode, expectedInformation.manufactureDate,
                              expectedInformation.ratedPowerText(), expectedInformation.ratedFrequencyText()}));
        QVERIFY(!information.barCode.isEmpty() && information.barCode != QStringLiteral("Unknow"));

        // Daily energy: the current month on Page1, the month before on Page2.
        const DailyEnergyTexts expectedPage1 = DecodeDailyEnergyPage(lastValues(bench, kStation, DailyEnergyRegisters(0)));
        QCOMPARE(page1, expectedPage1);
        QCOMPARE(page1.year, QStringLiteral("2024"));
        QCOMPARE(page1.month, QStringLiteral("6"));
        QCOMPARE(page1Edits, (QStringList{page1.year, page1.month, page1.days[0], page1.days[30]}));
        QCOMPARE(page2, DecodeDailyEnergyPage(lastValues(bench, kStation, DailyEnergyRegisters(1))));
        QCOMPARE(page2.month, QStringLiteral("5"));

        // The diagnostic page polled station 2 and showed one of its replies.
        QCOMPARE(diagnosticStation, QStringLiteral("Inverter 2"));
        QVERIFY(diagnosticFilled);
        QVERIFY(lastBlocks(bench, kStation, 0, 1000).contains(diagnosticStatus));

        // Every read transfer ended with its message: fault record twice,
        // information once, each energy page twice.
        QCOMPARE(bench.messages.texts(), QStringList(7, readFinished()));

        // Afterwards the main window polls again.
        QVERIFY(bench.window->bus().isOpen());
        const qsizetype before = loggedReads(bench).size();
        QTRY_VERIFY_WITH_TIMEOUT(loggedReads(bench).size() >= before + 3, 5000);
    }

    // The page follows a device whose values change quickly, keeps its
    // values and its requests while the device is silent, picks up again
    // when it answers, and stays when the line is gone.
    void diagnosticKeepsUpAndSurvivesSilence()
    {
        SimBench bench(threeInverters({QStringLiteral("--day-speed"), QStringLiteral("3600")}));
        QVERIFY(bench.start(secondOfThree()));
        bench.window->SuspendPolling();

        DeviceDialogInputs inputs;
        inputs.portNumber = bench.window->portNumber();
        inputs.selectedIndex = 2;
        inputs.deviceCount = 3;
        Diagnostic page(bench.window->settings().devices, inputs);
        page.OnInitDialog();
        QVERIFY(page.bus()->isOpen());
        constexpr int kStation = 3;

        // Keeping up: the shown measurements change and each is one of the
        // latest replies.
        QSet<QList<int>> seen;
        const auto followsDevice = [&] {
            const QList<int> shown = shownBlock(page.poll(), 100);
            if (shown != QList<int>(6, 0))
                seen.insert(shown);
            return seen.size() >= 4;
        };
        QTRY_VERIFY_WITH_TIMEOUT(followsDevice(), 20000);
        for (int start : {0, 100, 106}) {
            const QList<int> shown = shownBlock(page.poll(), start);
            QVERIFY2(lastBlocks(bench, kStation, start, 4).contains(shown),
                     qPrintable(QStringLiteral("block %1 not among the latest replies").arg(start)));
        }

        // Silent: a request goes out again only once the one before can no
        // longer be answered (twice the link's waiting time); nothing changes.
        const qint64 pid = bench.sim.process().processId();
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        QTest::qWait(100); // a reply on its way is still taken
        const DiagnosticFields silentFields = page.poll().fields();
        int steps = 0;
        qint16 lastRotation = page.poll().rotationIndex();
        const auto stepped = [&] {
            if (page.poll().rotationIndex() != lastRotation) {
                lastRotation = page.poll().rotationIndex();
                ++steps;
            }
            return steps >= 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stepped(), 10000);
        QCOMPARE(page.poll().fields(), silentFields);
        QVERIFY(page.bus()->isOpen());

        // Answering again: the page follows again.
        QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        seen.clear();
        QTRY_VERIFY_WITH_TIMEOUT(followsDevice(), 20000);

        // The simulator gone: the page stays with its last values.
        QCOMPARE(bench.sim.stop(), 0);
        const DiagnosticFields lastFields = page.poll().fields();
        QTest::qWait(1000);
        QCOMPARE(page.poll().fields(), lastFields);
        QVERIFY(page.isEnabled());
        page.reject();
        // The port stays open for the main window.
        QVERIFY(bench.window->bus().isOpen());
    }

private:
    static bool hasLine(const SimProcess &sim, const QString &pattern)
    {
        const QRegularExpression re(pattern);
        for (const QString &line : sim.logLines())
            if (line.contains(re))
                return true;
        return false;
    }

    // Values of the nth read of these registers (n from 0), in order.
    template<size_t N>
    static std::array<qint16, N> lastValuesBefore(const SimBench &bench, int station,
                                                  const std::array<qint16, N> &registers, int nth)
    {
        QMap<int, QList<int>> reads;
        for (const SimRequest &r : loggedReads(bench))
            if (r.station == station && r.values.size() == 1)
                reads[r.start] << r.values.first();
        std::array<qint16, N> out{};
        for (size_t i = 0; i < N; ++i)
            out[i] = qint16(reads.value(registers[i]).value(nth, -99999));
        return out;
    }
};

QTEST_MAIN(TestMoreMenuEndToEnd)
#include "tst_more_menu_end_to_end.moc"
