// One device on one port, as the windows that read or write it see it: read
// a list of registers, write a list (with or without reading it back), set
// the clock, send a command. Each call runs one transfer in the transfer
// dialog (MyWrite), one more client of the port's bus, so the operator
// sees the progress and the transfer's own messages, and returns a plain
// result, and how the transfer ended.
//
//   DeviceSession device(this, portNumber, stationAddress);
//   if (const auto values = device.Read(FaultRecordRegisters()))
//       show(*values);
//   device.WriteAndVerify({{Register::StationAddress, newAddress}});
#pragma once

#include "transfer_sequence.h"

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

class MyWrite;
class QWidget;

struct RegisterWrite
{
    qint16 registerNumber;
    qint16 value;
};

using RegisterValues = std::vector<qint16>;

struct ReadOptions
{
    // Identification object the device must answer: 0 for settings and
    // records, 1 for information and energy pages.
    quint16 objectId = 0;
    // false: no "Reading DataFinished！" box (reads the operator did not ask for).
    bool completionMessage = true;
    // Runs in a row, each only after the previous one completed; the values
    // of the last count. A page read twice is taken only when both agree to
    // come through.
    int runs = 1;
};

class DeviceSession
{
public:
    DeviceSession(QWidget *owner, quint16 portNumber, qint16 stationAddress);

    quint16 portNumber() const { return m_portNumber; }
    qint16 stationAddress() const { return m_stationAddress; }

    // The registers' values, one register a request, in the order given (at
    // most 40); nothing when the transfer did not complete.
    std::optional<RegisterValues> Read(std::span<const qint16> registers, const ReadOptions &options = {}) const;
    // Writes each value and reads each back; false on a failure or a value
    // read back otherwise (the transfer has said which).
    bool WriteAndVerify(std::span<const RegisterWrite> writes, quint16 objectId = 0) const;
    // Writes without identifying the device and without a completion message.
    bool Write(std::span<const RegisterWrite> writes) const;
    // Sets the device clock to the computer's local time.
    bool SetClock() const;
    // Writes the value to the command register.
    bool SendCommand(qint16 commandValue) const;

    // How the last transfer of this session ended (of a read in several
    // runs, the last run's): whether the device could not be reached, gave
    // back another value, or the operator cancelled.
    TransferEnd lastEnd() const { return m_lastEnd; }

private:
    int runTransfer(MyWrite &transfer) const;

    QWidget *m_owner;
    quint16 m_portNumber;
    qint16 m_stationAddress;
    mutable TransferEnd m_lastEnd = TransferEnd::NotRun;
};
