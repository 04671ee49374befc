// The power-flow lines and the battery picture, stepped without a window.

#include "artwork_ids.h"
#include "main_window_ids.h"
#include "power_flow_animation.h"
#include "status_display.h"

#include <QTest>

namespace C = MainWindowControl;

namespace {

// lines() and expectedLines() both walk this list, so their strings can be compared as a whole. A
// line missing here would go unchecked in both.
const QList<int> kLines{C::PvFlowLine,          C::OutputFlowLine,       C::MpptChargeFlowDown,
                        C::MpptChargeFlowAcross, C::BatteryFlowLine,      C::MainsChargeFlowLine,
                        C::BusFlowLine,          C::InverterFlowAcross,   C::InverterFlowUp,
                        C::MainsBypassFlowUpper, C::MainsBypassFlowLower};

// A status as the refresh hands it over; flags by name, separated by blanks.
StatusDisplay status(const QString &flags, qint32 outputEstimate = 0, qint32 chargeEstimate = 0,
                     bool initialisationPass = false, int batteryLevel = 0)
{
    // Maps each name to a pointer to member, so the data rows can spell flags as text. A flag used
    // in a row needs an entry here.
    static const QMap<QString, bool StatusFlags::*> byName{
        {"RelayPulled", &StatusFlags::RelayPulled},
        {"InverterWorking", &StatusFlags::InverterWorking},
        {"MainsInput", &StatusFlags::MainsInput},
        {"PvAvailable", &StatusFlags::PvAvailable},
        {"MpptCharging", &StatusFlags::MpptCharging},
        {"MainsCharging", &StatusFlags::MainsCharging},
        {"MainsThroughRelay", &StatusFlags::MainsThroughRelay},
        {"OutputActive", &StatusFlags::OutputActive},
        {"Charging", &StatusFlags::Charging},
    };
    StatusDisplay s;
    for (const QString &name : flags.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // With asserts enabled, a misspelt flag stops the run here, before it can be used for the
        // lookup below.
        Q_ASSERT(byName.contains(name));
        s.flags.*byName.value(name) = true;
    }
    s.outputPowerEstimate = outputEstimate;
    s.chargePowerEstimate = chargeEstimate;
    s.initialisationPass = initialisationPass;
    s.batteryLevel = qint16(batteryLevel);
    return s;
}

// What a bitmap shows: a pattern letter, or "-" / "|" for the idle
// horizontal and vertical lines.
QString kind(int bitmap)
{
    namespace B = Artwork;
    if (bitmap == B::IdleHorizontal)
        return QStringLiteral("-");
    if (bitmap == B::IdleVertical)
        return QStringLiteral("|");
    // A pattern takes ten bitmaps in a row. FlowRightFirst + 9 is still "A", while FlowRightFirst
    // + 10 no longer belongs to it.
    const struct { int first; const char *name; } patterns[] = {
        {B::FlowRightFirst, "A"}, {B::FlowLeftFirst, "B"}, {B::FlowDownFirst, "C"}, {B::FlowUpFirst, "D"}};
    for (const auto &p : patterns) {
        if (bitmap >= p.first && bitmap < p.first + 10)
            return QString::fromLatin1(p.name);
    }
    // An unexpected bitmap keeps its number in the text, so a failed comparison tells which one
    // was set.
    return QStringLiteral("?%1").arg(bitmap);
}

// The frame of a moving pattern's bitmap.
int frameOf(int bitmap)
{
    namespace B = Artwork;
    for (int first : {B::FlowRightFirst, B::FlowLeftFirst, B::FlowDownFirst, B::FlowUpFirst}) {
        if (bitmap >= first && bitmap < first + 10)
            return bitmap - first;
    }
    // Frames run from 0 to 9, so -1 makes an idle or foreign bitmap fail a comparison with the
    // current frame.
    return -1;
}

// The window's pictures as the changes leave them, and how often each was set.
struct Screen
{
    QMap<int, int> bitmap;
    QMap<int, int> sets;

    void apply(const PictureChanges &changes)
    {
        for (const PictureChange &c : changes) {
            bitmap[c.controlId] = c.bitmapId;
            // Counts every change, even one that sets the bitmap already shown; the tests use this
            // to catch needless redraws.
            ++sets[c.controlId];
        }
    }

    QString lines() const
    {
        // A line that was never set gives "t", for its template bitmap. It thus differs from an
        // idle line, and a reset that did not happen is noticed.
        QStringList out;
        for (int id : kLines)
            out << QStringLiteral("%1:%2").arg(id).arg(bitmap.contains(id) ? kind(bitmap.value(id)) : QStringLiteral("t"));
        return out.join(QLatin1Char(' '));
    }
};

// Expected lines: "1066:A 1070:C ...", every line not listed idle.
QString expectedLines(const QString &moving)
{
    QMap<int, QString> want;
    // "1066:A" is stored as want[1066] = "A". Lines left out fall back to "|" if they are in the
    // vertical list below, else to "-".
    for (const QString &e : moving.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        want[e.section(QLatin1Char(':'), 0, 0).toInt()] = e.section(QLatin1Char(':'), 1);
    const QList<int> vertical{C::MpptChargeFlowDown, C::BatteryFlowLine, C::MainsChargeFlowLine,
                              C::InverterFlowUp, C::MainsBypassFlowUpper, C::MainsBypassFlowLower};
    QStringList out;
    for (int id : kLines)
        out << QStringLiteral("%1:%2").arg(id).arg(want.value(id, vertical.contains(id) ? "|" : "-"));
    return out.join(QLatin1Char(' '));
}

} // namespace

// The tests feed a status to FollowStatus, step the animation by hand and gather the returned
// changes in a Screen. No timer is involved, so each count of steps and redraws is exact.
class TestPowerFlowAnimation : public QObject
{
    Q_OBJECT

private slots:
    // After the first refresh and one round of five steps every line shows
    // either its moving pattern or its idle line.
    void pathsFollowTheFlags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("outputEstimate");
        QTest::addColumn<int>("chargeEstimate");
        QTest::addColumn<QString>("moving");

        QTest::newRow("nothing") << "" << 0 << 0 << "";
        QTest::newRow("only PvAvailable") << "PvAvailable" << 0 << 0 << "1066:A";
        // Mains charging drives 1070 down (C) and 1073 to the left (B). In the rows where the
        // inverter works without mains charging, 1073 runs to the right (A).
        QTest::newRow("MainsCharging with InverterWorking")
            << "MainsCharging InverterWorking OutputActive Charging" << 0 << 0
            << "1067:A 1070:C 1072:C 1073:B 1074:A 1075:D";
        // With both MPPT charging and the inverter at work, the estimates decide the direction of
        // 1070: 500 against 300 gives D, upwards. The next row swaps them and gets C.
        QTest::newRow("MpptCharging with InverterWorking, output 500 > charge 300")
            << "MpptCharging InverterWorking OutputActive Charging" << 500 << 300
            << "1067:A 1068:C 1069:A 1070:D 1073:A 1074:A 1075:D";
        QTest::newRow("MpptCharging with InverterWorking, output 300 < charge 500")
            << "MpptCharging InverterWorking OutputActive Charging" << 300 << 500
            << "1067:A 1068:C 1069:A 1070:C 1073:A 1074:A 1075:D";
        // The comparison is strict: equal estimates count as charging, so 1070 runs down as it
        // does for 300 against 500.
        QTest::newRow("MpptCharging with InverterWorking, equal estimates")
            << "MpptCharging InverterWorking OutputActive Charging" << 400 << 400
            << "1067:A 1068:C 1069:A 1070:C 1073:A 1074:A 1075:D";
        // The estimates are those that gave D for 1070 above, yet it stays C: with mains charging
        // on they have no say. 1073 turns to B as well.
        QTest::newRow("MainsCharging wins over MpptCharging with InverterWorking")
            << "MainsCharging MpptCharging InverterWorking OutputActive Charging" << 500 << 300
            << "1067:A 1068:C 1069:A 1070:C 1072:C 1073:B 1074:A 1075:D";
        QTest::newRow("MpptCharging alone") << "MpptCharging Charging" << 0 << 0 << "1068:C 1069:A 1070:C";
        QTest::newRow("InverterWorking alone")
            << "InverterWorking OutputActive" << 0 << 0 << "1067:A 1070:D 1073:A 1074:A 1075:D";
        QTest::newRow("mains through the relay")
            << "RelayPulled MainsInput MainsThroughRelay OutputActive" << 0 << 0 << "1067:A 1076:D 1077:D";
    }

    void pathsFollowTheFlags()
    {
        QFETCH(QString, flags);
        QFETCH(int, outputEstimate);
        QFETCH(int, chargeEstimate);
        QFETCH(QString, moving);

        PowerFlowAnimation animation;
        // The last argument asks for the initialisation pass. Without it the idle lines would get
        // no change and read "t" instead of "-" or "|".
        animation.FollowStatus(status(flags, outputEstimate, chargeEstimate, true));
        Screen screen;
        for (int step = 0; step < PowerFlowAnimation::kPhaseCount; ++step)
            screen.apply(animation.AnimatePowerFlow());
        QCOMPARE(screen.lines(), expectedLines(moving));
        // One round visits each phase once, so a line set twice or not at all means it was drawn
        // in a wrong phase.
        for (int id : kLines)
            QCOMPARE(screen.sets.value(id), 1);
    }

    // All moving lines share one frame; each row is redrawn on every fifth
    // step, and the frame advances just before phase 0 is drawn.
    void framesAndPhases()
    {
        PowerFlowAnimation animation;
        // These flags together make all eleven lines move, so each phase below must return its
        // full set of lines.
        animation.FollowStatus(status("PvAvailable OutputActive MpptCharging MainsCharging InverterWorking "
                                      "MainsThroughRelay Charging",
                                      0, 0, true));
        // The order within a phase counts too, as the lists are compared element by element.
        const QMap<int, QList<int>> linesOfPhase{
            {0, {C::PvFlowLine, C::OutputFlowLine}},
            {1, {C::MpptChargeFlowDown, C::MpptChargeFlowAcross}},
            {2, {C::BatteryFlowLine, C::MainsChargeFlowLine}},
            {3, {C::BusFlowLine, C::MainsBypassFlowUpper, C::MainsBypassFlowLower}},
            {4, {C::InverterFlowAcross, C::InverterFlowUp}},
        };
        // The first step draws phase 1, not 0. Steps 1 to 4 show frame 0, step 5 draws phase 0
        // with frame 1, and step 50 wraps back to frame 0. Sixty steps therefore go one round and
        // more past the wrap.
        for (int step = 1; step <= 60; ++step) {
            const PictureChanges changes = animation.AnimatePowerFlow();
            QCOMPARE(int(animation.phase()), step % 5);
            QCOMPARE(int(animation.frame()), (step / 5) % 10);
            QList<int> drawn;
            for (const PictureChange &c : changes) {
                drawn << c.controlId;
                // An idle bitmap would give -1 here, so this also proves that each line drawn is a
                // moving one.
                QCOMPARE(frameOf(c.bitmapId), int(animation.frame()));
            }
            QCOMPARE(drawn, linesOfPhase.value(step % 5));
        }
    }

    // A line whose condition goes off shows its idle line once, on its next
    // phase, and is not touched again.
    void idleLineResetOnceThenLeftAlone()
    {
        PowerFlowAnimation animation;
        animation.FollowStatus(status("PvAvailable MpptCharging Charging", 0, 0, true));
        Screen screen;
        for (int step = 0; step < 5; ++step)
            screen.apply(animation.AnimatePowerFlow());
        QCOMPARE(kind(screen.bitmap.value(C::PvFlowLine)), QStringLiteral("A"));
        QCOMPARE(kind(screen.bitmap.value(C::MpptChargeFlowDown)), QStringLiteral("C"));

        // PvAvailable goes off without an initialisation pass, so the reset of its line must come
        // from the change of the flag alone.
        animation.FollowStatus(status("MpptCharging Charging"));
        // A copy, since the steps below go on counting in the screen itself.
        const QMap<int, int> setsBefore = screen.sets;
        for (int step = 0; step < 5; ++step)
            screen.apply(animation.AnimatePowerFlow());
        QCOMPARE(kind(screen.bitmap.value(C::PvFlowLine)), QStringLiteral("-"));
        QCOMPARE(screen.sets.value(C::PvFlowLine), setsBefore.value(C::PvFlowLine) + 1);
        // Row 0 also holds the output line, which was idle all along; with both lines idle the row
        // counts as inactive.
        QVERIFY(!animation.rowActive(0));

        const QMap<int, int> setsAfterReset = screen.sets;
        // Fifty steps are ten rounds of five phases, so a moving line gains ten sets and an idle
        // one none.
        for (int step = 0; step < 50; ++step)
            screen.apply(animation.AnimatePowerFlow());
        for (int id : kLines) {
            // These three lines are the ones that MpptCharging without the inverter keeps moving.
            if (id == C::MpptChargeFlowDown || id == C::MpptChargeFlowAcross || id == C::BatteryFlowLine)
                QCOMPARE(screen.sets.value(id), setsAfterReset.value(id) + 10);
            else
                QCOMPARE(screen.sets.value(id), setsAfterReset.value(id));
        }
    }

    // Before the first status refresh every line keeps its template bitmap;
    // later refreshes without the initialisation pass do not reset lines.
    void linesUntouchedUntilTheFirstRefresh()
    {
        PowerFlowAnimation animation;
        for (int step = 0; step < 20; ++step)
            QVERIFY(animation.AnimatePowerFlow().empty());
        // This status has no flags and no initialisation pass. No line was moving before, so there
        // is nothing to put back to idle.
        animation.FollowStatus(status(""));
        for (int step = 0; step < 20; ++step)
            QVERIFY(animation.AnimatePowerFlow().empty());

        // A change of device repeats the initialisation pass: every idle
        // line is reset again once.
        animation.FollowStatus(status("", 0, 0, true));
        Screen screen;
        // Two rounds: the first resets each line in its own phase, and the second must add
        // nothing, which keeps every count at 1.
        for (int step = 0; step < 10; ++step)
            screen.apply(animation.AnimatePowerFlow());
        QCOMPARE(screen.lines(), expectedLines(QString()));
        for (int id : kLines)
            QCOMPARE(screen.sets.value(id), 1);
    }

    // Steps as "c2" (charging, level 2) or "n0" (not charging, level 0); the
    // battery picture after each step.
    void battery_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("bitmaps");
        QTest::addColumn<int>("sets");

        // At rest the bitmap is 149 plus the level, so "n2" shows 151. Each charging step adds
        // one, and after 154 it starts again at the level's own bitmap, 151.
        QTest::newRow("charging at level 2 cycles 151..154")
            << QStringList{"n2", "c2", "c2", "c2", "c2", "c2"} << QList<int>{151, 152, 153, 154, 151, 152} << 6;
        // With no earlier step the count begins at the empty picture, 149, so the first charging
        // step shows 150, below the level. Only the wrap after 154 goes to 151.
        QTest::newRow("charging from the empty frame counts up first")
            << QStringList{"c2", "c2", "c2", "c2", "c2", "c2"} << QList<int>{150, 151, 152, 153, 154, 151} << 6;
        // The first step sets 149; the other three find it already shown and return no change,
        // hence one set for four steps.
        QTest::newRow("not charging at level 0 stays 149")
            << QStringList{"n0", "n0", "n0", "n0"} << QList<int>{149, 149, 149, 149} << 1;
        // Level 5 rests at 154, which is also the top of the cycle, so the wrap lands on the same
        // bitmap and nothing is redrawn.
        QTest::newRow("charging at level 5 stays full")
            << QStringList{"n5", "c5", "c5", "c5"} << QList<int>{154, 154, 154, 154} << 1;
        // The first "n" after charging drops straight from 152 to 150, without finishing the
        // cycle. "n3" then goes directly to 152.
        QTest::newRow("charging stops: back to the level")
            << QStringList{"n1", "c1", "c1", "n1", "n3"} << QList<int>{150, 151, 152, 150, 152} << 5;
    }

    void battery()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, bitmaps);
        QFETCH(int, sets);

        // One animation serves the whole row, as each charging step continues from the picture the
        // step before left.
        PowerFlowAnimation animation;
        Screen screen;
        QList<int> shown;
        for (const QString &s : steps) {
            // "c2" splits into the flag Charging and level 2; any other first letter means not
            // charging.
            animation.FollowStatus(status(s.startsWith(QLatin1Char('c')) ? "Charging" : "", 0, 0, false,
                                          s.mid(1).toInt()));
            screen.apply(animation.AnimateBattery());
            // Taken from the screen and not from the changes, because a step without a change
            // still has to report the picture on display.
            shown << screen.bitmap.value(C::BatteryPicture);
        }
        QCOMPARE(shown, bitmaps);
        QCOMPARE(screen.sets.value(C::BatteryPicture), sets);
        // The battery picture is the only control in the map, so AnimateBattery must not touch any
        // flow line.
        QCOMPARE(screen.sets.size(), 1);
    }
};

// The animation yields only control and bitmap numbers, so a core application without a display is
// enough to run these tests.
QTEST_GUILESS_MAIN(TestPowerFlowAnimation)
#include "tst_power_flow_animation.moc"
