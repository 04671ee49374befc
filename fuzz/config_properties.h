#pragma once

// Properties of the configuration file shared by the codec and loader
// targets, worked out from the file's bytes by walking its layout here
// rather than through the codec.
//
// The reader takes more than the writer writes: it does not read the byte at
// offset 10 nor anything after the last record, it takes any two characters
// as a byte, and a selection beyond the list (or a unit beyond the two)
// selects nothing. So "an accepted file re-encodes to the same bytes" is,
// exactly: the rewrite is byte for byte the file wherever the file is
// spelled as the writer spells (every name; every byte field written with
// the characters '0'..'?' and holding a value the reader keeps), 255 ("??")
// where a selection was dropped, a line break at 10, and nothing after the
// last record. A file the writer could have written is rewritten unchanged.

#include "config_file.h"
#include "fuzz_check.h"

namespace ConfigProperties {

inline bool sameSettings(const StoredSettings &a, const StoredSettings &b)
{
    if (a.portIndex != b.portIndex || a.selectedDevice != b.selectedDevice
        || a.inverterTemperatureUnit != b.inverterTemperatureUnit || a.mpptTemperatureUnit != b.mpptTemperatureUnit
        || a.deviceCount != b.deviceCount)
        return false;
    for (int i = 0; i < a.deviceCount; ++i) {
        if (a.devices[i].name != b.devices[i].name || a.devices[i].stationAddress != b.devices[i].stationAddress)
            return false;
    }
    return true;
}

inline bool isNibbleCharacter(char c) { return c >= '0' && c <= '?'; }

// The byte field at pos as the writer spells it, or -1 when it is not.
inline int spelledByte(const QByteArray &b, int pos)
{
    if (pos + 1 >= b.size() || !isNibbleCharacter(b.at(pos)) || !isNibbleCharacter(b.at(pos + 1)))
        return -1;
    return (b.at(pos) - '0') | ((b.at(pos + 1) - '0') << 4);
}

// Checks what the writer made (rewrite) of what the reader took from an
// accepted file of that many devices against the file, as the header above
// says; true when the file is exactly as the writer writes it, and then the
// rewrite is the file.
inline bool checkRewrite(const QByteArray &file, const QByteArray &rewrite, int devices)
{
    const QByteArray context = "file " + file.toHex(' ') + "\n  rewrite " + rewrite.toHex(' ');
    bool writersOwn = file.size() > 10 && file.at(10) == '\x0A';
    // A byte field: the file's own characters where spelled and kept, else
    // the writer's spelling of something.
    const auto field = [&](int pos, bool kept, const char *property) {
        const int value = spelledByte(file, pos);
        if (value >= 0 && kept) {
            FUZZ_CHECK_BYTES(rewrite.mid(pos, 2) == file.mid(pos, 2), property, context);
        } else {
            writersOwn = false;
            FUZZ_CHECK_BYTES(spelledByte(rewrite, pos) >= 0, "the writer spells every byte with '0'..'?'", context);
        }
    };
    const int count = spelledByte(file, 8);
    const int selected = spelledByte(file, 2);
    field(0, true, "the port index is rewritten as read");
    field(2, selected == 255 || (count >= 0 && selected < count), "the selected device is rewritten as read");
    for (const int pos : {4, 6}) {
        const int unit = spelledByte(file, pos);
        field(pos, unit == 255 || unit < 2, "a temperature unit is rewritten as read");
        if (unit > 1 && unit != 255)
            FUZZ_CHECK_BYTES(rewrite.mid(pos, 2) == "??", "a unit beyond the two is rewritten as none", context);
    }
    if (selected >= 0 && selected != 255 && count >= 0 && selected >= count)
        FUZZ_CHECK_BYTES(rewrite.mid(2, 2) == "??", "a selection beyond the list is rewritten as none", context);
    field(8, true, "the device count is rewritten as read");
    FUZZ_CHECK_BYTES(rewrite.size() > 10 && rewrite.at(10) == '\x0A', "the header ends in a line break", context);

    // The records, walked here: a name up to its terminator, then a byte.
    int pos = 11;
    for (int i = 0; i < devices; ++i) {
        const int terminator = static_cast<int>(file.indexOf('\x02', pos));
        FUZZ_CHECK_BYTES(terminator >= pos, "an accepted file holds every record it declares", context);
        FUZZ_CHECK_BYTES(rewrite.mid(pos, terminator + 1 - pos) == file.mid(pos, terminator + 1 - pos),
                         "every name is rewritten byte for byte", context);
        pos = terminator + 1;
        field(pos, true, "a station address is rewritten as read");
        pos += 2;
    }
    FUZZ_CHECK_BYTES(rewrite.size() == pos, "the rewrite ends with the last record", context);
    if (file.size() != pos)
        writersOwn = false;
    if (writersOwn)
        FUZZ_CHECK_BYTES(rewrite == file, "a file as the writer writes it is rewritten unchanged", context);
    return writersOwn;
}

} // namespace ConfigProperties
