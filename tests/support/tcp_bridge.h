#pragma once

// An RS485 gateway for tests: socat listening on 127.0.0.1 and passing the
// bytes of each TCP connection unchanged to and from a serial port (the
// simulator's pseudo-terminal), as a transparent serial server does. The
// TCP port is one the system picks at the first start; a later start
// listens on the same one, so that a program pointed at the gateway finds
// it back.
//
//   if (!TcpBridge::available())
//       QSKIP(TcpBridge::kMissing);
//   TcpBridge bridge;
//   QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
//   SerialPortResolver::setOverride(1, bridge.portPath());
//   bridge.stop();   // the gateway goes away, its open connection with it

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

class TcpBridge
{
public:
    static constexpr const char *kMissing = "socat is not installed; scripts/install-deps.sh installs it";

    TcpBridge() = default;
    ~TcpBridge() { stop(); }
    TcpBridge(const TcpBridge &) = delete;
    TcpBridge &operator=(const TcpBridge &) = delete;

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("socat")); }
    static bool available() { return !program().isEmpty(); }

    // Listens and returns once it does; false with errorText() otherwise.
    bool start(const QString &serialPath, int timeoutMs = 10000)
    {
        stop();
        // socat reads ',' and ':' in an address as its own separators.
        if (serialPath.contains(QRegularExpression(QStringLiteral("[,:!\"' ]")))) {
            m_error = QStringLiteral("socat cannot take the path %1").arg(serialPath);
            return false;
        }
        const QString log = m_dir.filePath(QStringLiteral("socat.log"));
        QFile::remove(log);
        // In a process group of its own: the copies socat forks for each
        // connection outlive their parent, and must go with it.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // -t 0: a connection the program closes lets go of the serial port
        // at once, as a gateway does, instead of reading on for half a
        // second and taking the next connection's replies.
        m_process.start(program(), {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("-lf"), log, QStringLiteral("-t"), QStringLiteral("0"),
                                    QStringLiteral("TCP4-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,nodelay").arg(m_port),
                                    QStringLiteral("FILE:%1,rawer").arg(serialPath)});
        if (!m_process.waitForStarted(timeoutMs)) {
            m_error = QStringLiteral("socat did not start: %1").arg(m_process.errorString());
            return false;
        }
        // Its log says "... N listening on AF=2 127.0.0.1:PORT" once it
        // listens.
        const QRegularExpression listening(QStringLiteral("listening on AF=2 127\\.0\\.0\\.1:(\\d+)"));
        QDeadlineTimer deadline(timeoutMs);
        QRegularExpressionMatch match;
        QString said;
        while (!(match = listening.match(said)).hasMatch()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                m_error = QStringLiteral("socat does not listen: %1").arg(said);
                stop();
                return false;
            }
            m_process.waitForFinished(20);
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                said = QString::fromLocal8Bit(file.readAll());
        }
        m_port = match.captured(1).toUShort();
        return true;
    }

    // Ends socat and every connection it serves.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const auto group = static_cast<pid_t>(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // TCP connections taken since the last start, as socat logged them.
    int connectionsAccepted() const
    {
        QFile file(m_dir.filePath(QStringLiteral("socat.log")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromLocal8Bit(file.readAll()).count(QStringLiteral("accepting connection from")));
    }
    quint16 port() const { return m_port; }
    QString portPath() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }
    QString errorText() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
