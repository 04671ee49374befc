// The diagnostic page's polling: the main window's three live blocks asked
// in the same rotation, kept nearly raw: the three status words bit by bit,
// ten measurements as plain numbers and the four fault and warning codes as
// text.
//
// The poll owns no timer. The page calls PollStep on its 200 ms timer and on
// every reply notification of its link, so a completed reply is taken at
// once and the next request follows; a device that stays silent is asked
// again on every tick, and the fields keep their last values.
#pragma once

#include <QString>

#include <array>
#include <optional>

class CModbusLink;

namespace DiagnosticBits {
constexpr int kGroups = 3;          // status registers 0, 1, 2
constexpr int kBitsPerGroup = 16;
constexpr int kFirstControlId = 1067;
} // namespace DiagnosticBits

// Template control id of the check box of a bit (group 0..2, bit 0..15).
constexpr int DiagnosticBitControlId(int group, int bit)
{
    return DiagnosticBits::kFirstControlId + DiagnosticBits::kBitsPerGroup * group + bit;
}

// What the page shows. Everything starts at 0 or empty.
struct DiagnosticFields
{
    std::array<quint16, DiagnosticBits::kGroups> statusWords{};

    qint16 outputVoltage = 0;
    float outputCurrent = 0;
    qint16 gridVoltage = 0;
    qint16 busVoltage = 0;
    float batteryVoltage = 0;
    float mpptCurrent = 0;
    float pvVoltage = 0;
    // The polled blocks carry no PWM value; the field is kept for the
    // page's layout and stays 0.
    qint16 mpptPwm = 0;
    qint16 inverterTemperature = 0;
    qint16 mpptTemperature = 0;

    QString inverterFault;
    QString inverterWarning;
    QString mpptFault;
    QString mpptWarning;

    bool bit(int group, int bit) const;

    bool operator==(const DiagnosticFields &) const = default;
};

// How the measurement edits show their numbers: whole numbers signed, the
// quotients with up to six significant digits.
QString DiagnosticNumberText(qint16 value);
QString DiagnosticNumberText(float value);

class DiagnosticPoll
{
public:
    enum class Block { None, Status, Measurements, MoreMeasurements };

    explicit DiagnosticPoll(CModbusLink &link);

    // Takes the reply to the previous request, if it is a valid read, and
    // asks the device at station for the next block. Returns the block
    // whose values were just taken, None when there was none. Without a
    // station (no device selected) it does nothing.
    Block PollStep(std::optional<qint16> station);

    const DiagnosticFields &fields() const { return m_fields; }
    // Block the next request asks for: 0 for 100..105, 1 for 106..111, 2 for 0..9.
    qint16 rotationIndex() const { return m_rotation; }
    // Last values of registers 0..9 and 100..111.
    const std::array<quint16, 10> &statusRegisters() const { return m_status; }
    const std::array<quint16, 12> &measurementRegisters() const { return m_measurements; }

    // Decoding of one block into the fields, apart from the link.
    static void ApplyStatusBlock(DiagnosticFields &fields, const std::array<quint16, 10> &registers);
    // registers: 100..111; only the part of the block named is used.
    static void ApplyMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers);
    static void ApplyMoreMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers);

private:
    Block takeReply();

    CModbusLink &m_link;
    qint16 m_rotation = 0;
    std::array<quint16, 10> m_status{};
    std::array<quint16, 12> m_measurements{};
    DiagnosticFields m_fields;
};
