// What the fault record dialog shows: the device's fault history, registers
// 400..439, turned into the texts of its four lists.
#pragma once

#include <QString>

#include <array>
#include <span>

namespace FaultRecordBlock {
constexpr qint16 kFirstRegister = 400;
constexpr int kRegisterCount = 40;
constexpr int kFaultRows = 10;  // latest, then nine older ones
constexpr int kValueRows = 9;   // operating values at the latest fault
} // namespace FaultRecordBlock

// Column 1 of the four lists. A default-constructed set is all empty, which
// is what the lists show before the first read and after a failed one.
struct FaultRecordTexts
{
    std::array<QString, FaultRecordBlock::kFaultRows> inverterFaults;
    std::array<QString, FaultRecordBlock::kFaultRows> mpptFaults;
    std::array<QString, FaultRecordBlock::kValueRows> inverterValues;
    std::array<QString, FaultRecordBlock::kValueRows> mpptValues;

    bool operator==(const FaultRecordTexts &) const = default;
};

// Registers 400..439, in the order a read transfer asks for them.
std::array<qint16, FaultRecordBlock::kRegisterCount> FaultRecordRegisters();

// Name of a recorded fault code. The record shows names only: a code the
// fault table does not know reads "NONE", never a number.
QString RecordedFaultText(qint16 code);

// values: registers 400..439 as read, in order.
FaultRecordTexts DecodeFaultRecord(std::span<const qint16, FaultRecordBlock::kRegisterCount> values);
