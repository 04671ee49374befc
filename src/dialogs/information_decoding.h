// What the manufacturer information dialog shows: ratings and identity data
// the factory stored in the device, read as sixteen registers.
#pragma once

#include <QString>

#include <array>
#include <span>

namespace InformationBlock {
constexpr int kRegisterCount = 16;
// The identification before the read asks for the device's second object.
constexpr quint16 kIdentityObjectId = 1;
} // namespace InformationBlock

// The dialog's fields. Texts start empty and the two numbers at 0.
struct ManufacturerInformation
{
    QString screenVersion;
    QString nominalVoltage;
    QString batteryVoltage;
    QString ratedCurrent;
    QString mpptCurrent;
    QString serialNumber;
    QString softwareVersion;
    QString hardwareVersion;
    QString barCode;
    QString manufactureDate;
    float ratedPower = 0;
    qint16 ratedFrequency = 0;

    // The two numbers as the edits show them.
    QString ratedPowerText() const;
    QString ratedFrequencyText() const;

    bool operator==(const ManufacturerInformation &) const = default;
};

// The registers read, in the order of the values handed to
// ApplyInformation.
const std::array<qint16, InformationBlock::kRegisterCount> &InformationRegisters();

// Fills every field from the values read.
void ApplyInformation(ManufacturerInformation &info, std::span<const qint16, InformationBlock::kRegisterCount> values);

// After a read that did not complete: "Unknow" and zeros, except the
// software and hardware versions, which keep what they showed.
void ApplyInformationFailure(ManufacturerInformation &info);
