#include "pty_port.h"

#include "sim_bus.h"

#include <QSocketNotifier>

#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kHangUpPollMs = 5;
} // namespace

PtyPort::PtyPort(SimBus &bus, Clock clock, QObject *parent)
    : QObject(parent), m_bus(bus), m_clock(std::move(clock))
{
    m_serviceTimer.setSingleShot(true);
    m_serviceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_serviceTimer, &QTimer::timeout, this, &PtyPort::service);
    m_hangUpTimer.setInterval(kHangUpPollMs);
    connect(&m_hangUpTimer, &QTimer::timeout, this, &PtyPort::checkHangUp);
}

PtyPort::~PtyPort()
{
    delete m_notifier;
    if (m_master >= 0)
        ::close(m_master);
}

qint64 PtyPort::monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool PtyPort::open(QString *error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const char *name = ::ptsname(m_master);
    if (!name) {
        *error = QStringLiteral("cannot name the pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);

    // Raw from the start, so that a client that does not set the line up
    // itself gets no echo and no line editing. Clients that do (QSerialPort,
    // libmodbus) set their own 9600,n,8,1, which a pseudo-terminal accepts
    // and ignores.
    termios settings{};
    if (::tcgetattr(m_master, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        ::tcsetattr(m_master, TCSANOW, &settings);
    }

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyPort::onReadable);
    return true;
}

bool PtyPort::clientGone() const
{
    pollfd p{m_master, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

void PtyPort::onReadable()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_bus.receive(QByteArrayView(buffer, n), m_clock());
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // EIO (or end of file): the last client closed the slave.
        enterHangUp();
        break;
    }
    service();
}

void PtyPort::enterHangUp()
{
    if (m_hungUp)
        return;
    m_hungUp = true;
    m_notifier->setEnabled(false);
    // Bytes written to a pseudo-terminal that nobody holds wait for the next
    // client; a serial port would have lost them. Flush them through a
    // slave descriptor of our own.
    const QByteArray path = m_slavePath.toLocal8Bit();
    const int slave = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
    m_hangUpTimer.start();
}

void PtyPort::checkHangUp()
{
    service();
    if (clientGone())
        return;
    m_hangUpTimer.stop();
    m_hungUp = false;
    m_notifier->setEnabled(true);
    onReadable();
}

void PtyPort::service()
{
    const QByteArray due = m_bus.takeDue(m_clock());
    if (!due.isEmpty())
        writeOut(due);
    arm();
}

void PtyPort::writeOut(const QByteArray &bytes)
{
    if (m_hungUp || clientGone())
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The slave's input queue is full: a client that does not read.
            // Like a receiver overrun, the rest is lost.
            return;
        }
    }
}

void PtyPort::arm()
{
    const qint64 next = m_bus.nextEventUs();
    if (next < 0) {
        m_serviceTimer.stop();
        return;
    }
    // Rounded up so that the timer never fires before the bytes are due.
    const qint64 waitUs = next - m_clock();
    m_serviceTimer.start(waitUs <= 0 ? 0 : int((waitUs + 999) / 1000));
}
