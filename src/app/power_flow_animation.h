// The moving power-flow lines and the battery picture of the main window,
// stepped by the window's timers. It reads only the status flags, the
// battery level and the two power estimates of the last status refresh, and
// hands out the pictures that change.
#pragma once

#include "live_registers.h"
#include "picture_change.h"

#include <QtGlobal>

#include <array>
#include <map>

struct StatusDisplay;

class PowerFlowAnimation
{
public:
    static constexpr int kPathRowCount = 8;
    static constexpr int kFrameCount = 10;
    static constexpr int kPhaseCount = 5;
    static constexpr int kBatteryFrameCount = 6;

    // Takes what the last status refresh decoded. Its initialisation pass
    // marks every row active, so that each idle line is reset to its idle
    // picture when its phase comes up.
    void FollowStatus(const StatusDisplay &status);

    // One step: every 20 ms and once per poll tick. Advances phase and frame
    // and redraws the rows of the new phase.
    PictureChanges AnimatePowerFlow();
    // One battery step, once per poll tick: while charging the picture
    // counts up from the level to full and starts again at the level.
    PictureChanges AnimateBattery();
    // Every line at its idle picture, for a device that has stopped
    // answering: nothing is shown moving that nobody has reported.
    PictureChanges ShowIdle();

    qint16 frame() const { return m_frame; }
    qint16 phase() const { return m_phase; }
    qint16 batteryFrame() const { return m_batteryFrame; }
    bool rowActive(int row) const { return m_rowActive.at(static_cast<std::size_t>(row)); }

private:
    void show(PictureChanges &changes, int controlId, int bitmapId);
    void updateRow(int row, PictureChanges &changes);

    StatusFlags m_flags;
    qint16 m_batteryLevel = 0;
    double m_outputPowerEstimate = 0;
    double m_chargePowerEstimate = 0;

    qint16 m_frame = 0;
    qint16 m_phase = 0;
    qint16 m_batteryFrame = 0;
    std::array<bool, kPathRowCount> m_rowActive{};
    // Bitmap each picture was last given; pictures not yet given one still
    // show their template bitmap.
    std::map<int, int> m_shown;
};
