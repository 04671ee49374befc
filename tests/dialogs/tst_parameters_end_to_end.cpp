// The parameter dialog end to end: opened from the main window as its
// settings button does, over a real serial port on a pseudo-terminal to the
// simulated inverters (or through an RS485 gateway in front of it); the
// transfers run with their real timers.

#include "message_box.h"
#include "modal_dialog.h"
#include "mywrite.h"
#include "pram_dlg.h"
#include "sim_bench.h"
#include "texts.h"
#include "up_down_buttons.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

template<typename T>
T *controlOf(PramDlg &dialog, int controlId)
{
    return qobject_cast<T *>(dialog.control(controlId));
}

// Requests of the main window's poll rotation in the simulator's log.
int pollReads(const SimBench &bench)
{
    return int(bench.requests(&SimRequest::liveBlockRead).size());
}

QString finished(int mode)
{
    return Texts().transferPhaseNames[static_cast<size_t>(mode)] + Texts().finished;
}

} // namespace

Q_DECLARE_METATYPE(SimBench::Route)

class TestParametersEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void batteryTypeWrittenAndSeenAgain_data()
    {
        QTest::addColumn<SimBench::Route>("route");
        QTest::newRow("serial port") << SimBench::Route::SerialPort;
        QTest::newRow("RS485 gateway") << SimBench::Route::Gateway;
    }

    void batteryTypeWrittenAndSeenAgain()
    {
        QFETCH(SimBench::Route, route);
        if (route == SimBench::Route::Gateway && !TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        SimBench bench({}, route);
        QVERIFY(bench.start());
        const int pollsBefore = pollReads(bench);

        int chosen = -1;
        bench.operate<PramDlg>([&](PramDlg &d) {
            auto *list = controlOf<QComboBox>(d, 1086);
            chosen = (list->currentIndex() + 1) % list->count();
            list->setCurrentIndex(chosen);
            controlOf<QAbstractButton>(d, 1000)->click();
        });
        QCOMPARE(bench.openParameters(), int(QDialog::Accepted));
        QCOMPARE(bench.messages.texts(),
                 (QStringList{finished(TransferMode::Read), finished(TransferMode::WriteAndVerify)}));
        QVERIFY(chosen > 0);

        int shown = -1;
        bench.operate<PramDlg>([&](PramDlg &d) {
            shown = controlOf<QComboBox>(d, 1086)->currentIndex();
            controlOf<QAbstractButton>(d, 2)->click();
        });
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));
        QCOMPARE(shown, chosen);

        // The main window polls again.
        QVERIFY(bench.window->bus().isOpen());
        const int pollsAfter = pollReads(bench);
        QVERIFY(pollsAfter >= pollsBefore);
        QTRY_VERIFY_WITH_TIMEOUT(pollReads(bench) >= pollsAfter + 3, 5000);
    }

    void clampedVoltageGivesReadBackMessage()
    {
        SimBench bench({QStringLiteral("--clamp"), QStringLiteral("all:10005:200:240")});
        QVERIFY(bench.start());

        QString shown;
        bench.operate<PramDlg>([&](PramDlg &d) {
            controlOf<UpDownButtons>(d, 1120)->upButton()->click();
            shown = controlOf<QLineEdit>(d, 1092)->text();
            controlOf<QAbstractButton>(d, 1000)->click();
        });
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));
        QCOMPARE(shown, QStringLiteral("250"));
        // The mismatch is the last word: the device answered, and the
        // dialog does not add a failure of its own.
        QCOMPARE(bench.messages.texts(),
                 (QStringList{finished(TransferMode::Read), FillNumbers(Texts().writeVerifyFailed, {10005, 250, 240})}));
        QVERIFY(bench.window->bus().isOpen());
    }

    // A device that does not answer: the read at the start fails with the
    // transfer's message, and the dialog says it once more and closes.
    void silentDeviceToldByTransferAndDialog()
    {
        SimBench bench({QStringLiteral("--silent"), QStringLiteral("1")});
        QVERIFY(bench.start());
        QCOMPARE(bench.station(), qint16(1));
        bench.operate<PramDlg>([](PramDlg &d) { QCOMPARE(d.exec(), int(QDialog::Rejected)); });
        QCOMPARE(bench.openParameters(), int(QDialog::Rejected));
        QCOMPARE(bench.messages.texts(), QStringList(2, Texts().communicationFailure));
        QVERIFY(bench.window->bus().isOpen());
    }

    void timeCorrectionSetsTheDeviceClock()
    {
        // The simulated clock starts on another day, so only the write can
        // bring it to the computer's time.
        SimBench bench({QStringLiteral("--start"), QStringLiteral("2021-02-03T04:05")});
        QVERIFY(bench.start());

        QDateTime before;
        bool stillOpen = false;
        bench.operate<PramDlg>([&](PramDlg &d) {
            d.show();
            before = QDateTime::currentDateTime();
            controlOf<QAbstractButton>(d, 1004)->click();
            stillOpen = d.isVisible();
            controlOf<QAbstractButton>(d, 2)->click();
        });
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
