/*
 * Runs the simulator as a child process for a test and keeps its link and log in a temporary
 * folder. start() launches it and reads its standard output until the link path arrives, which is
 * the sign that it serves; stop() asks it to end and kills it if it does not. After a failed
 * start() the child may still be running, until stop() or the destructor ends it.
 */
#include "sim_process.h"

#include <QDeadlineTimer>
#include <QFile>

SimProcess::SimProcess(QStringList arguments) : m_arguments(std::move(arguments)) {}

SimProcess::~SimProcess()
{
    // Stopped here, while m_dir still exists, so the child can remove its link before the folder
    // is deleted.
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

QString SimProcess::programPath()
{
    return QStringLiteral(QMV_SIM_PROGRAM);
}

QString SimProcess::linkPath() const
{
    return m_dir.filePath(QStringLiteral("ttySIM"));
}

QString SimProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("requests.log"));
}

bool SimProcess::start(int timeoutMs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    QStringList arguments = {QStringLiteral("--link"), linkPath(), QStringLiteral("--log"), logPath()};
    arguments += m_arguments;
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("qmv_sim did not start: %1").arg(m_process.errorString());
        return false;
    }
    // It prints the link once the link is there and it serves.
    QDeadlineTimer deadline(timeoutMs);
    // The line may arrive in several pieces, so output is collected until the newline. The
    // deadline covers all the reads together; waitForStarted() had its own allowance before it.
    QByteArray printed;
    while (!printed.contains('\n')) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()
            || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("qmv_sim did not announce its link: %1")
                          .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        printed += m_process.readAllStandardOutput();
    }
    // Compared as bytes in the file name encoding, with the newline trimmed off.
    if (printed.trimmed() != QFile::encodeName(linkPath())) {
        m_error = QStringLiteral("qmv_sim announced %1").arg(QString::fromLocal8Bit(printed));
        return false;
    }
    return true;
}

int SimProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        // A child that ignored the request is killed, and the result is -1 even though it has then
        // ended.
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QStringList SimProcess::logLines() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
