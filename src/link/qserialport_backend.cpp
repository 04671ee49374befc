#include "qserialport_backend.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace {

// Added to the line time of the bytes hinted at before the port looks
// again: the system passes bytes on a little after they are in.
constexpr int kHintSlackMs = 1;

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
    m_resumeWatching.setSingleShot(true);
    m_resumeWatching.setTimerType(Qt::PreciseTimer);
    connect(&m_resumeWatching, &QTimer::timeout, this, &QSerialPortBackend::watchInput);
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
    m_skip = 0;
    m_frameComing = false;
    const int bits = 1 + settings.dataBits + (settings.parity == 'n' ? 0 : 1) + (settings.stopBits == 2 ? 2 : 1);
    m_byteMicros = settings.baudRate > 0 ? qint64(bits) * 1'000'000 / settings.baudRate : 0;
    return OpenFailure::None;
}

void QSerialPortBackend::close()
{
    if (!m_port.isOpen())
        return;
    m_resumeWatching.stop();
    m_frameComing = false;
    m_skip = 0;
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
    m_frameComing = !bytes.isEmpty();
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
    m_frameComing = false;
    watchInput();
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
}

void QSerialPortBackend::expectBytes(int count)
{
    // Before the first byte nobody knows when an answer begins: the line is
    // watched. Once bytes flow at the line's rate, the rest of the frame
    // takes a time known to the byte, and every wake-up before its end
    // would find only part of it. A watched line wakes the program for each
    // byte that comes (a terminal in VMIN mode still wakes a poll() for
    // each, only to sleep again), so the port stops watching it meanwhile.
    // Bytes slower than the line's rate, or held up in an adapter, only mean
    // one more look; nothing waits for ever, since the watch resumes on its
    // own.
    if (count <= 1 || !m_frameComing || m_byteMicros <= 0 || !m_port.isOpen()) {
        watchInput();
        return;
    }
    QSocketNotifier *notifier = readNotifier();
    if (!notifier)
        return;
    notifier->setEnabled(false);
    m_resumeWatching.start(int((count * m_byteMicros + 999) / 1000) + kHintSlackMs);
}

bool QSerialPortBackend::watchingInput() const
{
    return !m_resumeWatching.isActive();
}

QSocketNotifier *QSerialPortBackend::readNotifier()
{
    // QSerialPort keeps its read notifier as a child while the port is open
    // and makes a new one at each opening; it has no call to pause reading.
    if (!m_readNotifier || m_readNotifier->parent() != &m_port) {
        m_readNotifier = nullptr;
        const auto notifiers = m_port.findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly);
        for (QSocketNotifier *notifier : notifiers) {
            if (notifier->type() == QSocketNotifier::Read)
                m_readNotifier = notifier;
        }
    }
    return m_readNotifier;
}

void QSerialPortBackend::watchInput()
{
    m_resumeWatching.stop();
    if (m_readNotifier && m_port.isOpen())
        m_readNotifier->setEnabled(true);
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
