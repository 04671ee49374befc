#pragma once

#include <QByteArray>
#include <QList>

// What a master receives when several devices transmit at once. RS485
// drivers that talk over each other leave the line at whichever level wins;
// modelled here as a wired AND of the UART bit streams (idle and stop bits 1,
// start bit 0, eight data bits, least significant first), each transmission
// starting at its own bit offset. The receiver then samples that line like a
// UART: the result is garbage unless the devices happened to start on the
// same bit with the same bytes.
namespace BusCollision {

struct Transmission
{
    QByteArray bytes;
    qint64 startBit = 0; // offset on the line, in bit times
};

struct ReceivedByte
{
    quint8 value = 0;
    qint64 endBit = 0; // bit time at which the receiver has the byte
};

QList<ReceivedByte> receive(const QList<Transmission> &transmissions);

} // namespace BusCollision
