#pragma once

#include "serial_backend.h"

#include <QTcpSocket>
#include <QTimer>

// An RS485 bus reached through a "transparent" serial server: RTU frames
// pass unchanged over one TCP connection, and the server's own serial side
// runs at whatever line settings were configured on it.
//
// open() starts connecting and returns at once, so no window waits for a
// host lookup or a slow network: the line is then open but not established.
// Writes before it is established are refused rather than queued, so that
// nothing stale (a command the owner has given up on) reaches a device
// seconds later. A connection that is refused, not made within
// kConnectTimeoutMs, or dropped later fails the line, as an unplugged
// adapter does.
class TcpGatewayBackend : public SerialBackend
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 3000;

    // path is the port path COMn resolved to, tcp://HOST:PORT; open() says
    // so when it names no gateway.
    explicit TcpGatewayBackend(QString path, QObject *parent = nullptr);
    ~TcpGatewayBackend() override;

    OpenFailure open(const LineSettings &settings, QString *error) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool isEstablished() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    void discardOutput() override;
    // The server drives its own RS485 transceiver.
    void setRequestToSend(bool) override {}

private:
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void fail(const QString &reason);

    QString m_path;
    QString m_displayName; // HOST:PORT, for the reasons given
    QTcpSocket m_socket;
    QTimer m_connectTimer;
    bool m_open = false;
    // The line has failed; the failure is about to be reported.
    bool m_failing = false;
    // Counts opens and closes, so that a failure reported late belongs to
    // the line it was found on.
    quint64 m_generation = 0;
};
