/*
 * Turns the values of sixteen information registers into the texts and numbers of a
 * ManufacturerInformation. InformationRegisters() gives the addresses to ask for, and
 * ApplyInformation() expects the answers in that same order, picking each by its Position.
 * ApplyInformationFailure() puts placeholders in when there was no answer. Rated power and
 * frequency are kept as numbers and become text only when asked for.
 */
#include "information_decoding.h"

#include "texts.h"

#include <QCoreApplication>

namespace {

// Positions in the transfer's register and value lists.
enum Position : size_t {
    // Each position must match the entry of kRegisters at the same index: Flags is 3, and entry 3
    // is register 10008. A register moved in one list alone would be decoded as another value.
    ScreenVersion = 0,
    NominalVoltage = 1,
    BatteryVoltage = 2,
    Flags = 3,
    RatedCurrent = 4,
    MpptCurrent = 5,
    BarCodeGroup4 = 6,
    BarCodeGroup3 = 7,
    BarCodeGroup2 = 8,
    BarCodeGroup1 = 9,
    MadeYearMonth = 10,
    MadeDayHour = 11,
    MadeMinuteSecond = 12,
    SerialNumber = 13,
    SoftwareVersion = 14,
    HardwareVersion = 15,
};

constexpr std::array<qint16, InformationBlock::kRegisterCount> kRegisters{
    204, 10005, 10006, 10008, 10017, 10543, 20000, 20001,
    20002, 20003, 20007, 20008, 20009, 20010, 11025, 11026,
};

// A mask for bit 1: flags of 0x0003 contain it and give 60, flags of 0x0001 do not and give 50.
constexpr quint16 kFlag60Hz = 0x0002;
// Made when asked: the translators are installed after static objects.
QString unknownText()
{
    return QCoreApplication::translate("InformationDecoding", "Unknow");
}

// Date registers pack two numbers as high * 100 + low.
qint16 highPart(qint16 v) { return static_cast<qint16>(v / 100); }
// A register value of 2311 splits into 23 from highPart() and 11 from here.
qint16 lowPart(qint16 v) { return static_cast<qint16>(v % 100); }

QString whole(qint16 v, QChar unit = QChar()) { return FormatValue(v, 0, unit); }

} // namespace

QString ManufacturerInformation::ratedPowerText() const
{
    return QString::number(double(ratedPower), 'g', 6);
}

QString ManufacturerInformation::ratedFrequencyText() const
{
    return QString::number(ratedFrequency);
}

const std::array<qint16, InformationBlock::kRegisterCount> &InformationRegisters()
{
    return kRegisters;
}

void ApplyInformation(ManufacturerInformation &info, std::span<const qint16, InformationBlock::kRegisterCount> read)
{
    std::array<qint16, InformationBlock::kRegisterCount> v{};
    // Works on a copy, because the values read are const and two of them are adjusted before
    // formatting.
    std::copy(read.begin(), read.end(), v.begin());
    // The device counts the first bar code group and the serial number from
    // 0; people count them from 1.
    v[BarCodeGroup1] = static_cast<qint16>(v[BarCodeGroup1] + 1);
    v[SerialNumber] = static_cast<qint16>(v[SerialNumber] + 1);

    info.screenVersion = FormatValue(v[ScreenVersion], 2);
    info.nominalVoltage = FormatValue(v[NominalVoltage], 0, u'V');
    info.batteryVoltage = FormatValue(v[BatteryVoltage], 1, u'V');
    info.ratedCurrent = FormatValue(v[RatedCurrent], 1, u'A');
    info.mpptCurrent = FormatValue(v[MpptCurrent], 1, u'A');
    info.serialNumber = whole(v[SerialNumber]);
    info.softwareVersion = FormatValue(v[SoftwareVersion], 2);
    info.hardwareVersion = FormatValue(v[HardwareVersion], 2);

    info.ratedFrequency = (v[Flags] & kFlag60Hz) ? 60 : 50;

    // The groups lie in falling order in the registers, so the text starts with register 20003 and
    // ends with 20000.
    info.barCode = whole(v[BarCodeGroup1]) + whole(v[BarCodeGroup2]) + whole(v[BarCodeGroup3])
                   + whole(v[BarCodeGroup4]);

    // Volts times tenths of an ampere, in watts; 32767 squared still fits.
    const qint32 watts = qint32(v[NominalVoltage]) * qint32(v[RatedCurrent]) / 10;
    // With 230 volts and 217 tenths of an ampere the product is 49910, which gives 4991 watts. The
    // field holds what PowerClass() makes of that, not the product itself.
    info.ratedPower = float(PowerClass(watts));

    // Registers of 2311, 1507 and 3045 give the year 2023, month 11, day 15, hour 7, minute 30 and
    // second 45, in that order.
    info.manufactureDate = whole(static_cast<qint16>(highPart(v[MadeYearMonth]) + 2000), u'y')
                           + whole(lowPart(v[MadeYearMonth]), u'm') + whole(highPart(v[MadeDayHour]), u'd')
                           + whole(lowPart(v[MadeDayHour]), u':') + whole(highPart(v[MadeMinuteSecond]), u':')
                           + whole(lowPart(v[MadeMinuteSecond]));
}

void ApplyInformationFailure(ManufacturerInformation &info)
{
    info.barCode = unknownText();
    info.manufactureDate = unknownText();
    // Frequency and power are numbers and cannot hold the placeholder word, so they are set to 0
    // and their text functions return "0".
    info.ratedFrequency = 0;
    info.screenVersion = unknownText();
    info.nominalVoltage = unknownText();
    info.batteryVoltage = unknownText();
    info.ratedCurrent = unknownText();
    info.mpptCurrent = unknownText();
    info.serialNumber = unknownText();
    info.ratedPower = 0;
}
