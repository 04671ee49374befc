// Decoding of the live registers into what the main window shows.

#include "main_window_ids.h"
#include "status_display.h"

#include <QSet>
#include <QTest>

namespace C = MainWindowControl;

using TextsById = QMap<int, QString>;

namespace {

// "slot=value slot=value ...", values in decimal or 0x hex.
LiveRegisters registersFrom(const QString &slotValues)
{
    LiveRegisters r;
    // Skipping empty parts makes an empty string yield no pairs, so r keeps its default contents,
    // which the row "all zero" relies on. Otherwise the split would return one empty part, whose
    // value fails to parse.
    for (const QString &pair : slotValues.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        // The slot is read as decimal, the value with base 0, which takes the base from the
        // prefix: "0=0x0315" puts 789 into slot 0. A value written with a leading zero would be
        // read as octal.
        r[pair.section(QLatin1Char('='), 0, 0).toInt()] = pair.section(QLatin1Char('='), 1).toInt(&ok, 0);
        // This stops a debug build on a mistyped value. It covers the value alone, so the slot has
        // to be a plain decimal number: toInt returns 0 for other text.
        Q_ASSERT(ok);
    }
    return r;
}

// "control:bitmap ..." in the order the changes came.
QString describe(const PictureChanges &changes)
{
    // One joined string lets a single comparison check which pictures changed, to which bitmap and
    // in what order. No changes give an empty string.
    QStringList out;
    for (const PictureChange &c : changes)
        out << QStringLiteral("%1:%2").arg(c.controlId).arg(c.bitmapId);
    return out.join(QLatin1Char(' '));
}

// What a first pass sets when the registers leave every picture as it is with all registers zero.
// A row that expects this also checks that its registers do not disturb the pictures.
const QString kAllFivePicturesOnZero = QStringLiteral("1044:144 1036:135 1037:139 1039:141 1046:147");

} // namespace

// Qt Test runs each slot once for every row of the slot named the same plus "_data". The table
// tests give each row a new StatusPictureMemory, so each decode is a first pass;
// picturesOnlyWhenTheirFlagChanges keeps one memory across calls to check what a later pass leaves
// out.
class TestStatusDisplay : public QObject
{
    Q_OBJECT

private slots:
    // A row names in "texts" just the boxes it is about, and decode() compares no others. The
    // values of a row must follow the order and types of the columns.
    void decode_data()
    {
        QTest::addColumn<QString>("registers");
        QTest::addColumn<int>("inverterUnit");
        QTest::addColumn<int>("mpptUnit");
        QTest::addColumn<TextsById>("texts");
        QTest::addColumn<QString>("pictures");

        const QString none = QStringLiteral("None");
        // The one row that lists all 26 boxes, so it fixes the resting text of each. Both
        // frequency boxes are expected to be empty rather than "0Hz".
        QTest::newRow("all zero") << QString() << 0 << 0
                                  << TextsById{
                                         {C::MainsInputText, none},
                                         {C::FrequencyQualifiedText, "ERROR"},
                                         {C::PhaseLockingText, none},
                                         {C::RelayText, "Freed"},
                                         {C::MainsChargingText, none},
                                         {C::ForcedShutdownText, none},
                                         {C::BoostWorkText, "OFF"},
                                         {C::InverterWorkingText, none},
                                         {C::MpptChargingText, none},
                                         {C::InverterFaultText, "NONE"},
                                         {C::InverterWarningText, "NONE"},
                                         {C::MpptFaultText, "NONE"},
                                         {C::MpptWarningText, "NONE"},
                                         {C::OutputCurrentText, "0.0A"},
                                         {C::OutputVoltageText, "0V"},
                                         {C::GridVoltageText, "0V"},
                                         {C::MpptCurrentText, "0.0A"},
                                         {C::BatteryVoltageText, "0.0"},
                                         {C::PvVoltageText, "0.0V"},
                                         {C::PvCurrentText, "0.0A"},
                                         {C::InverterTemperatureText, "0℃"},
                                         {C::MpptTemperatureText, "0℃"},
                                         {C::OutputPowerText, "0"},
                                         {C::BatteryPowerText, "0"},
                                         {C::GridFrequencyText, ""},
                                         {C::OutputFrequencyText, ""},
                                     }
                                  << kAllFivePicturesOnZero;
        QTest::newRow("every status bit set")
            << "0=0x0315 1=7 2=0x50" << 0 << 0
            << TextsById{
                   {C::MainsInputText, "Have"},      {C::FrequencyQualifiedText, "PASS"},
                   {C::PhaseLockingText, "LOCK"},    {C::RelayText, "Pull"},
                   {C::MainsChargingText, "CHARGING"}, {C::ForcedShutdownText, "Have"},
                   {C::BoostWorkText, "ON"},         {C::InverterWorkingText, "Have"},
                   {C::MpptChargingText, "CHARGING"}, {C::GridFrequencyText, "60Hz"},
                   {C::OutputFrequencyText, "60Hz"},
               }
            << "1044:144 1036:135 1037:138 1039:140 1046:147";
        QTest::newRow("status word 0x0108")
            << "0=0x0108" << 0 << 0
            << TextsById{{C::InverterWorkingText, "Have"}, {C::BoostWorkText, "OFF"}, {C::RelayText, "Freed"},
                         {C::OutputFrequencyText, "50Hz"}, {C::GridFrequencyText, ""}}
            << "1044:143 1036:135 1037:139 1039:140 1046:147";
        // Slot 1 = 4 adds the phase lock to the row before. The pictures stay the same while the
        // grid frequency fills in, which ties that box to the lock and not to the output
        // frequency.
        QTest::newRow("status word 0x0108, phase locked")
            << "0=0x0108 1=4" << 0 << 0
            << TextsById{{C::OutputFrequencyText, "50Hz"}, {C::GridFrequencyText, "50Hz"}}
            << "1044:143 1036:135 1037:139 1039:140 1046:147";
        // Relay (slot 0, bit 0) and mains (slot 1, bit 0) together put 1037 on 138; the relay bit
        // alone leaves it on 139, as the row with output current 20 expects. The grid frequency
        // stays empty because the lock bit of slot 1 is clear.
        QTest::newRow("grid through the relay without the inverter")
            << "0=0x0009 1=0x0001" << 0 << 0
            << TextsById{{C::RelayText, "Pull"}, {C::MainsInputText, "Have"}, {C::OutputFrequencyText, "50Hz"},
                         {C::GridFrequencyText, ""}}
            << "1044:143 1036:135 1037:138 1039:140 1046:147";
        QTest::newRow("PV low voltage bit: no PV")
            << "2=0x0002" << 0 << 0 << TextsById{} << "1044:144 1036:136 1037:139 1039:141 1046:147";
        // Bit 3 of slot 0 is set as in the rows where 1044 takes 143, so the 144 expected here
        // shows the effect of the code in slot 8. With slot 0 at zero, 1044 would be 144 anyway
        // and the row would prove nothing.
        QTest::newRow("MPPT fault code makes the MPPT abnormal")
            << "0=0x0008 8=33" << 0 << 0 << TextsById{{C::MpptFaultText, "PV Panel Over Voltage"}}
            << "1044:144 1036:135 1037:139 1039:141 1046:147";
        // An inverter fault code moves 1046 to 148; the MPPT code of the row before leaves it on
        // 147.
        QTest::newRow("inverter fault 3")
            << "6=3" << 0 << 0 << TextsById{{C::InverterFaultText, "Output Over Current"}}
            << "1044:144 1036:135 1037:139 1039:141 1046:148";
        // Code 37 is the last one with a name. Others are printed as signed 16-bit numbers after a
        // full-width colon: 65535 gives -1 and 0x8000 gives -32768.
        QTest::newRow("unknown fault codes")
            << "6=38 7=65535 8=37 9=0x8000" << 0 << 0
            << TextsById{{C::InverterFaultText, "Value：38"},
                         {C::InverterWarningText, "Value：-1"},
                         {C::MpptFaultText, "Hardware Blockade"},
                         {C::MpptWarningText, "Value：-32768"}}
            << "1044:144 1036:135 1037:139 1039:141 1046:148";
        // With the relay pulled, a small output current is shown as zero. This row, the next one
        // and the 24 in derivedValues_data() place the limit: 24 still gives 0, 25 gives 2.5A. The
        // power box shows 0 on both sides of it.
        QTest::newRow("relay pulled with output current 20")
            << "0=1 10=20 11=230" << 0 << 0
            << TextsById{{C::OutputCurrentText, "0.0A"}, {C::OutputVoltageText, "230V"}, {C::OutputPowerText, "0"}}
            << kAllFivePicturesOnZero;
        QTest::newRow("relay pulled with output current 25")
            << "0=1 10=25 11=230" << 0 << 0
            << TextsById{{C::OutputCurrentText, "2.5A"}, {C::OutputPowerText, "0"}} << kAllFivePicturesOnZero;
        // Voltages are rounded to the nearest ten, 228 to 230 and 221 to 220, and the power uses
        // the rounded value: 52 * 230 / 10 = 1196, where 228 would give 1185.6.
        QTest::newRow("relay freed: measured output")
            << "10=52 11=228 12=221" << 0 << 0
            << TextsById{{C::OutputCurrentText, "5.2A"}, {C::OutputVoltageText, "230V"},
                         {C::GridVoltageText, "220V"}, {C::OutputPowerText, "1196"}}
            << kAllFivePicturesOnZero;
        // Both factors are in tenths, so the battery power is 105 * 262 / 100 = 275.1.
        QTest::newRow("battery and PV")
            << "13=105 15=262 16=1503 17=7" << 0 << 0
            << TextsById{{C::MpptCurrentText, "10.5A"}, {C::BatteryVoltageText, "26.2"},
                         {C::PvVoltageText, "150.3V"}, {C::PvCurrentText, "0.7A"}, {C::BatteryPowerText, "275.1"}}
            << kAllFivePicturesOnZero;
        // 65535 rounds to 65540, and 65535 * 65540 = 4295163900 no longer fits in 32 bits, even
        // unsigned. The product has to be formed in a wider type before the division by 10. The
        // texts have six significant digits.
        QTest::newRow("largest registers: powers without overflow")
            << "10=65535 11=65535 13=65535 15=65535" << 0 << 0
            << TextsById{{C::OutputPowerText, "4.29516e+08"}, {C::BatteryPowerText, "4.29484e+07"}}
            << kAllFivePicturesOnZero;
        // Temperatures are signed 16-bit values: 65531 - 65536 = -5.
        QTest::newRow("temperatures in Celsius")
            << "18=35 19=65531" << 0 << 0
            << TextsById{{C::InverterTemperatureText, "35℃"}, {C::MpptTemperatureText, "-5℃"}}
            << kAllFivePicturesOnZero;
        QTest::newRow("temperatures in Fahrenheit")
            << "18=35 19=65531" << 1 << 1
            << TextsById{{C::InverterTemperatureText, "95℉"}, {C::MpptTemperatureText, "23℉"}}
            << kAllFivePicturesOnZero;
        // 1 degree is 33.8 and -21 degrees (65515) is -5.8 in Fahrenheit. Cutting off the fraction
        // would give 33 and -5, so the row catches truncation for both signs.
        QTest::newRow("Fahrenheit rounds to the nearest degree")
            << "18=1 19=65515" << 1 << 1
            << TextsById{{C::InverterTemperatureText, "34℉"}, {C::MpptTemperatureText, "-6℉"}}
            << kAllFivePicturesOnZero;
        // -40 is the same number on both scales, so for the inverter the unit sign alone tells
        // which one was used.
        QTest::newRow("each selector its own unit")
            << "18=65496 19=100" << 0 << 1
            << TextsById{{C::InverterTemperatureText, "-40℃"}, {C::MpptTemperatureText, "212℉"}}
            << kAllFivePicturesOnZero;
        // The exact results are -58950.4 and 59012.6. Without the limit, narrowing them to 16 bits
        // would wrap to unrelated temperatures.
        QTest::newRow("Fahrenheit beyond 16 bits is held at the limit")
            << "18=32768 19=32767" << 1 << 1
            << TextsById{{C::InverterTemperatureText, "-32768℉"}, {C::MpptTemperatureText, "32767℉"}}
            << kAllFivePicturesOnZero;
        // -1 is the index of a selector with nothing chosen.
        QTest::newRow("empty selector shows Celsius")
            << "18=20" << -1 << 0 << TextsById{{C::InverterTemperatureText, "20℃"}} << kAllFivePicturesOnZero;
    }

    void decode()
    {
        QFETCH(QString, registers);
        QFETCH(int, inverterUnit);
        QFETCH(int, mpptUnit);
        QFETCH(TextsById, texts);
        QFETCH(QString, pictures);

        LiveRegisters r = registersFrom(registers);
        StatusPictureMemory memory;
        const StatusDisplay d = DecodeStatusDisplay(r, inverterUnit, mpptUnit, memory);

        // Every box once; the spare box 1032 is never filled.
        QSet<int> ids;
        for (const ControlText &t : d.texts)
            ids.insert(t.controlId);
        // A box filled twice would make the set smaller than the list, so equal sizes mean no
        // duplicates.
        QCOMPARE(ids.size(), int(d.texts.size()));
        QCOMPARE(ids.size(), 26);
        QVERIFY(!ids.contains(C::SpareValueBox));

        // QVERIFY2 is used so that a failure names the control. The two texts go into one arg()
        // call, which replaces both in a single pass, so a percent sign in the first cannot be
        // taken for a placeholder.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            QVERIFY2(d.text(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: \"%2\", expected \"%3\"").arg(it.key()).arg(d.text(it.key()), it.value())));
        QVERIFY(d.initialisationPass);
        QCOMPARE(describe(d.pictures), pictures);
    }

    // What the refresh works out besides the texts: the two powers the
    // power-flow picture compares (the device model's, whatever the relay)
    // and the numbers behind the measurement boxes.
    void derivedValues_data()
    {
        QTest::addColumn<QString>("registers");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("derived");

        // In Celsius the number behind the box is the register as it stands, 65531, although the
        // box shows -5. The conversion to Fahrenheit does take the sign into account and gives 23.
        QTest::newRow("values of a working device")
            << "10=52 11=228 12=221 13=105 15=262 16=1503 17=7 18=35 19=65531" << 0
            << "outputPowerEstimate=1196 chargePowerEstimate=275.1 outputCurrent=52 outputVoltage=230 "
               "gridVoltage=220 mpptCurrent=105 batteryVoltage=262 pvVoltage=1503 pvCurrent=7 "
               "inverterTemperature=35 mpptTemperature=65531";
        // The estimate uses the measured current even where the shown one is set to 0: 24 * 230 /
        // 10 = 552, while the power box reads 0 with the relay pulled.
        QTest::newRow("relay pulled, small current")
            << "0=1 10=24 11=234" << 0 << "outputPowerEstimate=552 outputCurrent=0 outputVoltage=230";
        QTest::newRow("largest registers without overflow")
            << "10=65535 11=65535 12=65535 13=65535 15=65535" << 0
            << "outputPowerEstimate=429516390 chargePowerEstimate=42948362.25 outputCurrent=65535 "
               "outputVoltage=65540 gridVoltage=65540";
        QTest::newRow("Fahrenheit") << "18=35 19=65531" << 1 << "inverterTemperature=95 mpptTemperature=23";
    }

    void derivedValues()
    {
        QFETCH(QString, registers);
        QFETCH(int, unit);
        QFETCH(QString, derived);

        const LiveRegisters r = registersFrom(registers);
        StatusPictureMemory memory;
        const StatusDisplay d = DecodeStatusDisplay(r, unit, unit, memory);

        const ShownMeasurements &s = d.shown;
        const QMap<QString, double> actual{
            {"outputPowerEstimate", d.outputPowerEstimate},
            {"chargePowerEstimate", d.chargePowerEstimate},
            {"outputCurrent", s.outputCurrent},
            {"outputVoltage", s.outputVoltage},
            {"gridVoltage", s.gridVoltage},
            {"mpptCurrent", s.mpptCurrent},
            {"batteryVoltage", s.batteryVoltage},
            {"pvVoltage", s.pvVoltage},
            {"pvCurrent", s.pvCurrent},
            {"inverterTemperature", s.inverterTemperature},
            {"mpptTemperature", s.mpptTemperature},
        };
        for (const QString &pair : derived.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            // Checked first because value() returns 0 for an unknown name, and a misspelt name
            // expected to be 0 would then pass.
            QVERIFY2(actual.contains(name), qPrintable(name));
            // An exact comparison without tolerance: 275.1 has to come out as the same double that
            // parsing the text gives.
            QVERIFY2(actual.value(name) == pair.section(QLatin1Char('='), 1).toDouble(),
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(actual.value(name), 0, 'f', 2)));
        }
    }

    // Pairs such as 9 and 10 or 89 and 90 sit on both sides of a step. The last two rows check
    // that values past 90 stay at level 5.
    void batteryLevel_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("level");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("9") << 9 << 0;
        QTest::newRow("10") << 10 << 1;
        QTest::newRow("29") << 29 << 1;
        QTest::newRow("30") << 30 << 2;
        QTest::newRow("69") << 69 << 3;
        QTest::newRow("70") << 70 << 4;
        QTest::newRow("89") << 89 << 4;
        QTest::newRow("90") << 90 << 5;
        QTest::newRow("100") << 100 << 5;
        QTest::newRow("65535") << 65535 << 5;
    }

    void batteryLevel()
    {
        QFETCH(int, reg);
        QFETCH(int, level);
        LiveRegisters r;
        r[21] = reg;
        StatusPictureMemory memory;
        QCOMPARE(int(DecodeStatusDisplay(r, 0, 0, memory).batteryLevel), level);
    }

    // A picture is reloaded only when its flag changes; a change of device
    // sets all five again.
    void picturesOnlyWhenTheirFlagChanges()
    {
        LiveRegisters r;
        StatusPictureMemory memory;
        // Set before the first pass, so that 1046 starts on 148 and clearing the fault later is a
        // real change.
        r[6] = 3;
        StatusDisplay d = DecodeStatusDisplay(r, 0, 0, memory);
        QVERIFY(d.initialisationPass);
        QCOMPARE(describe(d.pictures), QStringLiteral("1044:144 1036:135 1037:139 1039:141 1046:148"));

        d = DecodeStatusDisplay(r, 0, 0, memory);
        QVERIFY(!d.initialisationPass);
        QCOMPARE(describe(d.pictures), QString());

        r[6] = 0;
        d = DecodeStatusDisplay(r, 0, 0, memory);
        QCOMPARE(d.text(C::InverterFaultText), QStringLiteral("NONE"));
        QCOMPARE(describe(d.pictures), QStringLiteral("1046:147"));

        // Three flags change in one pass. The changes keep the order of the first pass, and 1037
        // and 1046 are absent because theirs did not move.
        r[0] = 0x0108;
        r[2] = 0x0002;
        d = DecodeStatusDisplay(r, 0, 0, memory);
        QCOMPARE(describe(d.pictures), QStringLiteral("1044:143 1036:136 1039:140"));
        QCOMPARE(describe(DecodeStatusDisplay(r, 0, 0, memory).pictures), QString());

        // The registers stay as they were, so the five pictures that follow come from the reset
        // alone.
        memory.Reset();
        d = DecodeStatusDisplay(r, 0, 0, memory);
        QVERIFY(d.initialisationPass);
        QCOMPARE(describe(d.pictures), QStringLiteral("1044:143 1036:136 1037:139 1039:140 1046:147"));
    }
};

QTEST_GUILESS_MAIN(TestStatusDisplay)
#include "tst_status_display.moc"
