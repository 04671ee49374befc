// Every picture the windows show, looked up by the resource id the dialog
// templates give it: button icons, the status pictures of the power-flow
// view, the battery frames and the moving flow lines.
//
// Pictures are drawn here, not loaded from image files: the device, panel,
// grid, load and icon artwork is SVG (artwork/*.svg, compiled in), the flow
// lines, junction dots and battery frames are painted in code so that every
// animation frame sits on exact pixels. Everything is drawn with a
// transparent background for the main window's white panel.
//
// Pixmaps and icons are made on first use and kept, so the animation can ask
// for the same frame every 20 ms at no cost. Call from the GUI thread only.
// An id without artwork gives a null pixmap or icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

namespace Artwork {

// Resource ids with a fixed role. Series (flow frames, battery levels) are
// addressed as first id + index, e.g. FlowRightFirst + frame.
enum Id : int {
    // Icons.
    AppIcon = 128,
    CancelIcon = 206,
    OkIcon = 207,
    SoundOnIcon = 208,    // mute button while sound is on ("Mute")
    InfoIcon = 209,
    PortIcon = 210,
    DeviceListIcon = 211,
    SettingsIcon = 212,
    RunIcon = 213,
    ShutdownIcon = 214,
    FaultResetIcon = 215,
    ChartIcon = 216,      // multi-site overview
    MoreIcon = 217,
    MutedIcon = 248,      // mute button while muted ("Unmute")

    // Status pictures: a greyed picture means "not there / not active".
    // Sizes: PV 112 x 80, MPPT 88 x 112, inverter 204 x 112, fault lamp
    // 40 x 40, grid 80 x 96, load 72 x 80, banner 480 x 56, logo 160 x 56.
    PvAvailable = 135,
    PvUnavailable = 136,
    PvNeutral = 137,      // panel without state
    MainsPresent = 138,
    MainsAbsent = 139,
    OutputActive = 140,
    OutputInactive = 141,
    Banner = 142,
    MpptNormal = 143,
    MpptAbnormal = 144,   // module with the red fault badge
    InverterModule = 145,
    InverterNeutral = 146,
    InverterFaultFree = 147,
    InverterFault = 148,

    // Battery (158 x 93) with 0..5 filled bars: BatteryFirst + level.
    BatteryFirst = 149,
    BatteryLast = 154,

    // Flow lines, 80 x 7 or 7 x 80. Energy moves right in A, left in B, down
    // in C, up in D; B is the blue of mains charging, the others green.
    IdleHorizontal = 155,
    FlowRightFirst = 156,   // pattern A, frames 0..9
    FlowDownFirst = 166,    // pattern C
    IdleVertical = 176,
    FlowLeftFirst = 181,    // pattern B
    FlowUpFirst = 191,      // pattern D

    // Junction dots (7 x 7) where lines meet; one dot fits every corner and tee.
    JunctionFirst = 177,    // 177..180
    JunctionSpare = 201,
    JunctionLast = 202,

    Logo = 250,
};

constexpr int kFlowFrames = 10;
constexpr int kBatteryLevels = 6;

// The picture for a bitmap resource id; null when the id has none.
QPixmap bitmap(int resourceId);

// Size in pixels of that picture; invalid (QSize()) when the id has none.
QSize bitmapSize(int resourceId);
bool hasBitmap(int resourceId);

// The icon for an icon resource id, with pixmaps from 16 to 48 px (up to
// 256 px for the application icon); null when the id has none.
QIcon icon(int resourceId);
bool hasIcon(int resourceId);

// All ids that have artwork, ascending (for the contact sheet and tests).
QList<int> bitmapIds();
QList<int> iconIds();

} // namespace Artwork
