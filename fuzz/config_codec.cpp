// Fuzz target: the configuration codec, on files built by the format's
// writer and mutated from there.
//
// Properties:
// - a file the reader refuses leaves the settings it was given untouched;
// - what the reader takes is within the table: at most 247 devices, a
//   selection within the list or none, units 0, 1 or none;
// - every accepted file re-encodes to the same bytes, as far as the reader
//   reads them (config_properties.h says exactly how far), and a file the
//   writer could have written re-encodes unchanged;
// - the rewrite reads back as the same settings and re-encodes to itself.

#include "config_file.h"
#include "config_properties.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

namespace {

StoredSettings recognisable()
{
    StoredSettings s;
    s.portIndex = 41;
    s.selectedDevice = 1;
    s.inverterTemperatureUnit = 1;
    s.mpptTemperatureUnit = StoredSettings::kNoSelection;
    s.deviceCount = 2;
    s.devices[0].name = QStringLiteral("Kept");
    s.devices[0].stationAddress = 9;
    s.devices[1].name = QStringLiteral("Also kept");
    s.devices[1].stationAddress = 201;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ConfigProperties;
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    StoredSettings settings = recognisable();
    if (!ConfigCodec::Decode(file, &settings)) {
        FUZZ_CHECK(sameSettings(settings, recognisable()), "a refused file leaves the settings untouched");
        return 0;
    }

    FUZZ_CHECK(settings.deviceCount >= 0 && settings.deviceCount <= DeviceTable::kCapacity,
               "the device count is within the table");
    FUZZ_CHECK(settings.selectedDevice >= StoredSettings::kNoSelection
                   && settings.selectedDevice < settings.deviceCount,
               "the selection is a device of the list, or none");
    for (const int unit : {settings.inverterTemperatureUnit, settings.mpptTemperatureUnit})
        FUZZ_CHECK(unit >= StoredSettings::kNoSelection && unit <= 1, "a temperature unit is one of the two, or none");
    FUZZ_CHECK(settings.portIndex >= 0 && settings.portIndex <= 255, "the port index is a byte");

    const QByteArray rewrite = ConfigCodec::Encode(settings);
    FUZZ_CHECK(!rewrite.isEmpty(), "what was read fits the file again");
    checkRewrite(file, rewrite, settings.deviceCount);

    StoredSettings back;
    FUZZ_CHECK(ConfigCodec::Decode(rewrite, &back), "the rewrite is readable");
    FUZZ_CHECK(sameSettings(back, settings), "the rewrite reads back as the same settings");
    FUZZ_CHECK(ConfigCodec::Encode(back) == rewrite, "the rewrite re-encodes to itself");
    return 0;
}
