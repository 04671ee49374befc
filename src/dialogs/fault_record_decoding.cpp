#include "fault_record_decoding.h"

#include "texts.h"

namespace {

struct ValueFormat
{
    int decimals;
    QChar unit;
};

// Row by row as the lists label them; the device stores each value in its
// own unit, status words as plain numbers marked D.
constexpr std::array<ValueFormat, FaultRecordBlock::kValueRows> kInverterFormats{{
    {0, u'D'}, // Status
    {0, u'V'}, // Out Vol
    {1, u'A'}, // Out Cur
    {0, u'V'}, // BUS Vol
    {0, u'V'}, // Grid Vol
    {1, u'V'}, // Bat Vol
    {0, QChar()}, // INV PWM
    {0, QChar()}, // Boost PWM
    {0, u'C'}, // Temperature
}};

constexpr std::array<ValueFormat, FaultRecordBlock::kValueRows> kMpptFormats{{
    {0, u'D'}, // Status
    {1, u'V'}, // PV Vol
    {1, u'V'}, // Reserver
    {1, u'V'}, // Bat Vol
    {0, u'A'}, // Charge C
    {0, QChar()}, // Up PWM
    {0, QChar()}, // Down PWM
    {0, QChar()}, // INV PWM
    {0, u'C'}, // Temperature
}};

// Offsets from register 400 of each half of the record.
struct HalfLayout
{
    int latestCode;   // the latest fault's code
    int firstValue;   // its nine operating values follow
    int firstOlder;   // nine older codes, newest first
};
constexpr HalfLayout kInverterHalf{0, 1, 10};
constexpr HalfLayout kMpptHalf{20, 21, 30};

template<size_t N>
void decodeHalf(std::span<const qint16, FaultRecordBlock::kRegisterCount> values, const HalfLayout &half,
                const std::array<ValueFormat, N> &formats, std::array<QString, FaultRecordBlock::kFaultRows> &faults,
                std::array<QString, N> &operatingValues)
{
    faults[0] = RecordedFaultText(values[size_t(half.latestCode)]);
    for (size_t row = 1; row < faults.size(); ++row)
        faults[row] = RecordedFaultText(values[size_t(half.firstOlder) + row - 1]);
    for (size_t row = 0; row < N; ++row)
        operatingValues[row] = FormatValue(values[size_t(half.firstValue) + row], formats[row].decimals, formats[row].unit);
}

} // namespace

std::array<qint16, FaultRecordBlock::kRegisterCount> FaultRecordRegisters()
{
    std::array<qint16, FaultRecordBlock::kRegisterCount> registers{};
    for (size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<qint16>(FaultRecordBlock::kFirstRegister + int(i));
    return registers;
}

QString RecordedFaultText(qint16 code)
{
    const TextSet &texts = Texts();
    const bool known = code >= 0 && code < TextSet::kFaultCount;
    return texts.faultNames[known ? size_t(code) : 0];
}

FaultRecordTexts DecodeFaultRecord(std::span<const qint16, FaultRecordBlock::kRegisterCount> values)
{
    FaultRecordTexts texts;
    decodeHalf(values, kInverterHalf, kInverterFormats, texts.inverterFaults, texts.inverterValues);
    decodeHalf(values, kMpptHalf, kMpptFormats, texts.mpptFaults, texts.mpptValues);
    return texts;
}
