// The single-shot timers of one window, by id. A state machine arms and
// kills them through TimerControl and takes their expiry as a plain call
// (OnPollTimer(), TimerExpired() and the like), so a test steps it with a
// recording TimerControl and no waiting; the window owns a WindowTimers
// that runs real timers and hands each expiry to the machine.
//
// A handler kills its timer first and sets it again at the end, so a period
// runs from the end of one handler to the next expiry.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QTimer;

class TimerControl
{
public:
    virtual void SetTimer(int timerId, int milliseconds) = 0;
    virtual void KillTimer(int timerId) = 0;

protected:
    ~TimerControl() = default;
};

class WindowTimers : public QObject, public TimerControl
{
    Q_OBJECT
public:
    using ExpiryHandler = std::function<void(int timerId)>;

    explicit WindowTimers(ExpiryHandler onExpired, QObject *parent = nullptr);
    ~WindowTimers() override;

    // Arms (or re-arms) the timer to expire once after the milliseconds.
    // Precise timers: a coarse one may expire up to 5% early, and a 200 ms
    // poll period must not shrink to 190.
    void SetTimer(int timerId, int milliseconds) override;
    void KillTimer(int timerId) override;
    bool isActive(int timerId) const;

private:
    QTimer &timer(int timerId);

    ExpiryHandler m_onExpired;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};
