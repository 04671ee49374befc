// The parameter dialog end to end: opened from the main window as its
// settings button does, over a real serial port on a pseudo-terminal to the
// simulated inverters; the transfers run with their real timers.

#include "about_dlg.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "mywrite.h"
#include "pram_dlg.h"
#include "qmv_userdlg.h"
#include "serial_port_resolver.h"
#include "sim_process.h"
#include "texts.h"
#include "up_down_buttons.h"

#include "working_folder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {


// Plays the operator: OK in the port dialog, `onParameters` in the parameter
// dialog; every transfer runs for real.
class Operator
{
public:
    std::function<void(PramDlg &)> onParameters = [](PramDlg &) {};

private:
    ModalDialogDriver m_driver{[this](ModalDialog &dialog) {
        if (qobject_cast<MyWrite *>(&dialog))
            return dialog.exec();
        if (auto *p = qobject_cast<PramDlg *>(&dialog)) {
            onParameters(*p);
            return p->result();
        }
        if (qobject_cast<CAboutDlg *>(&dialog))
            dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        return dialog.result();
    }};
};

template<typename T>
T *controlOf(PramDlg &dialog, int controlId)
{
    return qobject_cast<T *>(dialog.control(controlId));
}

// Requests of the main window's poll rotation in the simulator's log.
int pollReads(const SimProcess &sim)
{
    static const QRegularExpression poll(QStringLiteral(" function=3 register=(100|106|0) count=(6|10) "));
    int n = 0;
    for (const QString &line : sim.logLines())
        n += line.contains(poll) ? 1 : 0;
    return n;
}

QString finished(int mode)
{
    return Texts().transferPhaseNames[static_cast<size_t>(mode)] + Texts().finished;
}

} // namespace

class TestParametersEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Starts the simulator and the main window on it.
    struct Bench
    {
        WorkingFolder folder;
        SimProcess sim;
        MessageRecorder messages;
        Operator op;
        std::unique_ptr<CQMV_USERDlg> window;

        explicit Bench(QStringList simArguments = {})
            : sim(std::move(simArguments))
        {
        }

        bool start()
        {
            if (!sim.start()) {
                qWarning("%s", qPrintable(sim.errorText()));
                return false;
            }
            SerialPortResolver::setOverride(1, sim.linkPath());
            window = std::make_unique<CQMV_USERDlg>();
            window->OnInitDialog();
            return window->link().IsPortOpen();
        }

        qint16 station() const
        {
            const StoredSettings &s = window->settings();
            return s.devices[s.selectedDevice].stationAddress;
        }

        // As the main window's settings button does.
        int openParameters()
        {
            window->SuspendPolling();
            const int result = RunParameterDialog(window.get(), window->portNumber(), station());
            window->ResumePolling();
            return result;
        }
    };

private slots:
    void cleanup() { SerialPortResolver::clearOverrides(); }

    void batteryTypeWrittenAndSeenAgain()
    {
        Bench bench;
        QVERIFY(bench.start());
        const int pollsBefore = pollReads(bench.sim);

        int chosen = -1;
        bench.op.onParameters = [&](PramDlg &d) {
            auto *list = controlOf<QComboBox>(d, 1086);
            chosen = (list->currentIndex() + 1) % list->count();
            list->setCurrentIndex(chosen);
            controlOf<QAbstractButton>(d, 1000)->click();
        };
        QCOMPARE(bench.openParameters(), int(QDialog::Accepted));
        QCOMPARE(bench.messages.texts(),
                 (QStringList{finished(TransferMode::Read), finished(TransferMode::WriteAndVerify)}));
        QVERIFY(chosen > 0);

        int shown = -1;
        bench.op.onParameters = [&](PramDlg &d) {
            shown = controlOf<QComboBox>(d, 1086)->currentIndex();
            controlOf<QAbstractButton>(d, 2)->click();
        };
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));
        QCOMPARE(shown, chosen);

        // The main window polls again.
        QVERIFY(bench.window->link().IsPortOpen());
        const int pollsAfter = pollReads(bench.sim);
        QVERIFY(pollsAfter >= pollsBefore);
        QTRY_VERIFY_WITH_TIMEOUT(pollReads(bench.sim) >= pollsAfter + 3, 5000);
    }

    void clampedVoltageGivesReadBackMessage()
    {
        Bench bench({QStringLiteral("--clamp"), QStringLiteral("all:10005:200:240")});
        QVERIFY(bench.start());

        QString shown;
        bench.op.onParameters = [&](PramDlg &d) {
            controlOf<UpDownButtons>(d, 1120)->upButton()->click();
            shown = controlOf<QLineEdit>(d, 1092)->text();
            controlOf<QAbstractButton>(d, 1000)->click();
        };
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));
        QCOMPARE(shown, QStringLiteral("250"));
        QCOMPARE(bench.messages.texts(),
                 (QStringList{finished(TransferMode::Read), FillNumbers(Texts().writeVerifyFailed, {10005, 250, 240}),
                              Texts().communicationFailure}));
        QVERIFY(bench.window->link().IsPortOpen());
    }

    void timeCorrectionSetsTheDeviceClock()
    {
        // The simulated clock starts on another day, so only the write can
        // bring it to the computer's time.
        Bench bench({QStringLiteral("--start"), QStringLiteral("2021-02-03T04:05")});
        QVERIFY(bench.start());

        QDateTime before;
        bool stillOpen = false;
        bench.op.onParameters = [&](PramDlg &d) {
            d.show();
            before = QDateTime::currentDateTime();
            controlOf<QAbstractButton>(d, 1004)->click();
            stillOpen = d.isVisible();
            controlOf<QAbstractButton>(d, 2)->click();
        };
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));
        QVERIFY(stillOpen);
        QCOMPARE(bench.messages.texts(), (QStringList{finished(TransferMode::Read), finished(TransferMode::Clock)}));

        // Read the device clock back (year-month, day-hour, minute-second).
        bench.window->SuspendPolling();
        MyWrite read;
        read.mode = TransferMode::Read;
        read.portNumber = bench.window->portNumber();
        read.stationAddress = bench.station();
        read.completionMessage = false;
        for (qint16 r = 200; r <= 202; ++r)
            read.AddItem(r);
        QCOMPARE(RunModal(read), int(QDialog::Accepted));
        const QDateTime after = QDateTime::currentDateTime();
        bench.window->ResumePolling();

        const auto word = [&](int i) { return int(quint16(read.values[i])); };
        const QDateTime device(QDate(2000 + word(0) / 100, word(0) % 100, word(1) / 100),
                               QTime(word(1) % 100, word(2) / 100));
        QVERIFY2(device.isValid(), qPrintable(QStringLiteral("%1 %2 %3").arg(word(0)).arg(word(1)).arg(word(2))));
        // To the minute: the device took the minute the frame was built in
        // and has run on since.
        const QDateTime beforeMinute(before.date(), QTime(before.time().hour(), before.time().minute()));
        QVERIFY2(device >= beforeMinute && device <= after,
                 qPrintable(device.toString(Qt::ISODate) + " not within " + before.toString(Qt::ISODate) + " .. "
                            + after.toString(Qt::ISODate)));
    }
};

QTEST_MAIN(TestParametersEndToEnd)
#include "tst_parameters_end_to_end.moc"
