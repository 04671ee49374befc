#pragma once

#include <QList>
#include <QString>

// One request the bus received, for the request log: what was asked and
// whether, and how, it was answered.
struct RequestRecord
{
    qint64 timeUs = 0;       // bus clock when the frame was complete
    int station = -1;        // -1: the frame was too short to tell
    int function = -1;
    int registerNumber = -1; // first register, for functions that carry one
    int count = -1;          // registers read or written
    int objectId = -1;       // function 43
    QList<quint16> values;   // read: what was returned; write: what was sent
    // yes | corrupted (sent with a damaged CRC) | exception:N | collision:N
    // (N stations talked at once) | no:silent | no:unknown-station |
    // no:broadcast | no:bad-crc
    QString answered;

    // "<seconds> station=.. function=.. [register=..] [count=..] [object=..]
    //  [values=a,b,..] answered=.."; seconds with six decimals.
    QString toLogLine() const;
};
