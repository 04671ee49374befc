// Control ids of the main window's template; its pictures are named in
// artwork_ids.h. The window's widgets carry the control id as their
// "controlId" property; the logic classes name controls by these ids, so the
// widget layer and the tests speak the same numbers.
#pragma once

namespace MainWindowControl {
enum : int {
    CancelButton = 2,

    AddEditDevicesButton = 1000,
    PortSelectButton = 1001,
    DeviceSelector = 1002,
    EditDeviceButton = 1003,
    RunButton = 1004,
    ForcedShutdownButton = 1005,
    FaultResetButton = 1006,
    MuteButton = 1007,
    MoreButton = 1047,
    MultipleSitesButton = 1063,

    // Status column: the texts, then their labels in the same order.
    MainsInputText = 1008,
    FrequencyQualifiedText = 1009,
    PhaseLockingText = 1010,
    RelayText = 1011,
    MainsChargingText = 1012,
    ForcedShutdownText = 1013,
    BoostWorkText = 1014,
    InverterWorkingText = 1015,
    MpptChargingText = 1016,
    MainsInputLabel = 1048,
    FrequencyQualifiedLabel = 1049,
    PhaseLockingLabel = 1050,
    RelayLabel = 1051,
    MainsChargingLabel = 1052,
    ForcedShutdownLabel = 1053,
    BoostWorkLabel = 1054,
    InverterWorkingLabel = 1055,
    MpptChargingLabel = 1056,

    InverterFaultText = 1017,
    InverterWarningText = 1018,
    MpptFaultText = 1019,
    MpptWarningText = 1020,
    InverterFaultLabel = 1057,
    InverterWarningLabel = 1058,
    MpptFaultLabel = 1059,
    MpptWarningLabel = 1060,

    // Measurements beside the power-flow picture.
    PvVoltageText = 1021,
    PvCurrentText = 1022,
    MpptCurrentText = 1023,
    BatteryVoltageText = 1024,
    GridVoltageText = 1025,
    OutputVoltageText = 1026,
    OutputCurrentText = 1027,
    InverterTemperatureText = 1028,
    MpptTemperatureText = 1029,
    InverterTemperatureUnit = 1030,
    MpptTemperatureUnit = 1031,
    InverterTemperatureLabel = 1061,
    MpptTemperatureLabel = 1062,
    SpareValueBox = 1032, // in the template, never filled
    BatteryPowerText = 1033,
    OutputPowerText = 1034,
    OutputFrequencyText = 1040,
    GridFrequencyText = 1041,

    DeviceGroup = 1064,
    StatusGroup = 1065,

    // Pictures.
    LogoPicture = 1035,
    PvPicture = 1036,
    GridPicture = 1037,
    BatteryPicture = 1038,
    OutputPicture = 1039,
    BannerPicture = 1042,
    MpptPicture = 1044,
    CentrePicture = 1045, // bitmap 145, never changes
    InverterPicture = 1046,

    // Power-flow lines and their corners.
    PvFlowLine = 1066,
    OutputFlowLine = 1067,
    MpptChargeFlowDown = 1068,
    MpptChargeFlowAcross = 1069,
    BatteryFlowLine = 1070,
    FlowCorner1 = 1071,
    MainsChargeFlowLine = 1072,
    BusFlowLine = 1073,
    InverterFlowAcross = 1074,
    InverterFlowUp = 1075,
    MainsBypassFlowUpper = 1076,
    MainsBypassFlowLower = 1077,
    FlowCorner2 = 1078,
    FlowCorner3 = 1079,
    FlowCorner4 = 1080,
    FlowCorner5 = 1081,
    // Beyond the template: what the link's requests met, under the picture.
    LinkStatusLine = 1082,
    // 1043, the serial control, is the link's own (CModbusLink::kSerialControlId).
};
} // namespace MainWindowControl
