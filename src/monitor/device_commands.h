// The commands a device takes from the command topic, as the main window's
// buttons send them: one value written to register 0 of that device alone.
#pragma once

#include "register_map.h"

#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <span>

struct DeviceCommand
{
    // The payload that asks for it.
    QLatin1StringView word;
    qint16 value;
    // Its button's name in Home Assistant.
    QLatin1StringView name;
};

inline std::span<const DeviceCommand> DeviceCommands()
{
    static constexpr std::array<DeviceCommand, 5> kCommands{{
        {QLatin1StringView("run"), CommandValue::Run, QLatin1StringView("Run")},
        {QLatin1StringView("shutdown"), CommandValue::ForcedShutdown, QLatin1StringView("Forced shutdown")},
        {QLatin1StringView("fault_reset"), CommandValue::FaultReset, QLatin1StringView("Fault reset")},
        {QLatin1StringView("mute"), CommandValue::Mute, QLatin1StringView("Mute")},
        {QLatin1StringView("unmute"), CommandValue::Unmute, QLatin1StringView("Unmute")},
    }};
    return kCommands;
}

// Nothing for any other payload.
inline const DeviceCommand *FindDeviceCommand(QStringView word)
{
    for (const DeviceCommand &command : DeviceCommands())
        if (word == command.word)
            return &command;
    return nullptr;
}
