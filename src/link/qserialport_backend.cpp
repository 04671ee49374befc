#include "qserialport_backend.h"

#include <QFileInfo>

namespace {

// QSerialPort says PermissionError both for a device node this user may not
// open (EACCES) and for a port another program holds (EBUSY, or a lock file
// it cannot take). Only the first is the user's to fix, by joining the
// group that owns the node, so the node's own permissions decide. A port
// name that is no file (COMn on Windows) is never taken for it.
bool lacksPermission(const QString &path, QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::PermissionError)
        return false;
    const QFileInfo node(path);
    return node.exists() && !(node.isReadable() && node.isWritable());
}

} // namespace

QSerialPortBackend::QSerialPortBackend(QString systemPath, QObject *parent)
    : SerialBackend(parent)
    , m_path(std::move(systemPath))
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialBackend::bytesArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QSerialPortBackend::onError);
}

OpenFailure QSerialPortBackend::open(const LineSettings &settings, QString *error)
{
    m_port.setPortName(m_path);
    m_port.setBaudRate(settings.baudRate);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    m_port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    switch (settings.parity) {
    case 'e': m_port.setParity(QSerialPort::EvenParity); break;
    case 'o': m_port.setParity(QSerialPort::OddParity); break;
    case 'm': m_port.setParity(QSerialPort::MarkParity); break;
    case 's': m_port.setParity(QSerialPort::SpaceParity); break;
    default: m_port.setParity(QSerialPort::NoParity); break;
    }
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        *error = m_port.errorString();
        if (m_port.error() == QSerialPort::DeviceNotFoundError)
            return OpenFailure::Missing;
        return lacksPermission(m_path, m_port.error()) ? OpenFailure::NoPermission : OpenFailure::Unavailable;
    }
    return OpenFailure::None;
}

void QSerialPortBackend::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool QSerialPortBackend::isOpen() const
{
    return m_port.isOpen();
}

bool QSerialPortBackend::write(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    const bool taken = m_port.write(bytes) == bytes.size();
    // QSerialPort holds what it is given until the event loop turns again,
    // at times after a repaint: the request would leave a few milliseconds
    // after its tick, and the poll period would wobble with it. flush()
    // hands the bytes to the system now, without waiting for the line. A
    // device gone meanwhile is found here, and the line fails at once.
    m_port.flush();
    return taken && m_port.isOpen();
}

QByteArray QSerialPortBackend::readAll()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

void QSerialPortBackend::discardOutput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

void QSerialPortBackend::setRequestToSend(bool on)
{
    if (m_port.isOpen())
        m_port.setRequestToSend(on);
}

void QSerialPortBackend::onError(QSerialPort::SerialPortError error)
{
    // Only a lost device ends the line; timeouts and parity errors on a
    // running line do not.
    if (error == QSerialPort::ResourceError || error == QSerialPort::PermissionError) {
        if (m_port.isOpen()) {
            const QString reason = m_port.errorString();
            m_port.close();
            emit lineFailed(reason);
        }
    }
}
