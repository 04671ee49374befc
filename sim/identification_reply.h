#pragma once

#include <QByteArray>

// The body of a Read Device Identification reply (function 43, MEI type 14)
// as devices of this family send it, from the MEI type on, CRC excluded.
//
// The firmware answers every request with its three basic objects, vendor,
// product code and revision, behind a header that claims one object, and it
// numbers the first object after the object id asked for. The revision it
// reports depends on that id as well. The program's identity check relies on
// exactly this layout.
namespace IdentificationReply {

// readCode: echoed (1 to 4 are accepted by the device); objectId: 0 or 1.
QByteArray body(quint8 readCode, quint8 objectId);

} // namespace IdentificationReply
