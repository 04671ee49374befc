/*
 * Drives one serial line through a replaceable backend. Each successful open builds a fresh
 * backend from the installed factory, or else the default one, and connects its signals; the bytes
 * it reports are gathered in m_input until the owner takes them with Input(). The owner hears of
 * them through queued signals: InputArrived for new bytes, OnComm when the receive threshold is
 * reached. The port number can change only while the port is closed, and line settings take effect
 * at the next open.
 */
#include "mscomm.h"

#include "gateway_address.h"
#include "qserialport_backend.h"
#include "serial_port_resolver.h"
#include "tcp_gateway_backend.h"

#include <QPointer>
#include <QStringList>

#include <utility>

namespace {

// Shared by all controls and built on first use, so it can be called during static initialization.
// An empty function means the default factory applies.
SerialBackendFactory &installedFactory()
{
    static SerialBackendFactory factory;
    return factory;
}

} // namespace

// Reads "baud,parity,data,stop", so "9600,n,8,1" gives 9600, 'n', 8 and 1. On failure *out keeps
// its old value.
bool LineSettings::parse(const QString &text, LineSettings *out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok[3] = {};
    LineSettings s;
    s.baudRate = parts[0].trimmed().toInt(&ok[0]);
    const QString parity = parts[1].trimmed().toLower();
    s.dataBits = parts[2].trimmed().toInt(&ok[1]);
    const QString stop = parts[3].trimmed();
    // stopBits is whole, so "1.5" is stored as 2; toInt() is skipped for it, which is why ok[2] is
    // set by hand below.
    s.stopBits = stop == QLatin1String("1.5") ? 2 : stop.toInt(&ok[2]);
    if (stop == QLatin1String("1.5"))
        ok[2] = true;
    // The size test must come before contains(), which would accept an empty parity or a run such
    // as "ne".
    if (!ok[0] || !ok[1] || !ok[2] || s.baudRate <= 0 || parity.size() != 1
        || !QStringLiteral("neoms").contains(parity) || s.dataBits < 5 || s.dataBits > 8
        || s.stopBits < 1 || s.stopBits > 2)
        return false;
    s.parity = parity.at(0).toLatin1();
    *out = s;
    return true;
}

CMSComm::CMSComm(QObject *parent)
    : QObject(parent)
{
    LineSettings::parse(m_settingsText, &m_settings);
}

CMSComm::~CMSComm()
{
    closeLine();
    // Destroyed while the other members still exist, so a signal raised on the way down finds them
    // intact.
    m_backend.reset();
}

void CMSComm::setBackendFactory(SerialBackendFactory factory)
{
    installedFactory() = std::move(factory);
}

SerialBackendFactory CMSComm::defaultBackendFactory()
{
    return [](quint16 n) -> std::unique_ptr<SerialBackend> {
        // Resolved once, here: the backend opens what the resolver said at
        // this moment. A tcp:// path, well-formed or not, is a gateway's;
        // QSerialPort never sees it.
        QString path = SerialPortResolver::resolve(n).systemPath;
        if (GatewayAddress::isGatewayPath(path))
            return std::make_unique<TcpGatewayBackend>(std::move(path));
        return std::make_unique<QSerialPortBackend>(std::move(path));
    };
}

bool CMSComm::SetCommPort(qint16 portNumber)
{
    if (PortOpen() || portNumber < 1)
        return false;
    m_commPort = portNumber;
    return true;
}

bool CMSComm::PortOpen() const
{
    // A closed backend is kept, so the pointer alone does not tell whether the port is open.
    return m_backend && m_backend->isOpen();
}

bool CMSComm::PortEstablished() const
{
    return PortOpen() && m_backend->isEstablished();
}

bool CMSComm::SetPortOpen(bool open)
{
    if (!open) {
        closeLine();
        return true;
    }
    if (PortOpen())
        return true;

    // The old backend goes before the new one opens, so the two never compete for the same port.
    closeLine();
    m_backend.reset();
    const SerialBackendFactory &factory = installedFactory() ? installedFactory() : defaultBackendFactory();
    std::unique_ptr<SerialBackend> backend = factory(static_cast<quint16>(m_commPort));
    QString error;
    // Until the open succeeds the backend is held only locally: a failure destroys it on return
    // and leaves m_backend null.
    const OpenFailure failure = backend ? backend->open(m_settings, &error) : OpenFailure::Unavailable;
    if (failure != OpenFailure::None) {
        m_lastError = backend ? error : QStringLiteral("no backend for COM%1").arg(m_commPort);
        m_lastOpenFailure = failure;
        return false;
    }
    m_backend = std::move(backend);
    connect(m_backend.get(), &SerialBackend::bytesArrived, this, &CMSComm::collectInput);
    connect(m_backend.get(), &SerialBackend::lineFailed, this, &CMSComm::onLineFailed);
    connect(m_backend.get(), &SerialBackend::established, this, &CMSComm::OnEstablished);
    m_input.clear();
    m_commEvent = NoEvent;
    m_thresholdRaised = false;
    m_lastError.clear();
    m_lastOpenFailure = OpenFailure::None;
    ++m_openGeneration;
    // Applies an RTS state that was chosen while the port was closed.
    m_backend->setRequestToSend(m_rtsEnable);
    return true;
}

bool CMSComm::SetSettings(const QString &settings)
{
    LineSettings parsed;
    if (!LineSettings::parse(settings, &parsed))
        return false;
    m_settingsText = settings;
    m_settings = parsed;
    return true;
}

// Rearms OnComm, but bytes already buffered raise it only when more arrive. A threshold of 0 or
// less turns it off.
void CMSComm::SetRThreshold(qint16 threshold)
{
    m_rThreshold = threshold;
    m_thresholdRaised = false;
}

void CMSComm::SetInBufferSize(qint16 size)
{
    if (size > 0)
        m_inBufferSize = size;
}

void CMSComm::SetRTSEnable(bool on)
{
    m_rtsEnable = on;
    if (PortOpen())
        m_backend->setRequestToSend(on);
}

bool CMSComm::SetOutBufferCount(qint16 count)
{
    if (!PortOpen() || count != 0)
        return false;
    m_backend->discardOutput();
    return true;
}

// Only 0 is accepted, meaning discard. Both the backend's bytes and m_input must go, or old input
// would survive. A notice already queued is still delivered, and its receiver may find nothing.
bool CMSComm::SetInBufferCount(qint16 count)
{
    if (!PortOpen() || count != 0)
        return false;
    m_backend->discardInput();
    m_input.clear();
    m_thresholdRaised = false;
    return true;
}

void CMSComm::expectBytes(int count)
{
    if (PortOpen())
        m_backend->expectBytes(count);
}

bool CMSComm::SetOutput(const QByteArray &bytes)
{
    return PortOpen() && m_backend->write(bytes);
}

QByteArray CMSComm::Input()
{
    if (!PortOpen())
        return QByteArray();
    collectInput();
    QByteArray taken;
    // With m_inputLen 8 and 20 bytes held, 8 are returned and 12 stay; a length of 0 or less takes
    // everything.
    if (m_inputLen > 0 && m_input.size() > m_inputLen) {
        taken = m_input.left(m_inputLen);
        m_input.remove(0, m_inputLen);
    } else {
        taken = std::exchange(m_input, QByteArray());
    }
    m_thresholdRaised = false;
    return taken;
}

void CMSComm::collectInput()
{
    if (!PortOpen())
        return;
    QByteArray bytes = m_backend->readAll();
    if (bytes.isEmpty())
        return;
    // A full receive buffer drops what does not fit, as a UART overrun would.
    const qsizetype room = qMax<qsizetype>(0, m_inBufferSize - m_input.size());
    // With room for 1024 and 1000 held, 40 new bytes lose their last 16.
    m_input += bytes.left(room);

    if (!std::exchange(m_arrivalRaised, true)) {
        // Compared when the queued call runs: a port closed and reopened in between is open again,
        // so PortOpen() alone would let the old notice through.
        const quint64 generation = m_openGeneration;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // Cleared before the checks, since a stale notice that left it set would silence
                // all later ones.
                m_arrivalRaised = false;
                if (PortOpen() && generation == m_openGeneration)
                    emit InputArrived();
            },
            Qt::QueuedConnection);
    }

    // Raised once per filling: at a threshold of 8, arrivals of 5, 3 and 2 bytes raise it on the
    // second only, until Input() or a reset rearms it.
    if (m_rThreshold > 0 && !m_thresholdRaised && m_input.size() >= m_rThreshold) {
        m_thresholdRaised = true;
        m_commEvent = EventReceive;
        // Queued, so that the owner sees the event from its own event loop and
        // never inside a call it made into this control.
        const quint64 generation = m_openGeneration;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (PortOpen() && generation == m_openGeneration)
                    emit OnComm();
            },
            Qt::QueuedConnection);
    }
}

void CMSComm::onLineFailed(const QString &reason)
{
    m_lastError = reason;
    // Closed before the signal, so a receiver already sees the port closed and may read the
    // reason.
    closeLine();
    emit PortLost(reason);
}

void CMSComm::closeLine()
{
    // The backend object stays until the next open or the end of the control:
    // this may run inside one of its own signals.
    if (m_backend)
        m_backend->close();
    m_input.clear();
    m_thresholdRaised = false;
}
