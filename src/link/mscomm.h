#pragma once

#include "serial_backend.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// The serial control: one serial port seen as a set of properties, as the
// Modbus link expects to drive it. Received bytes collect in an input buffer;
// when the buffer reaches RThreshold bytes, CommEvent becomes 2 and OnComm is
// raised once, queued, on the owner's thread. It is raised again only after
// Input has been taken or RThreshold set anew.
//
// Nothing here throws: opening a missing or busy port, and every use of a
// closed port, is reported by a return value and leaves the port closed. A
// line that fails while open (adapter unplugged, gateway gone) closes the
// port and raises PortLost once.
//
// A serial port is established as soon as it opens. A port that leads to an
// RS485 gateway opens at once too, but is established only once the
// gateway's connection is made, and says so with OnEstablished; until then
// output is refused.
class CMSComm : public QObject
{
    Q_OBJECT
public:
    enum Event : qint16 { NoEvent = 0, EventSend = 1, EventReceive = 2 };
    enum InputModeValue : qint32 { InputModeText = 0, InputModeBinary = 1 };

    explicit CMSComm(QObject *parent = nullptr);
    ~CMSComm() override;

    qint16 CommPort() const { return m_commPort; }
    // Ignored while the port is open, as the control refuses it then.
    bool SetCommPort(qint16 portNumber);

    bool PortOpen() const;
    // Open, and output reaches the line.
    bool PortEstablished() const;
    // true opens, false closes; returns whether the port is now as asked.
    bool SetPortOpen(bool open);

    QString Settings() const { return m_settingsText; }
    bool SetSettings(const QString &settings);

    qint16 RThreshold() const { return m_rThreshold; }
    void SetRThreshold(qint16 threshold);

    qint16 InBufferSize() const { return m_inBufferSize; }
    void SetInBufferSize(qint16 size);
    qint16 OutBufferSize() const { return m_outBufferSize; }
    void SetOutBufferSize(qint16 size) { m_outBufferSize = size; }
    qint16 InputLen() const { return m_inputLen; }
    void SetInputLen(qint16 length) { m_inputLen = length; }
    qint32 InputMode() const { return m_inputMode; }
    void SetInputMode(qint32 mode) { m_inputMode = mode; }
    bool RTSEnable() const { return m_rtsEnable; }
    void SetRTSEnable(bool on);

    // Bytes buffered for sending; writing 0 discards them.
    qint16 OutBufferCount() const { return 0; }
    bool SetOutBufferCount(qint16 count);

    // Sends the bytes; false when the port is closed, not yet established,
    // or the line refused them.
    bool SetOutput(const QByteArray &bytes);
    // Takes the buffered input (all of it when InputLen is 0); empty when
    // nothing was received or the port is closed.
    QByteArray Input();
    qint16 InBufferCount() const { return static_cast<qint16>(m_input.size()); }
    // The buffered input, left where it is.
    const QByteArray &PeekInput() const { return m_input; }
    // Writing 0 discards the input, and what the line has received and not
    // handed over yet.
    bool SetInBufferCount(qint16 count);

    // Tells the line that input is worth taking only once this many more
    // bytes have had time to come (1: every byte). It saves the owner's
    // thread a wake-up for each byte of a reply; the line may ignore it, so
    // every rule above holds with or without it.
    void expectBytes(int count);
    qint16 CommEvent() const { return m_commEvent; }

    // Why the last open failed or the line was lost.
    QString lastError() const { return m_lastError; }
    // What kind of refusal the last open met; None once a port is open.
    OpenFailure lastOpenFailure() const { return m_lastOpenFailure; }

    // Backends for every CMSComm opened from now on; an empty factory
    // restores the real serial ports.
    static void setBackendFactory(SerialBackendFactory factory);
    static SerialBackendFactory defaultBackendFactory();

signals:
    void OnComm();
    // Bytes came in: raised once, queued, for every batch however small,
    // whatever the threshold. Several batches before the owner's thread
    // runs again raise it once.
    void InputArrived();
    // A port that opened still being established now is.
    void OnEstablished();
    void PortLost(const QString &reason);

private:
    void collectInput();
    void onLineFailed(const QString &reason);
    void closeLine();

    std::unique_ptr<SerialBackend> m_backend;
    QByteArray m_input;
    QString m_settingsText = QStringLiteral("9600,n,8,1");
    LineSettings m_settings;
    QString m_lastError;
    OpenFailure m_lastOpenFailure = OpenFailure::None;
    qint16 m_commPort = 1;
    qint16 m_rThreshold = 0;
    qint16 m_inBufferSize = 1024;
    qint16 m_outBufferSize = 512;
    qint16 m_inputLen = 0;
    qint32 m_inputMode = InputModeText;
    qint16 m_commEvent = NoEvent;
    bool m_rtsEnable = false;
    bool m_thresholdRaised = false;
    bool m_arrivalRaised = false;
    quint64 m_openGeneration = 0;
};
