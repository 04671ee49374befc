#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// qmv_sim as a child process, for tests that need a device on a real serial
// port: start() runs it with its link and request log in a temporary folder
// and returns once it serves; the destructor stops it.
//
//   SimProcess sim({"--stations", "1,2", "--delay", "2:300"});
//   QVERIFY2(sim.start(), qPrintable(sim.errorText()));
//   SerialPortResolver::setOverride(1, sim.linkPath());
class SimProcess
{
public:
    explicit SimProcess(QStringList arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts qmv_sim and waits up to timeoutMs for it to print its link.
    bool start(int timeoutMs = 10000);
    // SIGTERM, then waits; returns the exit code, or -1 if it did not end
    // normally.
    int stop(int timeoutMs = 10000);

    QString linkPath() const;
    QString logPath() const;
    // The request log so far, one entry per request.
    QStringList logLines() const;
    // Why start() failed, with what the program wrote to stderr.
    QString errorText() const { return m_error; }
    QProcess &process() { return m_process; }

    static QString programPath();

private:
    QStringList m_arguments;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};
