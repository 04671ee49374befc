/*
 * Lays out the two expected identification replies byte by byte and hands them out by object id.
 */
#include "device_identity.h"

#include <cstring>

namespace DeviceIdentity {
namespace {

Record buildRecord(int objectId)
{
    Record r{};
    int i = 0;
    r[i++] = 14;  // MEI type: read device identification
    r[i++] = 1;   // basic identification
    r[i++] = 1;   // conformity level
    r[i++] = 0;   // no more follows
    r[i++] = 0;   // next object id
    r[i++] = 1;
    r[i++] = static_cast<std::uint8_t>(objectId);
    const auto object = [&](std::uint8_t id, const char *text, std::size_t length) {
        // Object 0 goes in without an id byte: its length directly follows the echoed object id.
        if (id != 0)
            r[i++] = id;
        r[i++] = static_cast<std::uint8_t>(length);
        std::memcpy(r.data() + i, text, length);
        i += static_cast<int>(length);
    };
    object(0, kVendorText, sizeof kVendorText - 1);
    object(1, kProductCode, sizeof kProductCode - 1);
    object(2, kRevisionText[objectId], 3);
    return r;
}

// Header 7, then objects of 1 + 17, 2 + 7 and 2 + 3 bytes: exactly kRecordSize, 39.
static_assert(sizeof kVendorText - 1 == 17 && sizeof kProductCode - 1 == 7);

} // namespace

const Record &ExpectedRecord(int objectId)
{
    static const Record records[2] = {buildRecord(0), buildRecord(1)};
    // Ids other than 1 get record 0; callers must rule them out.
    return records[objectId == 1 ? 1 : 0];
}

} // namespace DeviceIdentity
