#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QSocketNotifier;
class SimBus;

// Serves a SimBus on a pseudo-terminal: what a client writes to the slave
// side goes to the bus, and what the bus puts on the line is written back
// when it is due.
//
// Clients open and close the slave often (the program does so around every
// dialog). While no client holds it, the master reports a hang-up; the port
// then stops reading, drops what the devices send (nobody would hear it on a
// real cable) and flushes what the last client left unread, and it waits for
// the next client by looking at the hang-up state every few milliseconds.
class PtyPort : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // monotonic microseconds

    PtyPort(SimBus &bus, Clock clock, QObject *parent = nullptr);
    ~PtyPort() override;

    // Creates the pseudo-terminal; false with *error set on failure.
    bool open(QString *error);
    // The slave side, e.g. /dev/pts/3.
    QString slavePath() const { return m_slavePath; }

    // The monotonic clock in microseconds (CLOCK_MONOTONIC on Linux).
    static qint64 monotonicUs();

private:
    void onReadable();
    void service();
    void arm();
    bool clientGone() const;
    void enterHangUp();
    void checkHangUp();
    void writeOut(const QByteArray &bytes);

    SimBus &m_bus;
    Clock m_clock;
    int m_master = -1;
    QString m_slavePath;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_serviceTimer;
    QTimer m_hangUpTimer;
    bool m_hungUp = false;
};
