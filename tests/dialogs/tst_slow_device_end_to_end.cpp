// The program against an inverter that answers late, end to end: station 1
// of the simulator starts each reply D ms after the request and sends its
// bytes at line rate, over a real serial port on a pseudo-terminal. From
// about 180 ms on a reply is still on its way when the main window's next
// poll tick comes. Whatever the delay, what the program shows as read
// must be what the device answered for those registers; a device too slow
// to be heard is a failure to report, never a reason to show the answer to
// another request.
//
// The simulator's request log carries the values of every reply, so each
// check compares with what the device really said.

#include "live_registers.h"
#include "message_box.h"
#include "pram_dlg.h"
#include "sim_bench.h"
#include "texts.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

constexpr int kStation = 1; // the program's default device

QStringList slowDevice(int delayMs)
{
    QStringList arguments{QStringLiteral("--pace"), QStringLiteral("all")};
    if (delayMs > 0)
        arguments << QStringLiteral("--delay") << QStringLiteral("%1:%2").arg(kStation).arg(delayMs);
    return arguments;
}

void delayRows()
{
    QTest::addColumn<int>("delayMs");
    for (const int delayMs : {150, 300, 520, 600})
        QTest::addRow("%d ms", delayMs) << delayMs;
}

// The main window's live register blocks and the slots they are kept in,
// written out here rather than taken from the program.
struct PolledBlock
{
    int start;
    int count;
    int firstSlot;

    QString name() const { return QStringLiteral("registers %1..%2").arg(start).arg(start + count - 1); }
    QList<int> shownIn(const LiveRegisters &live) const
    {
        QList<int> out;
        for (int k = 0; k < count; ++k)
            out << live[firstSlot + k];
        return out;
    }
    // Every reply the device gave to a read of this block, oldest first.
    QList<QList<int>> answers(const QList<SimRequest> &log) const
    {
        QList<QList<int>> out;
        for (const SimRequest &r : log)
            if (r.station == kStation && r.answeredRead() && r.start == start && r.count == count)
                out << r.values;
        return out;
    }
};

constexpr std::array<PolledBlock, 3> kPolledBlocks{{
    {100, 6, LiveSlot::OutputCurrent},
    {106, 6, LiveSlot::PvVoltage},
    {0, 10, LiveSlot::StatusWord0},
}};

QString joined(const QList<int> &values)
{
    QStringList texts;
    for (const int v : values)
        texts << QString::number(v);
    return texts.join(QLatin1Char(','));
}

// Empty when the slots of `block` in `live` hold one of the device's
// replies to that block (or, with `allowUnread`, still nothing at all);
// else what is wrong, naming the block whose reply they hold instead.
QString wrongBlock(const LiveRegisters &live, const PolledBlock &block, const QList<SimRequest> &log,
                   bool allowUnread)
{
    const QList<int> shown = block.shownIn(live);
    const QList<QList<int>> answers = block.answers(log);
    if (answers.contains(shown) || (allowUnread && shown == QList<int>(block.count, 0)))
        return {};
    QString text = QStringLiteral("slots %1..%2 show %3, not a reply to %4 (%5 replies, the last %6)")
                       .arg(block.firstSlot)
                       .arg(block.firstSlot + block.count - 1)
                       .arg(joined(shown), block.name())
                       .arg(answers.size())
                       .arg(answers.isEmpty() ? QStringLiteral("none") : joined(answers.last()));
    for (const PolledBlock &other : kPolledBlocks)
        if (other.start != block.start && other.answers(log).contains(shown))
            text += QStringLiteral("; it is a reply to ") + other.name();
    return text;
}

// The gaps between consecutive requests, in milliseconds.
QList<int> gapsMs(const QList<SimRequest> &requests)
{
    QList<int> gaps;
    for (qsizetype i = 1; i < requests.size(); ++i)
        gaps << int((requests[i].timeUs - requests[i - 1].timeUs + 500) / 1000);
    return gaps;
}

int median(QList<int> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QString finished(int mode)
{
    return Texts().transferPhaseNames[static_cast<size_t>(mode)] + Texts().finished;
}

} // namespace

class TestSlowDeviceEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // The main window's live slots hold the device's replies to the very
    // registers they stand for: never, for instance, the output current
    // (register 100) in the PV voltage slot (register 106), nor a voltage in
    // the temperature slot. The device's values move with its simulated
    // day, so each block is compared with every reply the simulator logged
    // for that block; a reply is stored whole, so the block must equal one
    // of them. Every state the slots pass through is checked, not only the
    // last, and at the end every block must have been filled.
    // A reply that comes one whole rotation late (600 ms, three blocks of
    // 200 ms) lands when its own block is asked again: its values are then
    // the device's for those registers, only older, and pass this check.
    void mainWindowShowsWhatTheDeviceAnswered_data() { delayRows(); }
    void mainWindowShowsWhatTheDeviceAnswered()
    {
        QFETCH(int, delayMs);
        SimBench bench(slowDevice(delayMs));
        QVERIFY(bench.start());

        // About four seconds of polling: six replies to each block.
        QList<LiveRegisters> states;
        const auto pollAndWatch = [&] {
            const LiveRegisters &live = bench.window->liveRegisters();
            if (states.isEmpty() || states.last().values != live.values)
                states << live;
            const QList<SimRequest> log = bench.requests();
            return std::all_of(kPolledBlocks.begin(), kPolledBlocks.end(),
                               [&](const PolledBlock &b) { return b.answers(log).size() >= 6; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(pollAndWatch(), 15000);
        const LiveRegisters last = bench.window->liveRegisters();
        const QList<SimRequest> log = bench.requests();

        QStringList wrong;
        for (const PolledBlock &block : kPolledBlocks)
            if (const QString what = wrongBlock(last, block, log, false); !what.isEmpty())
                wrong << QStringLiteral("at the end: ") + what;
        for (qsizetype i = 0; i < states.size(); ++i)
            for (const PolledBlock &block : kPolledBlocks)
                if (const QString what = wrongBlock(states[i], block, log, true); !what.isEmpty())
                    wrong << QStringLiteral("state %1 of %2: ").arg(i + 1).arg(states.size()) + what;
        wrong.removeDuplicates();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 6).join(QStringLiteral("\n"))));
    }

    // The parameter dialog, opened as the settings button does, either shows
    // the five settings the device answered for their registers, with the
    // read's completion message, or does not open and reports the failure.
    void parameterDialogShowsTheSettingsOrFails_data() { delayRows(); }
    void parameterDialogShowsTheSettingsOrFails()
    {
        QFETCH(int, delayMs);
        SimBench bench(slowDevice(delayMs));
        QVERIFY(bench.start());

        // The dialog runs as in the program: after a failed read it ends
        // without being shown.
        bool opened = false;
        ParameterValues read{};
        bench.onDialog = [&](ModalDialog &dialog) {
            auto *d = qobject_cast<PramDlg *>(&dialog);
            if (!d)
                return dialog.result();
            QTimer::singleShot(0, d, [&opened, &read, d] {
                opened = d->isVisible();
                read = d->settings().valuesRead();
                qobject_cast<QAbstractButton *>(d->control(2))->click();
            });
            return d->exec();
        };
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));

        if (!opened) {
            // The failure is told once, by the transfer, and nothing else
            // is.
            QCOMPARE(bench.messages.texts(), QStringList{Texts().communicationFailure});
            return;
        }
        QCOMPARE(bench.messages.texts(), QStringList{finished(TransferMode::Read)});
        // The device's answers to one-register reads of each setting.
        QMap<int, QList<int>> answered;
        for (const SimRequest &r : bench.requests())
            if (r.station == kStation && r.answeredRead() && r.count == 1)
                answered[r.start] << r.values.first();
        QStringList shown;
        QStringList device;
        const std::array<int, 5> registers{10008, 10046, 10009, 10514, 10005};
        for (size_t i = 0; i < registers.size(); ++i) {
            const int reg = registers[i];
            shown << QStringLiteral("%1=%2").arg(reg).arg(read[i]);
            const QString value = answered.contains(reg) ? QString::number(qint16(answered[reg].last()))
                                                         : QStringLiteral("never answered");
            device << QStringLiteral("%1=%2").arg(reg).arg(value);
        }
        QCOMPARE(shown.join(QLatin1Char(' ')), device.join(QLatin1Char(' ')));
    }

    // A device that answers in time is asked at the poll rhythm: the three
    // blocks in turn, from 100..105, at station 1, one request every 200 ms.
    // The poll timer is precise and the period runs from the end of one
    // tick's work to the next tick, so the median gap stays within 200..230
    // ms, and a gap shorter than the period (by more than the
    // pseudo-terminal's delivery may shift one) is rare: under a tenth.
    void pollRhythmWithoutDelay()
    {
        SimBench bench(slowDevice(0));
        QVERIFY(bench.start());
        QTRY_VERIFY_WITH_TIMEOUT(bench.requests().size() >= 16, 10000);

        const QList<SimRequest> requests = bench.requests();
        QStringList asked;
        QStringList expected;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const SimRequest &r = requests[i];
            asked << QStringLiteral("%1:f%2:r%3x%4:%5")
                         .arg(r.station)
                         .arg(r.function)
                         .arg(r.start)
                         .arg(r.count)
                         .arg(r.answered);
            const PolledBlock &b = kPolledBlocks[size_t(i % 3)];
            expected << QStringLiteral("%1:f3:r%2x%3:yes").arg(kStation).arg(b.start).arg(b.count);
        }
        QCOMPARE(asked, expected);
        const QList<int> gaps = gapsMs(requests);
        const QString shown = QStringLiteral("median of the gaps %1 ms: %2").arg(median(gaps)).arg(joined(gaps));
        QVERIFY2(median(gaps) >= 200 && median(gaps) <= 230, qPrintable(shown));
        const auto early = std::count_if(gaps.begin(), gaps.end(), [](int gap) { return gap < 197; });
        QVERIFY2(early * 10 < gaps.size(), qPrintable(shown));
    }
};

QTEST_MAIN(TestSlowDeviceEndToEnd)
#include "tst_slow_device_end_to_end.moc"
