#include "identification_reply.h"

#include "device_identity.h"

#include <cstring>

namespace IdentificationReply {

namespace {

void appendObject(QByteArray &body, quint8 id, const char *text)
{
    const auto length = std::strlen(text);
    body.append(char(id));
    body.append(char(length));
    body.append(text, qsizetype(length));
}

} // namespace

QByteArray body(quint8 readCode, quint8 objectId)
{
    QByteArray out;
    out.append(char(14));       // MEI type
    out.append(char(readCode));
    out.append(char(1));        // conformity level: basic, stream access
    out.append(char(0));        // more follows: no
    out.append(char(0));        // next object id
    out.append(char(1));        // object count as this firmware states it
    appendObject(out, objectId, DeviceIdentity::kVendorText);
    appendObject(out, 1, DeviceIdentity::kProductCode);
    appendObject(out, 2, DeviceIdentity::kRevisionText[objectId & 1]);
    return out;
}

} // namespace IdentificationReply
