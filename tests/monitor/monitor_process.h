#pragma once

// qmv_monitor run by a test: the program in a working folder of its own,
// its log lines read as they come, and what the simulator's log says it
// answered. Needs QMV_MONITOR_PROGRAM, qmv_config and qmv_sim_process.

#include "config_file.h"
#include "mosquitto_broker.h"
#include "sim_process.h"
#include "sim_request.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

inline constexpr int kIntervalSeconds = 2;
// The first interval only listens: the first samples come at the end of
// the second, the information a little before.
inline constexpr int kFirstStateMs = 3 * kIntervalSeconds * 1000 + 3000;

struct Device
{
    qint16 station;
    QString name;
};

// The program in a working folder of its own, its log lines read as they
// come.
class MonitorProcess
{
public:
    MonitorProcess()
    {
        m_process.setWorkingDirectory(m_folder.path());
    }
    ~MonitorProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString folder() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    bool writeDevices(const QList<Device> &devices)
    {
        StoredSettings settings;
        for (const Device &d : devices) {
            settings.devices[settings.deviceCount].name = d.name;
            settings.devices[settings.deviceCount].stationAddress = d.station;
            ++settings.deviceCount;
        }
        settings.selectedDevice = 0;
        return ConfigFile(filePath(QStringLiteral("QMV_USE.INI"))).SaveConfig(settings);
    }
    void writeSettings(const QByteArray &content)
    {
        QFile file(filePath(QStringLiteral("QMV_MONITOR.INI")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }
    QString writePassword(const QByteArray &password)
    {
        const QString path = filePath(QStringLiteral("mqtt-password"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(password + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    void start(const QStringList &arguments)
    {
        m_lines.clear();
        m_pending.clear();
        m_process.start(QStringLiteral(QMV_MONITOR_PROGRAM), arguments);
        m_process.waitForStarted(10000);
    }
    // Runs to its end, as --check and a refused start do.
    int run(const QStringList &arguments, int timeoutMs = 10000)
    {
        start(arguments);
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        read();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // SIGTERM (or SIGINT); the milliseconds it took to end, -1 when it did
    // not within five seconds or not cleanly.
    qint64 terminate(int signalNumber = SIGTERM)
    {
        QElapsedTimer took;
        took.start();
        ::kill(pid_t(m_process.processId()), signalNumber);
        if (!m_process.waitForFinished(5000) || m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return -1;
        read();
        return took.elapsed();
    }
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }

    QStringList lines()
    {
        read();
        return m_lines;
    }
    QString standardOutput() { return QString::fromUtf8(m_process.readAllStandardOutput()); }
    // The lines that hold all of the parts.
    QStringList linesWith(const QStringList &parts)
    {
        QStringList out;
        for (const QString &line : lines())
            if (std::all_of(parts.cbegin(), parts.cend(), [&line](const QString &p) { return line.contains(p); }))
                out << line;
        return out;
    }
    bool waitForLine(const QStringList &parts, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return !linesWith(parts).isEmpty(); }, timeoutMs);
    }
    QString log()
    {
        return lines().join(QLatin1Char('\n'));
    }

private:
    void read()
    {
        m_pending += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_pending;
};

// The serial number the simulator gave a station: register 20010, as the
// information dialog shows it (counted from one).
inline int simulatedSerialNumber(const SimProcess &sim, int station)
{
    for (const QString &line : sim.logLines()) {
        const SimRequest r = SimRequest::parse(line);
        if (r.station == station && r.answeredRead() && r.start == 20010 && !r.values.isEmpty())
            return qint16(r.values.first()) + 1;
    }
    return -1;
}

inline QList<SimRequest> answeredReads(const SimProcess &sim, int station, int start)
{
    QList<SimRequest> out;
    for (const QString &line : sim.logLines()) {
        const SimRequest r = SimRequest::parse(line);
        if (r.station == station && r.answeredRead() && r.start == start)
            out << r;
    }
    return out;
}

inline QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

inline QStringList MonitorArguments(const SimProcess &sim, const MosquittoBroker &broker, const QString &link = {})
{
    return {QStringLiteral("--com"), QStringLiteral("1=") + (link.isEmpty() ? sim.linkPath() : link), QStringLiteral("--mqtt"),
            broker.url(), QStringLiteral("--interval"), QString::number(kIntervalSeconds)};
}

// The id the service gives the station's device: its serial number.
inline QString SimulatedDeviceId(const SimProcess &sim, int station)
{
    const int serial = simulatedSerialNumber(sim, station);
    return serial < 0 ? QString() : QStringLiteral("sn%1-%2").arg(serial).arg(station);
}
