#include "qserialport_backend.h"

#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

// VMIN is one byte wide.
constexpr int kLargestMinimum = 255;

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
    m_expected = 1;
    m_skip = 0;
    m_openMinimum = m_appliedMinimum = -1;
#ifdef Q_OS_UNIX
    // With VTIME set, or in canonical mode, the system makes a read ready
    // on its own terms and VMIN says nothing about the wake-up.
    termios terminal{};
    if (::tcgetattr(m_port.handle(), &terminal) == 0 && terminal.c_cc[VTIME] == 0 && !(terminal.c_lflag & ICANON))
        m_openMinimum = m_appliedMinimum = terminal.c_cc[VMIN];
#endif
    return OpenFailure::None;
}

void QSerialPortBackend::close()
{
    if (!m_port.isOpen())
        return;
    // The next program to open the port finds it as this one did.
    m_expected = 1;
    m_skip = 0;
    applyWakeThreshold();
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
    if (!m_port.isOpen())
        return QByteArray();
    QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty())
        return bytes;
    const qsizetype skipped = std::min<qsizetype>(m_skip, bytes.size());
    bytes.remove(0, skipped);
    m_skip -= skipped;
    // A hint holds until its bytes are in; what the owner still lacks then,
    // it asks for again.
    m_expected = int(std::max<qsizetype>(1, m_expected - bytes.size()));
    applyWakeThreshold();
    return bytes;
}

void QSerialPortBackend::discardOutput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

void QSerialPortBackend::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.readAll();
    m_skip = 0;
#ifdef Q_OS_UNIX
    // Bytes the system holds that QSerialPort has not read yet came before
    // the request as well. Flushing them (tcflush) is no way: QSerialPort
    // may have been told in this turn of the event loop that the port is
    // readable, and a read that then finds nothing is a lost device to it,
    // which would close the port. They are counted instead, and dropped
    // when they are read.
    int held = 0;
    if (::ioctl(m_port.handle(), TIOCINQ, &held) == 0 && held > 0)
        m_skip = held;
#endif
    applyWakeThreshold();
}

void QSerialPortBackend::expectBytes(int count)
{
    m_expected = std::max(1, count);
    applyWakeThreshold();
}

void QSerialPortBackend::applyWakeThreshold()
{
#ifdef Q_OS_UNIX
    if (m_openMinimum < 0 || !m_port.isOpen())
        return;
    // The bytes to skip are read first, so they count towards the minimum.
    const qint64 wanted = (m_expected > 1 || m_skip > 0) ? m_skip + m_expected : m_openMinimum;
    const int minimum = int(std::min<qint64>(wanted, kLargestMinimum));
    if (minimum == m_appliedMinimum)
        return;
    termios terminal{};
    if (::tcgetattr(m_port.handle(), &terminal) == 0) {
        terminal.c_cc[VMIN] = cc_t(minimum);
        if (::tcsetattr(m_port.handle(), TCSANOW, &terminal) == 0) {
            m_appliedMinimum = minimum;
            return;
        }
    }
    // A port that refuses its settings is failing; hints stop rather than
    // guess what the system holds back.
    m_openMinimum = -1;
#endif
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
