#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread. The handler
// only writes the signal number into a socket pair; everything else happens
// in the event loop, where it is safe.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or the handlers cannot be set up.
    bool install();

signals:
    void received(int signalNumber);

private:
    void onActivated();

    QSocketNotifier *m_notifier = nullptr;
};
