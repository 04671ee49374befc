// What a client of the bus asks and what it is told.
#pragma once

#include "reply.h"

#include <QByteArray>
#include <QDateTime>

// How urgent a request is. When the line is free, the earliest of these goes
// first, and among equals the first asked.
enum class BusPriority {
    Command,    // a button the operator pressed
    Transfer,   // a dialog's read or write the operator waits for
    Poll,       // a window's live values
    Background, // recording and publishing: idle line time only
};

// One request to one device.
struct BusRequest
{
    enum class Function { Read, Write, Clock, Identify };

    Function function = Function::Read;
    qint16 station = 1;
    qint16 start = 0;      // first register read, or the register written
    qint16 count = 0;      // registers read
    qint16 value = 0;      // value written
    quint16 objectId = 0;  // identification object
    QDateTime clockTime;   // what a clock write sets; the computer's time when not valid

    static BusRequest read(qint16 station, qint16 start, qint16 count)
    {
        return {Function::Read, station, start, count, 0, 0, {}};
    }
    static BusRequest write(qint16 station, qint16 registerNumber, qint16 value)
    {
        return {Function::Write, station, registerNumber, 0, value, 0, {}};
    }
    static BusRequest clock(qint16 station, const QDateTime &localTime = {})
    {
        return {Function::Clock, station, 0, 0, 0, 0, localTime};
    }
    static BusRequest identify(qint16 station, quint16 objectId)
    {
        return {Function::Identify, station, 0, 0, 0, objectId, {}};
    }

    bool operator==(const BusRequest &) const = default;
};

// How a request ended.
enum class BusOutcome {
    Answered, // the device answered: status says how (3, 6, 16, 43, or 2, 10, or 1 for another identity)
    Refused,  // an exception reply: exceptionCode says why
    Damaged,  // the station answered, but with a wrong CRC
    NoReply,  // nothing within the station's waiting time
    PortLost, // the port is not there or not connected: nothing went out
    NotSent,  // no request a device could answer: station 0, or a read of no or too many registers
};

struct BusResult
{
    BusOutcome outcome = BusOutcome::NoReply;
    ReplyStatus status = ReplyStatus::NoReply;
    int exceptionCode = 0;
    // An answer to a request given up before it came: its client was told
    // NoReply then and asked nothing meanwhile.
    bool late = false;
    // The frames as they were on the line, CRC included.
    QByteArray request;
    QByteArray reply;

    bool answered() const { return outcome == BusOutcome::Answered; }
    bool success() const { return answered() && IsSuccess(status); }
    ReplyView view() const
    {
        return ReplyView(reinterpret_cast<const std::uint8_t *>(reply.constData()), int(reply.size()),
                         status == ReplyStatus::ReadValid);
    }
    // Register k of a valid read reply, 0..65535; 0 for any other.
    int registerAt(int k) const { return view().registerAt(k); }
    // A write acknowledged by repeating the request.
    bool echoesRequest() const
    {
        return request.size() >= 8 && view().echoes(reinterpret_cast<const std::uint8_t *>(request.constData()));
    }
};
