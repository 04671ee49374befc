// The diagnostic page's polling: the main window's three live blocks asked
// in the same rotation, kept nearly raw: the three status words bit by bit,
// ten measurements as plain numbers and the four fault and warning codes as
// text.
//
// The poll owns no timer and is a client of the port's bus: the page passes
// in the expiry of its 200 ms timer. An answer is taken as soon as it is
// complete and the next block asked straight after; the timer asks it when
// a reply never came, once the request has been given up, so there is
// never more than one request of the page on the line. The fields keep
// their last values meanwhile.
#pragma once

#include "register_map.h"

#include "bus_client.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ModbusBus;
class TimerControl;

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

    static constexpr int kPollTimerId = 1;
    static constexpr int kPollPeriodMs = 200;

    explicit DiagnosticPoll(TimerControl &timers);

    // The bus the page asks through; until it is attached nothing is asked.
    void AttachBus(std::shared_ptr<ModbusBus> bus);
    // Told of each block whose values were taken, as soon as they are.
    void setBlockTaken(std::function<void(Block)> blockTaken) { m_blockTaken = std::move(blockTaken); }

    // The page's start and end: the poll timer armed, or killed and the
    // bus let go of (the port closes unless another window holds it).
    void Start();
    void Stop();
    // Timer 1; returns the block whose values were taken since the last
    // step, None when there was none.
    Block OnPollTimer(std::optional<qint16> station);

    // Takes what the line brought, and asks the device at station for the
    // next block unless the previous request is still awaited. Returns the
    // last block whose values were taken since the last step, None when
    // there was none. Without a station (no device selected) it does
    // nothing.
    Block PollStep(std::optional<qint16> station);

    const DiagnosticFields &fields() const { return m_fields; }
    // Block the next request asks for: 0 for 100..105, 1 for 106..111, 2 for 0..9.
    qint16 rotationIndex() const { return static_cast<qint16>(m_rotation.nextIndex()); }
    // Last values of registers 0..9 and 100..111.
    const std::array<quint16, 10> &statusRegisters() const { return m_status; }
    const std::array<quint16, 12> &measurementRegisters() const { return m_measurements; }

    // Decoding of one block into the fields, apart from the link.
    static void ApplyStatusBlock(DiagnosticFields &fields, const std::array<quint16, 10> &registers);
    // registers: 100..111; only the part of the block named is used.
    static void ApplyMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers);
    static void ApplyMoreMeasurementBlock(DiagnosticFields &fields, const std::array<quint16, 12> &registers);

private:
    void onCompletion(const BusRequest &asked, const BusResult &result);
    Block takeBlock(int block, const BusResult &result);
    void askNext();

    std::unique_ptr<BusClient> m_client;
    std::function<void(Block)> m_blockTaken;
    TimerControl &m_timers;
    LiveBlockRotation m_rotation;
    // The device asked, as the page's selector gave it at the last step.
    qint16 m_station = 0;
    Block m_taken = Block::None;
    std::array<quint16, 10> m_status{};
    std::array<quint16, 12> m_measurements{};
    DiagnosticFields m_fields;
};
