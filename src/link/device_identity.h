#pragma once

#include <array>
#include <cstdint>

// The identity every device of this family reports to a Read Device
// Identification request (function 43, MEI type 14). The program keeps two
// expected replies, one per object id asked for; they share vendor and
// product and differ in the echoed object id and the revision letters.
namespace DeviceIdentity {

// Object 0: vendor name, 17 decimal digits.
inline constexpr char kVendorText[] = "31415926535897932";
// Object 1: product code, 7 decimal digits.
inline constexpr char kProductCode[] = "2718281";
// Object 2: revision, 3 lower-case letters, indexed by the requested object id.
// Only the first letter is part of the comparison.
inline constexpr const char *kRevisionText[2] = {"qab", "qcd"};

inline constexpr int kRecordSize = 39;       // reply bytes from the MEI type on, CRC excluded
inline constexpr int kComparedBytes = 37;    // the last two revision letters are not compared
inline constexpr int kReplySize = 2 + kRecordSize + 2; // station, function, record, CRC

using Record = std::array<std::uint8_t, kRecordSize>;

// The expected reply for objectId (0 or 1), from byte 2 of the reply on.
const Record &ExpectedRecord(int objectId);

} // namespace DeviceIdentity
