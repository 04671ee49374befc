#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Line settings as the serial control spells them: "9600,n,8,1".
struct LineSettings
{
    qint32 baudRate = 9600;
    char parity = 'n';   // n, e, o, m, s
    int dataBits = 8;
    int stopBits = 1;

    // Parses "baud,parity,data,stop"; false leaves *out untouched.
    static bool parse(const QString &text, LineSettings *out);
};

// Why a port did not open, as far as the user can do something about it.
enum class OpenFailure {
    None,          // it opened
    Unavailable,   // held by another program, or refused for another reason
    NoPermission,  // it is there, but this user may not read and write it
    Missing,       // nothing at its path: an adapter unplugged, a name that went away
};

// What CMSComm needs from a serial line. One implementation talks to a real
// port through QSerialPort, one to an RS485 gateway over TCP; another is an
// in-process wire on which a test plays the device.
class SerialBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialBackend() override = default;

    // Opens the line and returns OpenFailure::None; on failure returns why
    // and fills *error with the system's words.
    virtual OpenFailure open(const LineSettings &settings, QString *error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Whether bytes written now reach the line. A serial port is as soon as
    // it opens. A line that opens still being established (a gateway's
    // connection) says established() when it is, or lineFailed() when it
    // will not be.
    virtual bool isEstablished() const { return isOpen(); }
    // false, sending nothing ever, while the line is not established.
    virtual bool write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    // Drops output that has not left yet.
    virtual void discardOutput() = 0;
    // Drops what has come in and not been taken: whatever came before a
    // request went out answers nobody.
    virtual void discardInput() { readAll(); }
    // A hint: the frame coming in needs this many more bytes, so nothing is
    // worth telling of before they have had time to come; 1 or less: tell
    // of every byte again. A line may let the bytes gather meanwhile, or
    // ignore the hint: it only saves turns of the event loop, and whatever
    // came is told of in the end.
    virtual void expectBytes(int count) { Q_UNUSED(count) }
    virtual void setRequestToSend(bool on) = 0;

signals:
    void bytesArrived();
    // An open line that was being established is now.
    void established();
    // The line is gone (adapter unplugged, device vanished): the port must close.
    void lineFailed(const QString &reason);
};

// Makes the backend for port number n (COMn). Tests install their own.
using SerialBackendFactory = std::function<std::unique_ptr<SerialBackend>(quint16 portNumber)>;
