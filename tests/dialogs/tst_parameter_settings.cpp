// The parameter dialog's rules without a window: roles, voltage steps, the
// bits of register 10008 and what the write button does.

#include "parameter_settings.h"
#include "texts.h"

#include <QTest>

namespace {

// The arguments follow the positions of ParameterValues, so a test that cares only about the
// voltage still has to pass the four values before it. The defaults describe a 230 V device with
// no flag set and the first entry of each list.
ParameterValues readValues(qint16 flags = 0, qint16 role = 0, qint16 language = 0, qint16 battery = 0,
                           qint16 voltage = 230)
{
    return {flags, role, language, battery, voltage};
}

// Operator actions as letters: P parallel radio, S series radio, 0..2 choose
// that entry of the role list.
void play(ParameterSettings &s, const QString &actions)
{
    // Any character other than P or S is read as a digit and put straight into roleIndex, with no
    // range check here. The letters act from left to right: "1S" chooses entry 1 of the list shown
    // at that moment and then presses the series radio.
    for (const QChar a : actions) {
        if (a == 'P')
            s.PressParallel();
        else if (a == 'S')
            s.PressSeries();
        else
            s.controls.roleIndex = a.digitValue();
    }
}

QString danger(const QString &caption)
{
    // The confirmations of PlanWrite are compared with this as whole strings, so a change of
    // separator or order in the questions has to be followed here.
    return caption + ":" + Texts().dangerousOperation;
}

} // namespace

// Each test function builds its own ParameterSettings and loads it before touching the controls,
// so no row sees what another left behind. Qt Test runs a slot ending in _data first and then
// calls its namesake once per row.
class TestParameterSettings : public QObject
{
    Q_OBJECT

private slots:
    void roles_data();
    void roles();
    void voltageSteps_data();
    void voltageSteps();
    void bitsFromRegister();
    void writePlan_data();
    void writePlan();
    void listsWithoutSelectionWriteTheValueRead();
};

void TestParameterSettings::roles_data()
{
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("selection");
    QTest::addColumn<int>("written");

    const TextSet &t = Texts();
    const QStringList parallel{t.roleMaster, t.roleSlave};
    const QStringList series{t.roleMaster, t.roleSlavePhaseB, t.roleSlavePhaseC};

    // In the parallel list the entry number is the role itself. In the series list entry 0 is role
    // 0, but entries 1 and 2 are roles 2 and 3, so a role read as 3 shows as selection 2 and is
    // written as 3.
    QTest::newRow("master") << 0 << "" << true << parallel << 0 << 0;
    QTest::newRow("parallel slave") << 1 << "" << true << parallel << 1 << 1;
    QTest::newRow("series slave B") << 2 << "" << false << series << 1 << 2;
    QTest::newRow("series slave C") << 3 << "" << false << series << 2 << 3;
    // A radio press selects by the role read: entry 0 for a master, entry 1 for any other value.
    // Role 3 therefore becomes 1 after P, and 2 after PS, not 3 again.
    QTest::newRow("C, parallel: slave") << 3 << "P" << true << parallel << 1 << 1;
    QTest::newRow("C, parallel, series: slave B") << 3 << "PS" << false << series << 1 << 2;
    QTest::newRow("master, series: stays master") << 0 << "S" << false << series << 0 << 0;
    // The slave chosen by hand is dropped by the radio press, because the device was read as
    // master: the selection returns to 0 and role 0 is written.
    QTest::newRow("master, slave chosen, series: list not carried over") << 0 << "1S" << false << series << 0 << 0;
    QTest::newRow("slave B, master chosen") << 2 << "0" << false << series << 0 << 0;
    QTest::newRow("slave B, slave C chosen") << 2 << "2" << false << series << 2 << 3;
    QTest::newRow("slave, master chosen") << 1 << "0" << true << parallel << 0 << 0;
    // A role in neither list shows the series list with nothing selected. The number read must
    // survive the write, so 7 goes back as 7 until a radio or a choice replaces it.
    QTest::newRow("out of list: no selection, written as read") << 7 << "" << false << series << -1 << 7;
    QTest::newRow("out of list, parallel: slave") << 7 << "P" << true << parallel << 1 << 1;
}

void TestParameterSettings::roles()
{
    QFETCH(int, read);
    QFETCH(QString, actions);
    QFETCH(bool, parallel);
    QFETCH(QStringList, list);
    QFETCH(int, selection);
    QFETCH(int, written);

    ParameterSettings s;
    s.Load(readValues(0, qint16(read)));
    play(s, actions);
    QCOMPARE(s.controls.parallelRole, parallel);
    QCOMPARE(RoleListTexts(s.controls.parallelRole), list);
    QCOMPARE(s.controls.roleIndex, selection);
    QCOMPARE(s.PlanWrite().values[ParameterIndex::Role], qint16(written));
}

void TestParameterSettings::voltageSteps_data()
{
    QTest::addColumn<int>("read");
    QTest::addColumn<QList<int>>("steps"); // pairs of step and change
    QTest::addColumn<int>("shown");

    // A change of -1 raises the voltage and 1 lowers it. The result is held within 190 to 250 in
    // the high class and 90 to 130 in the low class: 230 + 100 = 330 becomes 250.
    QTest::newRow("230, +100 up to the top") << 230 << QList<int>{100, -1} << 250;
    QTest::newRow("230, -100 down to the bottom") << 230 << QList<int>{100, 1} << 190;
    QTest::newRow("230, +1") << 230 << QList<int>{1, -1} << 231;
    QTest::newRow("230, -10 twice") << 230 << QList<int>{10, 1, 10, 1} << 210;
    QTest::newRow("120, +10 twice") << 120 << QList<int>{10, -1, 10, -1} << 130;
    QTest::newRow("120, +10 three times") << 120 << QList<int>{10, -1, 10, -1, 10, -1} << 130;
    QTest::newRow("120, -100") << 120 << QList<int>{100, 1} << 90;
    // A change that is neither 1 nor -1 moves nothing, but the limits still apply: 230 stays,
    // while 300 in the next row drops to 250.
    QTest::newRow("other change only clamps") << 230 << QList<int>{10, 2} << 230;
    QTest::newRow("read above the range, other change") << 300 << QList<int>{1, 0} << 250;
    // The class is settled before the step is added. 149 + 1 = 150 would otherwise count as high;
    // it is held at 130 instead, while 150 + 1 = 151 is lifted to 190.
    QTest::newRow("read 149 is the low class") << 149 << QList<int>{1, -1} << 130;
    QTest::newRow("read 150 is the high class") << 150 << QList<int>{1, -1} << 190;
}

void TestParameterSettings::voltageSteps()
{
    QFETCH(int, read);
    QFETCH(QList<int>, steps);
    QFETCH(int, shown);

    ParameterSettings s;
    s.Load(readValues(0, 0, 0, 0, qint16(read)));
    // Load takes the value as read, even outside the limits: 300 is still 300 here, and only a
    // step clamps it.
    QCOMPARE(s.controls.nominalVoltage, qint16(read));
    for (int i = 0; i + 1 < steps.size(); i += 2)
        s.StepVoltage(steps[i], steps[i + 1]);
    QCOMPARE(s.controls.nominalVoltage, qint16(shown));
    QCOMPARE(s.PlanWrite().values[ParameterIndex::NominalVoltage], qint16(shown));
}

void TestParameterSettings::bitsFromRegister()
{
    ParameterSettings s;
    s.Load(readValues(qint16(0x0001 | 0x0004 | 0x1000)));
    QVERIFY(s.controls.backlightKeepOn);
    QVERIFY(!s.controls.sixtyHertz);
    QVERIFY(s.controls.prioritySolar);
    QVERIFY(!s.controls.fahrenheit);
    QVERIFY(s.controls.mainsChargingShielded);
    QVERIFY(!s.controls.alarmOff);

    // The second load sets just the three bits that were clear before and clears the other three,
    // so each control is seen both on and off, and nothing may linger from the first load.
    s.Load(readValues(qint16(0x0002 | 0x0080 | 0x2000)));
    QVERIFY(!s.controls.backlightKeepOn);
    QVERIFY(s.controls.sixtyHertz);
    QVERIFY(!s.controls.prioritySolar);
    QVERIFY(s.controls.fahrenheit);
    QVERIFY(!s.controls.mainsChargingShielded);
    QVERIFY(s.controls.alarmOff);
}

void TestParameterSettings::writePlan_data()
{
    // Changes as letters: F frequency, P priority, T temperature unit,
    // K backlight, A alarm, M mains charging, B battery type, L language,
    // R role (series radio from a slave), V voltage +1.
    QTest::addColumn<int>("flagsRead");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<bool>("unchanged");
    QTest::addColumn<QStringList>("confirmations");
    QTest::addColumn<int>("flagsWritten");

    const TextSet &t = Texts();
    QTest::newRow("nothing changed") << 0 << "" << true << QStringList{} << 0;
    // 0xCF78 is every bit of the register that has no control: the six that do are 0x0001, 0x0002,
    // 0x0004, 0x0080, 0x1000 and 0x2000, together 0x3087.
    QTest::newRow("nothing changed, foreign bits set") << 0xCF78 << "" << true << QStringList{} << 0xCF78;
    QTest::newRow("battery only: no question") << 0 << "B" << false << QStringList{} << 0;
    QTest::newRow("voltage only") << 0 << "V" << false << QStringList{} << 0;
    // The questions come in the plan's own order, not in the order of the changes: the frequency
    // is changed first but asked about second. The flags become 0x0002 + 0x0004 = 0x0006.
    QTest::newRow("frequency and priority: priority first")
        << 0 << "FP" << false << QStringList{danger(t.priorityGroup), danger(t.frequencyStandard)} << 0x0006;
    QTest::newRow("all three questions")
        << 0 << "RFP" << false
        << QStringList{danger(t.priorityGroup), danger(t.frequencyStandard), danger(t.outputLineSelect)} << 0x0006;
    // The question depends on the setting having changed, not on its new value, so clearing the
    // bit asks as well.
    QTest::newRow("frequency back to 50 Hz") << 0x0002 << "F" << false << QStringList{danger(t.frequencyStandard)} << 0;
    QTest::newRow("foreign bits kept")
        << 0x8000 + 0x4000 + 0x0800 + 0x0100 + 0x0040 + 0x0008 << "A" << false << QStringList{}
        << 0xC948 + 0x2000;
    // The alarm bit starts set, so A clears it while T, K and M set theirs: 0xEF78 becomes 0xDFF9.
    // None of these four switches asks a question.
    QTest::newRow("quiet switches, every foreign bit kept")
        << (0xCF78 | 0x2000) << "TKAM" << false << QStringList{} << (0xCF78 | 0x0080 | 0x0001 | 0x1000);
    QTest::newRow("language") << 0 << "L" << false << QStringList{} << 0;
}

void TestParameterSettings::writePlan()
{
    QFETCH(int, flagsRead);
    QFETCH(QString, changes);
    QFETCH(bool, unchanged);
    QFETCH(QStringList, confirmations);
    QFETCH(int, flagsWritten);

    ParameterSettings s;
    // Role 1, language 0, battery 2 and 230 V are chosen so that R, L, B and V each lead to a
    // different value, which the comparisons at the end can tell from the one read.
    const ParameterValues read = readValues(qint16(flagsRead), 1, 0, 2, 230);
    s.Load(read);
    ParameterControls &c = s.controls;
    for (const QChar ch : changes) {
        switch (ch.toLatin1()) {
        case 'F': c.sixtyHertz = !c.sixtyHertz; break;
        case 'P': c.prioritySolar = !c.prioritySolar; break;
        case 'T': c.fahrenheit = !c.fahrenheit; break;
        case 'K': c.backlightKeepOn = !c.backlightKeepOn; break;
        case 'A': c.alarmOff = !c.alarmOff; break;
        case 'M': c.mainsChargingShielded = !c.mainsChargingShielded; break;
        case 'B': c.batteryIndex = 3; break;
        case 'L': c.languageIndex = 1; break;
        case 'R': s.PressSeries(); break;
        case 'V': s.StepVoltage(1, -1); break;
        }
    }

    const ParameterWritePlan plan = s.PlanWrite();
    QCOMPARE(plan.unchanged, unchanged);
    QCOMPARE(plan.confirmations, confirmations);
    // Flags with the top bit set are negative as qint16, so both sides are compared as quint16:
    // 0xCF78 would otherwise be -12424 against 53112.
    QCOMPARE(quint16(plan.values[ParameterIndex::Flags]), quint16(flagsWritten));
    QCOMPARE(s.newValues(), plan.values);
    QCOMPARE(plan.values[ParameterIndex::BatteryType], qint16(changes.contains('B') ? 3 : 2));
    QCOMPARE(plan.values[ParameterIndex::Language], qint16(changes.contains('L') ? 1 : 0));
    QCOMPARE(plan.values[ParameterIndex::Role], qint16(changes.contains('R') ? 2 : 1));
    QCOMPARE(plan.values[ParameterIndex::NominalVoltage], qint16(changes.contains('V') ? 231 : 230));
}

void TestParameterSettings::listsWithoutSelectionWriteTheValueRead()
{
    ParameterSettings s;
    // Role 9, language 5 and battery 4 lie outside their lists, so each selection is -1. The write
    // has to fall back on the value read, or the plan would carry -1 and count as a change.
    s.Load(readValues(0, 9, 5, 4, 230));
    QCOMPARE(s.controls.roleIndex, -1);
    QCOMPARE(s.controls.languageIndex, -1);
    QCOMPARE(s.controls.batteryIndex, -1);
    QVERIFY(s.PlanWrite().unchanged);

    // One real change makes the plan a write of all five values, which shows that the three
    // unlisted ones go back to the device untouched.
    s.controls.alarmOff = true;
    const ParameterWritePlan plan = s.PlanWrite();
    QCOMPARE(plan.values, (ParameterValues{0x2000, 9, 5, 4, 230}));
    QVERIFY(plan.confirmations.isEmpty());
}

QTEST_MAIN(TestParameterSettings)
#include "tst_parameter_settings.moc"
