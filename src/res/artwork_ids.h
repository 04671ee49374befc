// The resource ids of every picture the windows show, by role. Logic that
// decides which picture a control shows names it here; artwork.h draws it.
#pragma once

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

} // namespace Artwork
