#pragma once

#include "device_table.h"

// Everything the configuration file keeps: the device list and the main
// window's choices. The main window binds its controls to this value.
struct StoredSettings
{
    static constexpr int kNoSelection = -1;

    qint16 portIndex = 0;               // COM(portIndex + 1), 0..49
    int selectedDevice = kNoSelection;  // device selector index
    int inverterTemperatureUnit = 0;    // 0 "℃", 1 "℉", -1 none
    int mpptTemperatureUnit = 0;
    qint16 deviceCount = 0;
    DeviceTable devices;

    DeviceList devicesInUse() const { return {devices, deviceCount}; }
};

// The one-device default: "Lumora1" at station 1, selected.
void ApplyDefaultDevice(StoredSettings &settings);
