#include "tcp_gateway_backend.h"

#include "gateway_address.h"

#include <QCoreApplication>

TcpGatewayBackend::TcpGatewayBackend(QString path, QObject *parent)
    : SerialBackend(parent)
    , m_path(std::move(path))
{
    m_connectTimer.setSingleShot(true);
    // A coarse timer may end the attempt up to 5 % early.
    m_connectTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        fail(QCoreApplication::translate("TcpGatewayBackend", "Gateway %1: no connection within %2 s").arg(m_displayName).arg(kConnectTimeoutMs / 1000));
    });
    connect(&m_socket, &QTcpSocket::connected, this, &TcpGatewayBackend::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &SerialBackend::bytesArrived);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpGatewayBackend::onSocketError);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TcpGatewayBackend::onDisconnected);
}

TcpGatewayBackend::~TcpGatewayBackend()
{
    // The socket is a member and goes after this body: it must not call
    // back into a backend that is half destroyed.
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

OpenFailure TcpGatewayBackend::open(const LineSettings &, QString *error)
{
    // Baud rate and framing are the gateway's own settings, made on the
    // gateway: the connection carries bytes only.
    const std::optional<GatewayAddress> address = GatewayAddress::parse(m_path);
    if (!address) {
        *error = QCoreApplication::translate("TcpGatewayBackend", "\"%1\" is no gateway address: write it as tcp://HOST:PORT").arg(m_path.trimmed());
        return OpenFailure::Unavailable;
    }
    m_displayName = address->displayName();
    m_open = true;
    m_failing = false;
    ++m_generation;
    m_connectTimer.start(kConnectTimeoutMs);
    // Returns at once; a host name is looked up in the background.
    m_socket.connectToHost(address->host, address->port);
    return OpenFailure::None;
}

void TcpGatewayBackend::close()
{
    m_open = false;
    m_failing = false;
    ++m_generation;
    m_connectTimer.stop();
    m_socket.abort();
}

bool TcpGatewayBackend::isEstablished() const
{
    return m_open && m_socket.state() == QAbstractSocket::ConnectedState;
}

bool TcpGatewayBackend::write(const QByteArray &bytes)
{
    // A socket still connecting would keep the bytes and send them once
    // connected, long after the owner gave the request up.
    if (!isEstablished())
        return false;
    const bool taken = m_socket.write(bytes) == bytes.size();
    // Out now rather than at the next turn of the event loop.
    m_socket.flush();
    return taken;
}

QByteArray TcpGatewayBackend::readAll()
{
    return m_open ? m_socket.readAll() : QByteArray();
}

void TcpGatewayBackend::discardOutput()
{
    // Nothing to drop: every write is handed to the system at once, and
    // what the system holds cannot be taken back.
}

void TcpGatewayBackend::onConnected()
{
    m_connectTimer.stop();
    // A request is a few bytes and the reply waits on it: no coalescing.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit established();
}

void TcpGatewayBackend::onSocketError(QAbstractSocket::SocketError)
{
    // Refused, host not found, closed by the gateway, network down: on a
    // single connection each of them ends the line.
    fail(QCoreApplication::translate("TcpGatewayBackend", "Gateway %1: %2").arg(m_displayName, m_socket.errorString()));
}

void TcpGatewayBackend::onDisconnected()
{
    fail(QCoreApplication::translate("TcpGatewayBackend", "Gateway %1: the connection was closed").arg(m_displayName));
}

void TcpGatewayBackend::fail(const QString &reason)
{
    // The socket often says it twice (an error, then disconnected), and
    // aborting it says it again.
    if (!m_open || m_failing)
        return;
    m_failing = true;
    m_connectTimer.stop();
    m_socket.abort();
    // Reported from the event loop: a connection refused on the spot fails
    // inside open(), before anyone listens, and whoever hears it closes the
    // line from within a signal of this socket.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, reason] {
            if (!m_open || generation != m_generation)
                return;
            m_open = false;
            m_failing = false;
            emit lineFailed(reason);
        },
        Qt::QueuedConnection);
}
