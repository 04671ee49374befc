/*
 * Joins a serial backend to a wire object through guarded pointers in both directions, so that
 * either may be destroyed first. install() registers a wire under a port number and replaces the
 * backend factory; the backend made there takes the wire's host place in open(). From then on
 * write() adds to the wire's sent bytes and signals them, while deliverToHost() fills the
 * backend's buffer until readAll() empties it.
 */
#include "in_process_wire.h"

#include "mscomm.h"

#include <QMap>

namespace {

QMap<quint16, QPointer<InProcessWire>> &installedWires()
{
    static QMap<quint16, QPointer<InProcessWire>> wires;
    return wires;
}

} // namespace

InProcessWire::InProcessWire(QObject *parent)
    : QObject(parent)
{
}

InProcessWire::~InProcessWire()
{
    if (m_host)
        m_host->m_wire = nullptr;
}

void InProcessWire::install(quint16 portNumber)
{
    installedWires().insert(portNumber, this);
    // The lookup runs at each creation, so one factory serves all installed wires, and a number
    // whose wire is gone falls back to the default factory.
    CMSComm::setBackendFactory([](quint16 n) -> std::unique_ptr<SerialBackend> {
        const QPointer<InProcessWire> wire = installedWires().value(n);
        if (wire)
            return std::make_unique<InProcessWireBackend>(wire.data());
        return CMSComm::defaultBackendFactory()(n);
    });
}

void InProcessWire::uninstallAll()
{
    installedWires().clear();
    CMSComm::setBackendFactory({});
}

void InProcessWire::deliverToHost(const QByteArray &bytes)
{
    if (m_host && m_host->m_open)
        m_host->receive(bytes);
}

void InProcessWire::unplug()
{
    if (m_host)
        m_host->fail();
}

bool InProcessWire::hostIsOpen() const
{
    return m_host && m_host->m_open;
}

InProcessWireBackend::InProcessWireBackend(InProcessWire *wire)
    : m_wire(wire)
{
}

InProcessWireBackend::~InProcessWireBackend()
{
    close();
}

OpenFailure InProcessWireBackend::open(const LineSettings &settings, QString *error)
{
    if (!m_wire) {
        *error = QStringLiteral("no such port");
        return OpenFailure::Unavailable;
    }
    if (m_wire->m_permissionDenied) {
        *error = QStringLiteral("permission denied");
        return OpenFailure::NoPermission;
    }
    // A backend that is closed does not hold the wire: the newcomer replaces it as host.
    if (m_wire->m_busy || (m_wire->m_host && m_wire->m_host != this && m_wire->m_host->m_open)) {
        *error = QStringLiteral("port busy");
        return OpenFailure::Unavailable;
    }
    m_wire->m_host = this;
    m_wire->m_settings = settings;
    ++m_wire->m_openCount;
    m_open = true;
    m_received.clear();
    return OpenFailure::None;
}

void InProcessWireBackend::close()
{
    m_open = false;
    m_received.clear();
}

bool InProcessWireBackend::write(const QByteArray &bytes)
{
    if (!m_open || !m_wire)
        return false;
    m_wire->m_sent += bytes;
    emit m_wire->hostSent(bytes);
    return true;
}

QByteArray InProcessWireBackend::readAll()
{
    return std::exchange(m_received, QByteArray());
}

void InProcessWireBackend::setRequestToSend(bool on)
{
    if (m_wire)
        m_wire->m_requestToSend = on;
}

void InProcessWireBackend::receive(const QByteArray &bytes)
{
    m_received += bytes;
    emit bytesArrived();
}

void InProcessWireBackend::fail()
{
    if (!m_open)
        return;
    // Closed before the signal, so a slot sees isOpen() false; unread bytes are lost, and a second
    // unplug() finds nothing open.
    close();
    emit lineFailed(QStringLiteral("device unplugged"));
}
