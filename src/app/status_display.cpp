/*
 * Turns one set of live registers into what the main window shows, without touching a widget.
 * DecodeStatusDisplay drives a refresh: it decodes the flags, works out the numbers, formats them
 * as texts keyed by control id and finally asks the StatusPictureMemory which pictures have to
 * change. That memory is passed in by the caller and carries state from one refresh to the next,
 * so the same object has to be used each time.
 */
#include "status_display.h"

#include "artwork_ids.h"
#include "main_window_ids.h"
#include "texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace C = MainWindowControl;
namespace B = Artwork;

namespace {

// Masking after the shift keeps the result right for a negative word too, where the shift brings
// in copies of the sign bit; n must be 0 to 31.
bool bit(qint32 word, int n)
{
    return ((word >> n) & 1) != 0;
}

// A slot's low 16 bits as the device means them: signed.
qint16 low16(qint32 slot)
{
    // A slot holding 65535 gives -1, and one holding 40 stays 40; the upper 16 bits are dropped.
    return static_cast<qint16>(static_cast<quint16>(slot & 0xFFFF));
}

// Returns a reference to one of its arguments, so both must outlive the use of the result. The
// callers here pass members of the text set and copy the result straight into a ControlText.
const QString &choose(bool set, const QString &whenSet, const QString &whenClear)
{
    return set ? whenSet : whenClear;
}

struct StatusPicture
{
    int controlId;
    // A pointer to member, so that one loop can read a different flag for each picture.
    bool StatusFlags::*flag;
    int bitmapWhenSet;
    int bitmapWhenClear;
};

// A row's position is also its index in StatusPictureMemory::m_shown, so the number of rows must
// stay equal to kPictureCount.
constexpr std::array<StatusPicture, 5> kStatusPictures{{
    {C::MpptPicture, &StatusFlags::MpptAbnormal, B::MpptAbnormal, B::MpptNormal},
    {C::PvPicture, &StatusFlags::PvAvailable, B::PvAvailable, B::PvUnavailable},
    {C::GridPicture, &StatusFlags::MainsInput, B::MainsPresent, B::MainsAbsent},
    {C::OutputPicture, &StatusFlags::OutputActive, B::OutputActive, B::OutputInactive},
    {C::InverterPicture, &StatusFlags::InverterFaultFree, B::InverterFaultFree, B::InverterFault},
}};

// The temperature as shown and its text. The device reports whole degrees
// Celsius; on the Fahrenheit entry the value is converted.
void showTemperature(qint32 registerValue, int unitIndex, qint32 *shown, QString *text)
{
    const TextSet &texts = Texts();
    if (unitIndex == TemperatureUnitIndex::Fahrenheit) {
        const qint16 fahrenheit = CelsiusToFahrenheit(low16(registerValue));
        *shown = fahrenheit;
        *text = FormatValue(fahrenheit, 0) + texts.fahrenheitUnit;
    } else {
        *shown = registerValue;
        *text = FormatValue(low16(registerValue), 0) + texts.celsiusUnit;
    }
}

// A measurement box: the shown number with the decimals the register
// carries.
QString measurementText(qint32 shown, int slot, QChar unit = QChar())
{
    // The slot only selects the number of decimals; the value comes from shown, which may already
    // be rounded or zeroed.
    return FormatValue(low16(shown), PolledQuantities()[static_cast<std::size_t>(slot)].decimals, unit);
}

} // namespace

StatusFlags DecodeStatusFlags(const LiveRegisters &r)
{
    const qint32 word0 = r[LiveSlot::StatusWord0];
    const qint32 word1 = r[LiveSlot::StatusWord1];
    const qint32 word2 = r[LiveSlot::StatusWord2];

    StatusFlags f;
    f.RelayPulled = bit(word0, 0);
    f.Output60Hz = bit(word0, 2);
    // Bit 3 is set when all is well, hence the negation; a non-zero fault register marks the
    // module abnormal even then.
    f.MpptAbnormal = !bit(word0, 3) || r[LiveSlot::MpptFault] != 0;
    f.InverterWorking = bit(word0, 8);
    f.MainsInput = bit(word1, 0);
    f.PhaseLocked = bit(word1, 2);
    // Inverted as well: a set bit 1 means no PV.
    f.PvAvailable = !bit(word2, 1);
    f.MpptCharging = bit(word2, 4);
    f.MainsCharging = bit(word2, 6);
    // The combined flags build on those above, so they must come after them: the mains reaches the
    // output only with the relay pulled and mains present.
    f.MainsThroughRelay = f.RelayPulled && f.MainsInput;
    f.OutputActive = f.MainsThroughRelay || f.InverterWorking;
    f.Charging = f.MainsCharging || f.MpptCharging;
    f.InverterFaultFree = r[LiveSlot::InverterFault] == 0;
    return f;
}

// Compares each flag with the remembered state, stores the new one and returns only the
// differences. A second call with the same flags returns an empty list, so a caller that drops a
// result loses those changes until the next Reset.
PictureChanges StatusPictureMemory::Update(const StatusFlags &flags, bool *initialisationPass)
{
    const bool firstPass = !m_initialised;
    if (firstPass) {
        m_initialised = true;
        // Remember the opposite of every flag so that each picture is set.
        for (std::size_t i = 0; i < kStatusPictures.size(); ++i)
            m_shown[i] = !(flags.*kStatusPictures[i].flag);
    }
    if (initialisationPass)
        *initialisationPass = firstPass;

    PictureChanges changes;
    for (std::size_t i = 0; i < kStatusPictures.size(); ++i) {
        const StatusPicture &p = kStatusPictures[i];
        const bool state = flags.*p.flag;
        if (state == m_shown[i])
            continue;
        m_shown[i] = state;
        changes.push_back({p.controlId, state ? p.bitmapWhenSet : p.bitmapWhenClear});
    }
    return changes;
}

// Searches the list in order and returns the first entry with that id.
QString StatusDisplay::text(int controlId) const
{
    for (const ControlText &t : texts) {
        if (t.controlId == controlId)
            return t.text;
    }
    return QString();
}

// Rounds to the nearest step of 20 by adding half a step before the integer division: 49 gives 59
// / 20 = 2, 50 gives 60 / 20 = 3. From 90 upwards the level is 5, and the clamp holds larger or
// negative readings within 0 to 5.
qint16 BatteryLevel(qint32 registerValue)
{
    return static_cast<qint16>(std::clamp((registerValue + 10) / 20, 0, 5));
}

// The 'g' format turns 230.50 into 230.5, but switches to an exponent from a million upwards:
// 1234567 becomes 1.23457e+06.
QString FormatPower(double watts)
{
    return QString::number(watts, 'g', 6);
}

// 37 degrees give 98.6 and so 99. The clamp matters for extreme readings: 32767 would give 59013,
// which does not fit the return type.
qint16 CelsiusToFahrenheit(qint16 celsius)
{
    // Nine fifths of a whole degree never ends in exactly one half, so the
    // rounding direction of ties does not matter.
    const long fahrenheit = std::lround(celsius * 9.0 / 5.0 + 32.0);
    return static_cast<qint16>(std::clamp<long>(fahrenheit, std::numeric_limits<qint16>::min(),
                                                std::numeric_limits<qint16>::max()));
}

StatusDisplay DecodeStatusDisplay(const LiveRegisters &r, int inverterUnitIndex, int mpptUnitIndex,
                                  StatusPictureMemory &pictures)
{
    using namespace LiveSlot;
    const TextSet &t = Texts();

    StatusDisplay d;
    const StatusFlags f = DecodeStatusFlags(r);
    d.flags = f;
    d.batteryLevel = BatteryLevel(r[BatteryLevelRegister]);

    ShownMeasurements &s = d.shown;
    // With the relay pulled, output currents below 2.5 A read as 0.
    if (f.RelayPulled)
        s.outputCurrent = r[OutputCurrent] >= 25 ? r[OutputCurrent] : 0;
    else
        s.outputCurrent = r[OutputCurrent];
    // Rounded here, before formatting, so that the number in shown and the text in the box agree.
    s.outputVoltage = ToNearestTenVolts(r[OutputVoltage]);
    s.gridVoltage = ToNearestTenVolts(r[GridVoltage]);
    s.mpptCurrent = r[MpptCurrent];
    s.batteryVoltage = r[BatteryVoltage];
    s.pvVoltage = r[PvVoltage];
    s.pvCurrent = r[PvCurrent];
    QString inverterTemperature;
    QString mpptTemperature;
    showTemperature(r[InverterTemperature], inverterUnitIndex, &s.inverterTemperature, &inverterTemperature);
    showTemperature(r[MpptTemperature], mpptUnitIndex, &s.mpptTemperature, &mpptTemperature);

    d.outputPowerEstimate = OutputPowerAtRoundedVoltage(r);
    d.chargePowerEstimate = SolarPowerToHundredths(r);
    // While the relay is pulled the mains feeds the output through it: the
    // window shows no output power of the inverter's own.
    d.outputPower = f.RelayPulled ? 0.0 : OutputPowerAtRoundedVoltage(r);
    d.batteryPower = SolarPowerToHundredths(r);

    const qint32 word0 = r[StatusWord0];
    const qint32 word1 = r[StatusWord1];
    const qint32 word2 = r[StatusWord2];
    // One frequency bit serves both boxes; the phase lock decides whether the grid box shows it,
    // and an active output whether the output box does.
    const QString frequency = f.Output60Hz ? QStringLiteral("60Hz") : QStringLiteral("50Hz");

    // A frequency that does not apply stays in the list with an empty text, so a caller writing
    // every entry also clears the old value.
    d.texts = {
        {C::MainsInputText, choose(bit(word1, 0), t.statusHave, t.statusNone)},
        {C::FrequencyQualifiedText, choose(bit(word1, 1), t.statusPass, t.statusError)},
        {C::PhaseLockingText, choose(bit(word1, 2), t.statusLock, t.statusNone)},
        {C::RelayText, choose(bit(word0, 0), t.statusPull, t.statusFreed)},
        {C::MainsChargingText, choose(bit(word2, 6), t.statusCharging, t.statusNone)},
        {C::ForcedShutdownText, choose(bit(word0, 4), t.statusHave, t.statusNone)},
        {C::BoostWorkText, choose(bit(word0, 9), t.statusOn, t.statusOff)},
        {C::InverterWorkingText, choose(bit(word0, 8), t.statusHave, t.statusNone)},
        {C::MpptChargingText, choose(bit(word2, 4), t.statusCharging, t.statusNone)},

        {C::InverterFaultText, FaultCodeText(static_cast<quint16>(r[InverterFault]))},
        {C::InverterWarningText, FaultCodeText(static_cast<quint16>(r[InverterWarning]))},
        {C::MpptFaultText, FaultCodeText(static_cast<quint16>(r[MpptFault]))},
        {C::MpptWarningText, FaultCodeText(static_cast<quint16>(r[MpptWarning]))},

        {C::OutputCurrentText, measurementText(s.outputCurrent, OutputCurrent, QChar(u'A'))},
        {C::OutputVoltageText, measurementText(s.outputVoltage, OutputVoltage, QChar(u'V'))},
        {C::GridVoltageText, measurementText(s.gridVoltage, GridVoltage, QChar(u'V'))},
        {C::MpptCurrentText, measurementText(s.mpptCurrent, MpptCurrent, QChar(u'A'))},
        {C::BatteryVoltageText, measurementText(s.batteryVoltage, BatteryVoltage)},
        {C::PvVoltageText, measurementText(s.pvVoltage, PvVoltage, QChar(u'V'))},
        {C::PvCurrentText, measurementText(s.pvCurrent, PvCurrent, QChar(u'A'))},
        {C::InverterTemperatureText, inverterTemperature},
        {C::MpptTemperatureText, mpptTemperature},

        {C::OutputPowerText, FormatPower(d.outputPower)},
        {C::BatteryPowerText, FormatPower(d.batteryPower)},

        {C::GridFrequencyText, f.PhaseLocked ? frequency : QString()},
        {C::OutputFrequencyText, f.OutputActive ? frequency : QString()},
    };

    d.pictures = pictures.Update(f, &d.initialisationPass);
    return d;
}
