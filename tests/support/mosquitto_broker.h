#pragma once

// A real MQTT broker for a test: mosquitto on a free loopback port, with its
// configuration (and password file, when users are given) in a temporary
// folder; and what an outside client sees of it, through mosquitto_sub and
// mosquitto_pub, so that the service's own client is never the one that
// checks it.
//
//   MosquittoBroker broker;
//   QVERIFY2(broker.start(), qPrintable(broker.errorText()));
//   BrokerWatcher watcher(broker);        // every message from now on
//   QVERIFY(watcher.start());
//   QTRY_VERIFY(watcher.last("qmv/sn1-1/state"));
//   QJsonObject retained = ...broker.retained()...;

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

struct BrokerMessage
{
    QString topic;
    QByteArray payload;
    bool retained = false;
};

class MosquittoBroker
{
public:
    // user → password; none: anonymous connections are allowed.
    explicit MosquittoBroker(QMap<QString, QString> users = {})
        : m_users(std::move(users))
    {
    }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Starts on the port it had before, or on a free one the first time.
    bool start()
    {
        if (!m_dir.isValid())
            return failed(QStringLiteral("no temporary folder"));
        const QString program = brokerProgram();
        if (program.isEmpty())
            return failed(QStringLiteral("mosquitto is not installed (scripts/install-deps.sh installs it)"));
        if (m_port == 0)
            m_port = freePort();
        QByteArray config = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n"
                            "persistence false\n"
                            "log_dest stderr\n"
                            "log_type error\n"
                            "log_type warning\n";
        // Started as root (in a container, say), the broker would become
        // user mosquitto, who may not read the temporary folder.
        if (::geteuid() == 0)
            config += "user root\n";
        if (m_users.isEmpty()) {
            config += "allow_anonymous true\n";
        } else {
            const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
            QFile(passwords).open(QIODevice::WriteOnly);
            for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
                QProcess tool;
                tool.start(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), passwords, it.key(), it.value()});
                if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
                    return failed(QStringLiteral("mosquitto_passwd failed: %1").arg(QString::fromLocal8Bit(tool.readAllStandardError())));
            }
            config += "allow_anonymous false\npassword_file " + QFile::encodeName(passwords) + "\n";
        }
        const QString configPath = m_dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
            return failed(QStringLiteral("cannot write %1").arg(configPath));
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-c"), configPath});
        if (!m_process.waitForStarted(10000))
            return failed(QStringLiteral("mosquitto did not start: %1").arg(m_process.errorString()));
        // Ready once it accepts a connection.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(200))
                return true;
            if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(50))
                return failed(QStringLiteral("mosquitto ended: %1").arg(QString::fromLocal8Bit(m_process.readAll())));
        }
        return failed(QStringLiteral("mosquitto does not accept connections on %1").arg(m_port));
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }
    QString errorText() const { return m_error; }

    // Every retained message the broker holds now, read by a fresh
    // subscriber (as Home Assistant sees them when it starts).
    QMap<QString, QByteArray> retained(const QString &pattern = QStringLiteral("#")) const
    {
        QProcess sub;
        sub.start(QStringLiteral("mosquitto_sub"), clientArguments() + QStringList{
            QStringLiteral("-t"), pattern, QStringLiteral("--retained-only"), QStringLiteral("-W"), QStringLiteral("1"),
            QStringLiteral("-F"), QStringLiteral("%t %p")});
        sub.waitForFinished(10000);
        QMap<QString, QByteArray> messages;
        for (const QByteArray &line : sub.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const qsizetype space = line.indexOf(' ');
            messages.insert(QString::fromUtf8(line.left(space)), space < 0 ? QByteArray() : line.mid(space + 1));
        }
        return messages;
    }

    // Publishes as an outside client; true when mosquitto_pub succeeded.
    bool publish(const QString &topic, const QByteArray &payload, bool retain = false) const
    {
        QProcess pub;
        QStringList arguments = clientArguments() + QStringList{QStringLiteral("-t"), topic, QStringLiteral("-m"),
                                                                QString::fromUtf8(payload)};
        if (retain)
            arguments << QStringLiteral("-r");
        pub.start(QStringLiteral("mosquitto_pub"), arguments);
        return pub.waitForFinished(10000) && pub.exitCode() == 0;
    }

    QStringList clientArguments() const
    {
        QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port)};
        if (!m_users.isEmpty())
            arguments << QStringLiteral("-u") << m_users.firstKey() << QStringLiteral("-P") << m_users.first();
        return arguments;
    }

    static quint16 freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

private:
    static QString brokerProgram()
    {
        // Debian keeps the broker in /usr/sbin, outside a user's PATH.
        QString program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        return program;
    }

    bool failed(const QString &why)
    {
        m_error = why;
        return false;
    }

    QMap<QString, QString> m_users;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// Every message on the broker from its start on, as mosquitto_sub prints
// them; read as they come.
class BrokerWatcher
{
public:
    explicit BrokerWatcher(const MosquittoBroker &broker, QString pattern = QStringLiteral("#"))
        : m_broker(broker)
        , m_pattern(std::move(pattern))
    {
    }
    ~BrokerWatcher()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool start()
    {
        // %r: 1 for a retained message; each message a line.
        // Subscribed once a message of its own comes through.
        const QString probe = QStringLiteral("test/watcher/%1").arg(quintptr(this));
        m_process.start(QStringLiteral("mosquitto_sub"), m_broker.clientArguments() + QStringList{
            QStringLiteral("-t"), m_pattern, QStringLiteral("-t"), probe, QStringLiteral("-F"), QStringLiteral("%r %t %p")});
        if (!m_process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            m_broker.publish(probe, "ready");
            if (QTest::qWaitFor([&] { return bool(last(probe)); }, 300))
                return true;
        }
        return false;
    }

    QList<BrokerMessage> messages()
    {
        read();
        return m_messages;
    }
    // The last message on the topic.
    std::optional<BrokerMessage> last(const QString &topic)
    {
        read();
        for (qsizetype i = m_messages.size() - 1; i >= 0; --i)
            if (m_messages[i].topic == topic)
                return m_messages[i];
        return std::nullopt;
    }
    QList<BrokerMessage> on(const QString &topic)
    {
        read();
        QList<BrokerMessage> out;
        for (const BrokerMessage &m : std::as_const(m_messages))
            if (m.topic == topic)
                out << m;
        return out;
    }
    void clear()
    {
        read();
        m_messages.clear();
    }

private:
    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2)
                continue;
            BrokerMessage m;
            m.retained = parts[0] == "1";
            m.topic = QString::fromUtf8(parts[1]);
            const qsizetype payloadAt = parts[0].size() + 1 + parts[1].size() + 1;
            m.payload = payloadAt < line.size() ? line.mid(payloadAt) : QByteArray();
            m_messages << m;
        }
    }

    const MosquittoBroker &m_broker;
    QString m_pattern;
    QProcess m_process;
    QByteArray m_pending;
    QList<BrokerMessage> m_messages;
};
