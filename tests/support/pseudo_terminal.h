#pragma once

// The device end of a pseudo-terminal; the program opens the other end as a
// real serial port, and the test plays the device byte by byte.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
        termios t{};
        tcgetattr(m_master, &t);
        cfmakeraw(&t);
        tcsetattr(m_master, TCSANOW, &t);
        fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }
    void write(const QByteArray &bytes) { QVERIFY(::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size()); }
    QByteArray readAvailable()
    {
        QByteArray out;
        char buf[256];
        ssize_t n;
        while ((n = ::read(m_master, buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }
    // What the program has handed to the system, as soon as the kernel has
    // passed it across, without running the event loop: bytes the program
    // still holds in a buffer of its own never come.
    QByteArray readWithoutEventLoop(qsizetype expected, int timeoutMs)
    {
        QByteArray out = readAvailable();
        QElapsedTimer clock;
        clock.start();
        while (out.size() < expected && clock.elapsed() < timeoutMs) {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, int(timeoutMs - clock.elapsed())) <= 0)
                break;
            out += readAvailable();
        }
        return out;
    }

private:
    int m_master = -1;
    QString m_slavePath;
};
