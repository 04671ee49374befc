// The decoding behind the fault record, manufacturer information and daily
// energy dialogs, as tables over the values a read transfer hands back.

#include "daily_energy_decoding.h"
#include "fault_record_decoding.h"
#include "information_decoding.h"
#include "texts.h"

#include <QTest>

using FaultBlock = std::array<qint16, FaultRecordBlock::kRegisterCount>;
using InfoBlock = std::array<qint16, InformationBlock::kRegisterCount>;
using EnergyPage = std::array<qint16, DailyEnergyBlock::kPageSize>;

// The alias is what makes this macro usable: std::array<qint16, N> has a comma, which the
// preprocessor would split into two arguments. Registration lets a block travel in a QVariant, as
// the "block" column of faultRecordValues_data() needs, and it has to stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(FaultBlock)
Q_DECLARE_METATYPE(InfoBlock)
Q_DECLARE_METATYPE(EnergyPage)

namespace {

// Register r (400..439) set to value, all others 0.
FaultBlock faultBlock(std::initializer_list<std::pair<int, int>> set)
{
    // The empty braces zero all elements, so a row names only the registers it cares about. The
    // subscript below is unchecked: a register outside 400..439 would write outside the array.
    FaultBlock b{};
    for (const auto &[reg, value] : set)
        b[size_t(reg - 400)] = static_cast<qint16>(value);
    return b;
}

// A device the examples describe: 230 V, 21.7 A, made 2024-05-17 14:30:09.
InfoBlock sampleInformation()
{
    //         204  10005 10006 10008 10017 10543 20000 20001 20002 20003 20007 20008 20009 20010 11025 11026
    return InfoBlock{105, 230, 480, 0, 217, 800, 7, 305, 0, 11, 2405, 1714, 3009, 41, 312, 201};
}

// Positions in an InfoBlock, not register numbers: 3 is register 10008, 1 is 10005, 4 is 10017, 9
// is 20003 and 13 is 20010, as in the column heads of sampleInformation(). They must move together
// with the order that informationRegistersInReadOrder() pins.
enum InfoPos { Flags = 3, NominalVoltage = 1, RatedCurrent = 4, BarCode1 = 9, Serial = 13 };

// Builds a page of one header word followed by day values, so day d sits at index d. The header is
// unsigned so that rows such as 0x8F10 and 0xFFFF can be written as they are; the cast keeps their
// bit pattern. The default 125 is shown as "12.5k".
EnergyPage energyPage(quint16 header, qint16 dayValue = 125)
{
    EnergyPage p{};
    p[0] = static_cast<qint16>(header);
    for (size_t d = 1; d < p.size(); ++d)
        p[d] = dayValue;
    return p;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus "_data" and runs it once per row. A
// failing QCOMPARE returns from the slot at once, so later checks of that row are not reached.
class TestRecordDecoding : public QObject
{
    Q_OBJECT

private slots:
    // --- Fault record ------------------------------------------------------

    void faultTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "NONE";
        QTest::newRow("first name") << 1 << "Behind Module Short - Circuit";
        QTest::newRow("last in table") << 37 << "Hardware Blockade";
        // Codes 0..37 have entries, so 38 is the first that must fall back to "NONE". The negative
        // rows cover the other end, where an upper bound check alone would let the index run in
        // front of the table.
        QTest::newRow("one past the table") << 38 << "NONE";
        QTest::newRow("45") << 45 << "NONE";
        QTest::newRow("negative") << -1 << "NONE";
        QTest::newRow("most negative") << -32768 << "NONE";
    }
    void faultTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(RecordedFaultText(static_cast<qint16>(code)), text);
    }

    void faultRecordPlacesEveryRegister()
    {
        // Register r holds code (r % 38) for codes, r for values, so each
        // text says which register it came from.
        FaultBlock b{};
        // The remainder keeps each value a valid code: 400 holds 20, 417 holds 37, 418 wraps to 0
        // and 439 holds 21. Neighbouring registers therefore always differ, and reading one
        // register too far changes the text.
        for (int r = 400; r < 440; ++r)
            b[size_t(r - 400)] = static_cast<qint16>(r % 38);
        const FaultRecordTexts t = DecodeFaultRecord(b);
        // The expected texts come from the program's own table, so this slot checks placement
        // only; faultTexts() pins some of the wording with literals.
        const auto &names = Texts().faultNames;
        QCOMPARE(t.inverterFaults[0], names[400 % 38]);
        // Row 0 of each list comes from a separate register, 400 or 420. Rows 1..9 come from
        // 410..418 and 430..438, hence the offsets 409 and 429.
        for (int row = 1; row < 10; ++row) {
            QCOMPARE(t.inverterFaults[size_t(row)], names[size_t((409 + row) % 38)]);
            QCOMPARE(t.mpptFaults[size_t(row)], names[size_t((429 + row) % 38)]);
        }
        QCOMPARE(t.mpptFaults[0], names[420 % 38]);
        // 401..409 and 421..429: whole numbers in every row with 0 decimals.
        QCOMPARE(t.inverterValues[0], FormatValue(401 % 38, 0, u'D'));
        QCOMPARE(t.mpptValues[8], FormatValue(429 % 38, 0, u'C'));
    }

    void faultRecordValues_data()
    {
        QTest::addColumn<FaultBlock>("block");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");

        QTest::newRow("code 45 in Former 1") << faultBlock({{410, 45}}) << "inverterFaults" << 1 << "NONE";
        // Both neighbours are filled with different codes, so a decoder that is off by one would
        // show the name of code 34 instead.
        QTest::newRow("oldest MPPT code is 438, not 439")
            << faultBlock({{438, 33}, {439, 34}}) << "mpptFaults" << 9 << "PV Panel Over Voltage";
        QTest::newRow("register 419 is not shown")
            << faultBlock({{419, 9}}) << "inverterFaults" << 9 << "NONE";
        // Value row n is register 401 + n here and 421 + n for the MPPT list, so 406 is row 5. The
        // value -5 matters because -5 / 10 is 0 in integer arithmetic, which would lose the minus
        // sign if whole part and decimal were formatted separately.
        QTest::newRow("Bat Vol -5 with one decimal") << faultBlock({{406, -5}}) << "inverterValues" << 5 << "-0.5V";
        QTest::newRow("Out Cur 123") << faultBlock({{403, 123}}) << "inverterValues" << 2 << "12.3A";
        QTest::newRow("status 5") << faultBlock({{401, 5}}) << "inverterValues" << 0 << "5D";
        QTest::newRow("INV PWM without unit") << faultBlock({{407, 812}}) << "inverterValues" << 6 << "812";
        QTest::newRow("inverter temperature") << faultBlock({{409, 47}}) << "inverterValues" << 8 << "47C";
        QTest::newRow("PV Vol tenths") << faultBlock({{422, 3805}}) << "mpptValues" << 1 << "380.5V";
        QTest::newRow("Reserver in tenths of a volt") << faultBlock({{423, 0}}) << "mpptValues" << 2 << "0.0V";
        QTest::newRow("Charge C whole amperes") << faultBlock({{425, 62}}) << "mpptValues" << 4 << "62A";
        QTest::newRow("MPPT INV PWM") << faultBlock({{428, -1}}) << "mpptValues" << 7 << "-1";
        QTest::newRow("MPPT temperature") << faultBlock({{429, 80}}) << "mpptValues" << 8 << "80C";
    }
    void faultRecordValues()
    {
        QFETCH(FaultBlock, block);
        QFETCH(QString, list);
        QFETCH(int, row);
        QFETCH(QString, text);
        const FaultRecordTexts t = DecodeFaultRecord(block);
        // The last branch takes any name other than the first three, so a new row must spell its
        // list exactly or it is compared with mpptValues.
        const QString shown = list == "inverterFaults" ? t.inverterFaults[size_t(row)]
                              : list == "mpptFaults"   ? t.mpptFaults[size_t(row)]
                              : list == "inverterValues" ? t.inverterValues[size_t(row)]
                                                         : t.mpptValues[size_t(row)];
        QCOMPARE(shown, text);
    }

    void faultRecordAllZeroShowsNoneEverywhere()
    {
        const FaultRecordTexts t = DecodeFaultRecord(FaultBlock{});
        for (const QString &s : t.inverterFaults)
            QCOMPARE(s, QStringLiteral("NONE"));
        for (const QString &s : t.mpptFaults)
            QCOMPARE(s, QStringLiteral("NONE"));
    }

    // First, last and a step of one together prove 40 registers without a gap. Decoding depends on
    // this, because a register's place in the block is its number minus 400.
    void faultRecordRegistersAre400To439()
    {
        const auto regs = FaultRecordRegisters();
        QCOMPARE(regs.front(), qint16(400));
        QCOMPARE(regs.back(), qint16(439));
        for (size_t i = 1; i < regs.size(); ++i)
            QCOMPARE(regs[i], qint16(regs[i - 1] + 1));
    }

    // --- Manufacturer information -----------------------------------------

    void informationFromSample()
    {
        ManufacturerInformation info;
        ApplyInformation(info, sampleInformation());
        QCOMPARE(info.screenVersion, QStringLiteral("1.05"));
        QCOMPARE(info.nominalVoltage, QStringLiteral("230V"));
        QCOMPARE(info.batteryVoltage, QStringLiteral("48.0V"));
        QCOMPARE(info.ratedCurrent, QStringLiteral("21.7A"));
        QCOMPARE(info.mpptCurrent, QStringLiteral("80.0A"));
        QCOMPARE(info.serialNumber, QStringLiteral("42"));
        QCOMPARE(info.softwareVersion, QStringLiteral("3.12"));
        QCOMPARE(info.hardwareVersion, QStringLiteral("2.01"));
        // 20003 (+1), 20002, 20001, 20000: 12, 0, 305, 7 written one after the other.
        QCOMPARE(info.barCode, QStringLiteral("1203057"));
        // Each of the three date words packs two decimal pairs: 2405 is year 24 and month 5, 1714
        // is day 17 and hour 14, 3009 is minute 30 and second 9. The parts are written without
        // leading zeros, hence "5m" and ":9".
        QCOMPARE(info.manufactureDate, QStringLiteral("2024y5m17d14:30:9"));
        // 230 * 217 / 10 = 4991 W, class 4500.
        QCOMPARE(info.ratedPowerText(), QStringLiteral("4500"));
        QCOMPARE(info.ratedFrequencyText(), QStringLiteral("50"));
    }

    void informationEdges_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");

        QTest::newRow("serial 0 shows 1") << int(Serial) << 0 << "serial" << "1";
        QTest::newRow("bar code group 0 starts with 1") << int(BarCode1) << 0 << "barCode" << "103057";
        QTest::newRow("60 Hz bit") << int(Flags) << 0x0002 << "frequency" << "60";
        // 0xFFFF becomes -1 as a qint16 but still has bit 1 set. The next row, 0xFFFD, is the same
        // word with only that bit cleared.
        QTest::newRow("60 Hz bit among others") << int(Flags) << 0xFFFF << "frequency" << "60";
        QTest::newRow("other bits only") << int(Flags) << 0xFFFD << "frequency" << "50";
        QTest::newRow("rated current 0") << int(RatedCurrent) << 0 << "power" << "0";
        // 230 * 391 / 10 is 8993 W, which lands on the top class, 8000.
        QTest::newRow("9000 W caps at 8000") << int(RatedCurrent) << 391 << "power" << "8000";
        QTest::newRow("negative product") << int(RatedCurrent) << -217 << "power" << "0";
        QTest::newRow("largest product does not overflow") << int(RatedCurrent) << 32767 << "power" << "8000";
    }
    void informationEdges()
    {
        QFETCH(int, position);
        QFETCH(int, value);
        QFETCH(QString, field);
        QFETCH(QString, text);
        InfoBlock values = sampleInformation();
        values[size_t(position)] = static_cast<qint16>(value);
        // The row replaces the current only, so the voltage is raised here as well. 32767 * 32767
        // is 1073676289, which fits in 32 bits but not in 16.
        if (field == "power" && value == 32767)
            values[NominalVoltage] = 32767;
        ManufacturerInformation info;
        ApplyInformation(info, values);
        const QString shown = field == "serial"      ? info.serialNumber
                              : field == "barCode"   ? info.barCode
                              : field == "frequency" ? info.ratedFrequencyText()
                                                     : info.ratedPowerText();
        QCOMPARE(shown, text);
    }

    void informationFailureAfterSuccessKeepsVersions()
    {
        ManufacturerInformation info;
        // Run on a fresh object first, to show that a failure leaves the two version texts
        // untouched: they stay empty instead of turning to "Unknow". After a success, the same
        // rule makes them keep the values read earlier.
        ApplyInformationFailure(info);
        QCOMPARE(info.softwareVersion, QString());
        QCOMPARE(info.hardwareVersion, QString());
        QCOMPARE(info.barCode, QStringLiteral("Unknow"));

        ApplyInformation(info, sampleInformation());
        ApplyInformationFailure(info);
        for (const QString *unknown : {&info.screenVersion, &info.nominalVoltage, &info.batteryVoltage,
                                       &info.ratedCurrent, &info.mpptCurrent, &info.serialNumber, &info.barCode,
                                       &info.manufactureDate})
            QCOMPARE(*unknown, QStringLiteral("Unknow"));
        // After a failure the frequency reads "0", which is neither of the two values a successful
        // read gives.
        QCOMPARE(info.ratedPowerText(), QStringLiteral("0"));
        QCOMPARE(info.ratedFrequencyText(), QStringLiteral("0"));
        QCOMPARE(info.softwareVersion, QStringLiteral("3.12"));
        QCOMPARE(info.hardwareVersion, QStringLiteral("2.01"));
    }

    void informationRegistersInReadOrder()
    {
        // Position i here is the register whose value arrives at position i of an InfoBlock, so a
        // change of order also shifts sampleInformation() and InfoPos.
        const std::array<qint16, 16> expected{204, 10005, 10006, 10008, 10017, 10543, 20000, 20001,
                                              20002, 20003, 20007, 20008, 20009, 20010, 11025, 11026};
        QCOMPARE(InformationRegisters(), expected);
    }

    // --- Daily energy ------------------------------------------------------

    void energyHeaders_data()
    {
        QTest::addColumn<int>("header");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        // The high byte is the month and the low byte the year counted from 2000: 0x0C is 12 and
        // 0x18 is 24.
        QTest::newRow("0x0C18: December 2024") << 0x0C18 << "2024" << "12";
        QTest::newRow("0x0D18: month 13") << 0x0D18 << "--" << "--";
        // Year bytes 14 and 15 straddle the lower limit, 2015. There is no matching upper limit,
        // as the 255 row shows.
        QTest::newRow("0x010E: year byte 14") << 0x010E << "--" << "--";
        QTest::newRow("0x010F: January 2015") << 0x010F << "2015" << "1";
        QTest::newRow("0x8F10: high byte 143") << 0x8F10 << "--" << "--";
        QTest::newRow("0x0018: month 0") << 0x0018 << "--" << "--";
        QTest::newRow("0x01FF: year byte 255") << 0x01FF << "2255" << "1";
        QTest::newRow("0xFFFF: never filled") << 0xFFFF << "--" << "--";
    }
    void energyHeaders()
    {
        QFETCH(int, header);
        QFETCH(QString, year);
        QFETCH(QString, month);
        const DailyEnergyTexts t = DecodeDailyEnergyPage(energyPage(quint16(header)));
        QCOMPARE(t.year, year);
        QCOMPARE(t.month, month);
        // A rejected header blanks the days too, although every day word still holds a valid 125.
        const QString day = year == "--" ? QStringLiteral("--") : QStringLiteral("12.5k");
        for (const QString &d : t.days)
            QCOMPARE(d, day);
    }

    void energyDays_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Both dashed values have the top bit set and are negative as qint16, while 0 is a real
        // reading and 0x7FFF is the largest one.
        QTest::newRow("0x8000") << 0x8000 << "--";
        QTest::newRow("0xFFFF") << 0xFFFF << "--";
        QTest::newRow("0") << 0 << "0.0k";
        QTest::newRow("125") << 125 << "12.5k";
        QTest::newRow("largest") << 0x7FFF << "3276.7k";
    }
    void energyDays()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        // First, middle and last day, each set against a background of 40 ("4.0k"), so a value
        // that lands on a neighbouring day is noticed. The header 0x0618 is June 2024, and day 31
        // is still shown: the length of the month does not matter.
        for (int day : {1, 17, 31}) {
            EnergyPage page = energyPage(0x0618, 40);
            page[size_t(day)] = static_cast<qint16>(value);
            const DailyEnergyTexts t = DecodeDailyEnergyPage(page);
            for (int d = 1; d <= 31; ++d)
                QCOMPARE(t.days[size_t(d - 1)], d == day ? text : QStringLiteral("4.0k"));
        }
    }

    void energyUnreadIsDashesEverywhere()
    {
        const DailyEnergyTexts t = UnreadDailyEnergyPage();
        QCOMPARE(t.year, QStringLiteral("--"));
        QCOMPARE(t.month, QStringLiteral("--"));
        for (const QString &d : t.days)
            QCOMPARE(d, QStringLiteral("--"));
    }

    void energyPages_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("name");
        // Pages are 32 registers apart and the index counts from 0 while the name counts from 1:
        // index 23 starts at 1000 + 23 * 32 = 1736 and is "Page24".
        QTest::newRow("Page1") << 0 << 1000 << "Page1";
        QTest::newRow("Page2") << 1 << 1032 << "Page2";
        QTest::newRow("Page24") << 23 << 1736 << "Page24";
    }
    void energyPages()
    {
        QFETCH(int, index);
        QFETCH(int, first);
        QFETCH(QString, name);
        const auto regs = DailyEnergyRegisters(index);
        QCOMPARE(int(regs.front()), first);
        QCOMPARE(int(regs.back()), first + 31);
        QCOMPARE(DailyEnergyPageName(index), name);
    }
};

// No application object is created, so decoding called from here must not depend on one. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestRecordDecoding)
#include "tst_record_decoding.moc"
