// What the main window shows of the selected device's live registers: each
// status refresh, with the power-flow animation following it, and the
// animation steps in between. The window passes the refresh and the steps
// through and shows what comes back.
#pragma once

#include "power_flow_animation.h"
#include "status_display.h"

class LiveDisplay
{
public:
    // Decodes the registers and hands the new state to the animation. The
    // unit indexes are those of selectors 1030 (inverter) and 1031 (MPPT).
    StatusDisplay Refresh(const LiveRegisters &registers, int inverterUnitIndex, int mpptUnitIndex)
    {
        StatusDisplay display = DecodeStatusDisplay(registers, inverterUnitIndex, mpptUnitIndex, m_pictures);
        m_animation.FollowStatus(display);
        return display;
    }
    // While the device is not answering the lines stand idle and the
    // battery still; the status pictures keep what the last reply said.
    PictureChanges AnimatePowerFlow() { return m_live ? m_animation.AnimatePowerFlow() : PictureChanges(); }
    PictureChanges AnimateBattery() { return m_live ? m_animation.AnimateBattery() : PictureChanges(); }
    // The pictures that change with it.
    PictureChanges SetLive(bool live)
    {
        m_live = live;
        return live ? PictureChanges() : m_animation.ShowIdle();
    }

    // At start-up and on every change of device: the next refresh sets every
    // status picture and restarts every flow line.
    void Restart() { m_pictures.Reset(); }

private:
    bool m_live = true;
    StatusPictureMemory m_pictures;
    PowerFlowAnimation m_animation;
};
