/*
 * Turns the last known status into lists of bitmap changes, one small step at a time.
 * FollowStatus() stores the inputs; AnimatePowerFlow() moves the phase, and after the last phase
 * the frame, then hands the rows of that phase to updateRow(), which takes their direction from
 * movingPatterns(). The battery has its own frame counter but shares the flags. Every change
 * passes through show(), which drops a bitmap the control already has, so callers must apply each
 * change they are given.
 */
#include "power_flow_animation.h"

#include "artwork_ids.h"
#include "main_window_ids.h"
#include "status_display.h"

#include <algorithm>
#include <optional>

namespace C = MainWindowControl;
namespace B = Artwork;

namespace {

// Moving patterns, ten frames each: A and B run along horizontal lines,
// C and D along vertical ones, each pair in the two directions energy takes.
enum class Pattern { A, B, C, D };

// The frame, 0 to 9, is added to this id, so each pattern needs ten bitmaps with consecutive ids
// in playing order.
int firstBitmap(Pattern pattern)
{
    switch (pattern) {
    case Pattern::A: return B::FlowRightFirst;
    case Pattern::B: return B::FlowLeftFirst;
    case Pattern::C: return B::FlowDownFirst;
    case Pattern::D: return B::FlowUpFirst;
    }
    return B::FlowRightFirst;
}

struct PathLine
{
    int controlId;
    int idleBitmap;
};

// The lines of one row share a condition and an activity flag and are drawn
// in the same phase.
struct PathRow
{
    // Must lie between 0 and kPhaseCount - 1: AnimatePowerFlow() never reaches another phase, and
    // the row would not be drawn.
    int phase;
    int lineCount;
    std::array<PathLine, 2> lines;
};

// Fills the second slot of a row with one line. lineCount keeps the loops from reading it, so
// control id 0 never reaches show().
constexpr PathLine kNoLine{0, 0};

// A row's position is also its case number in movingPatterns() and its index in m_rowActive, so
// rows cannot be moved here alone. The phases spread the work: no step redraws more than two rows.
constexpr std::array<PathRow, PowerFlowAnimation::kPathRowCount> kRows{{
    {0, 1, {{{C::PvFlowLine, B::IdleHorizontal}, kNoLine}}},
    {0, 1, {{{C::OutputFlowLine, B::IdleHorizontal}, kNoLine}}},
    {1, 2, {{{C::MpptChargeFlowDown, B::IdleVertical}, {C::MpptChargeFlowAcross, B::IdleHorizontal}}}},
    {2, 1, {{{C::BatteryFlowLine, B::IdleVertical}, kNoLine}}},
    {2, 1, {{{C::MainsChargeFlowLine, B::IdleVertical}, kNoLine}}},
    {3, 1, {{{C::BusFlowLine, B::IdleHorizontal}, kNoLine}}},
    {3, 2, {{{C::MainsBypassFlowUpper, B::IdleVertical}, {C::MainsBypassFlowLower, B::IdleVertical}}}},
    {4, 2, {{{C::InverterFlowAcross, B::IdleHorizontal}, {C::InverterFlowUp, B::IdleVertical}}}},
}};

using RowPatterns = std::array<Pattern, 2>;

// The patterns of a row's lines while it carries power, nothing while idle.
std::optional<RowPatterns> movingPatterns(int row, const StatusFlags &f, double outputPowerEstimate,
                                          double chargePowerEstimate)
{
    switch (row) {
    case 0:
        if (f.PvAvailable)
            return RowPatterns{Pattern::A, Pattern::A};
        break;
    case 1:
        if (f.OutputActive)
            return RowPatterns{Pattern::A, Pattern::A};
        break;
    case 2:
        if (f.MpptCharging)
            return RowPatterns{Pattern::C, Pattern::A};
        break;
    case 3:
        // The battery line runs towards the battery while it charges and
        // away from it while the inverter draws more than the charger brings.
        if (f.MainsCharging)
            return RowPatterns{Pattern::C, Pattern::C};
        // On equal estimates the line still runs towards the battery: 300 drawn against 200
        // charged gives D, 200 against 200 gives C. The second pattern is not used, since this row
        // has one line.
        if (f.MpptCharging && f.InverterWorking)
            return RowPatterns{outputPowerEstimate > chargePowerEstimate ? Pattern::D : Pattern::C, Pattern::C};
        if (f.MpptCharging)
            return RowPatterns{Pattern::C, Pattern::C};
        if (f.InverterWorking)
            return RowPatterns{Pattern::D, Pattern::D};
        break;
    case 4:
        if (f.MainsCharging)
            return RowPatterns{Pattern::C, Pattern::C};
        break;
    case 5:
        // Either source makes the bus line move, but mains charging decides the direction when
        // both flags are set.
        if (f.MainsCharging || f.InverterWorking)
            return RowPatterns{f.MainsCharging ? Pattern::B : Pattern::A, Pattern::A};
        break;
    case 6:
        if (f.MainsThroughRelay)
            return RowPatterns{Pattern::D, Pattern::D};
        break;
    case 7:
        if (f.InverterWorking)
            return RowPatterns{Pattern::A, Pattern::D};
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

void PowerFlowAnimation::FollowStatus(const StatusDisplay &status)
{
    m_flags = status.flags;
    // Keeps BatteryFirst + frame within the six battery pictures: a level of 7 is held as 5, a
    // negative one as 0.
    m_batteryLevel = static_cast<qint16>(std::clamp<int>(status.batteryLevel, 0, kBatteryFrameCount - 1));
    m_outputPowerEstimate = status.outputPowerEstimate;
    m_chargePowerEstimate = status.chargePowerEstimate;
    if (status.initialisationPass)
        m_rowActive.fill(true);
}

PictureChanges PowerFlowAnimation::AnimatePowerFlow()
{
    // The frame moves on when the phase wraps, so all rows show the same frame within one pass and
    // a pattern repeats after 5 x 10 = 50 steps. From the initial state the first call draws phase
    // 1; the rows of phase 0 come with the fifth call, already at frame 1.
    if (m_phase < kPhaseCount - 1) {
        ++m_phase;
    } else {
        m_frame = static_cast<qint16>((m_frame + 1) % kFrameCount);
        m_phase = 0;
    }

    PictureChanges changes;
    for (int row = 0; row < kPathRowCount; ++row) {
        if (kRows[static_cast<std::size_t>(row)].phase == m_phase)
            updateRow(row, changes);
    }
    return changes;
}

PictureChanges PowerFlowAnimation::AnimateBattery()
{
    // At level 3 a charging battery shows 3, 4, 5 and then 3 again; at level 5 it stands still. A
    // level that changes during the count takes effect at the next restart, or at once when
    // charging ends.
    if (m_flags.Charging && m_batteryFrame < kBatteryFrameCount - 1)
        ++m_batteryFrame;
    else
        m_batteryFrame = m_batteryLevel;

    PictureChanges changes;
    show(changes, C::BatteryPicture, B::BatteryFirst + m_batteryFrame);
    return changes;
}

void PowerFlowAnimation::updateRow(int row, PictureChanges &changes)
{
    const PathRow &path = kRows[static_cast<std::size_t>(row)];
    bool &active = m_rowActive[static_cast<std::size_t>(row)];
    const std::optional<RowPatterns> patterns =
        movingPatterns(row, m_flags, m_outputPowerEstimate, m_chargePowerEstimate);
    if (patterns) {
        // Remembered so that the first pass without power restores the idle bitmaps.
        active = true;
        for (int i = 0; i < path.lineCount; ++i)
            show(changes, path.lines[i].controlId, firstBitmap((*patterns)[i]) + m_frame);
    } else if (active) {
        // Reset once to the plain line; an idle line is not touched again.
        active = false;
        for (int i = 0; i < path.lineCount; ++i)
            show(changes, path.lines[i].controlId, path.lines[i].idleBitmap);
    }
}

PictureChanges PowerFlowAnimation::ShowIdle()
{
    // Phase, frame and the active marks stay as they are. A row that still carries power moves
    // again at its next phase, and the battery picture is not touched.
    PictureChanges changes;
    for (const PathRow &row : kRows)
        for (int i = 0; i < row.lineCount; ++i)
            show(changes, row.lines[size_t(i)].controlId, row.lines[size_t(i)].idleBitmap);
    return changes;
}

void PowerFlowAnimation::show(PictureChanges &changes, int controlId, int bitmapId)
{
    const auto shown = m_shown.find(controlId);
    if (shown != m_shown.end() && shown->second == bitmapId)
        return;
    // Recorded before the caller has drawn anything. A change that is then thrown away leaves the
    // old picture standing, because the same bitmap is not handed out twice in a row.
    m_shown[controlId] = bitmapId;
    changes.push_back({controlId, bitmapId});
}
