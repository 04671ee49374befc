/*
 * Makes one QTimer per id when that id is first armed and keeps it for reuse, so a handler can
 * kill or re-arm its own timer without destroying it mid-signal.
 */
#include "window_timers.h"

#include <QTimer>

WindowTimers::WindowTimers(ExpiryHandler onExpired, QObject *parent)
    : QObject(parent)
    , m_onExpired(std::move(onExpired))
{
}

WindowTimers::~WindowTimers() = default;

QTimer &WindowTimers::timer(int timerId)
{
    std::unique_ptr<QTimer> &slot = m_timers[timerId];
    if (!slot) {
        slot = std::make_unique<QTimer>();
        slot->setSingleShot(true);
        slot->setTimerType(Qt::PreciseTimer);
        // Connected only on creation; connecting at every arming would run the handler several
        // times per expiry.
        connect(slot.get(), &QTimer::timeout, this, [this, timerId] { m_onExpired(timerId); });
    }
    return *slot;
}

void WindowTimers::SetTimer(int timerId, int milliseconds)
{
    timer(timerId).start(milliseconds);
}

void WindowTimers::KillTimer(int timerId)
{
    // find() rather than timer(), so killing an id never armed creates nothing.
    if (auto it = m_timers.find(timerId); it != m_timers.end())
        it->second->stop();
}

bool WindowTimers::isActive(int timerId) const
{
    const auto it = m_timers.find(timerId);
    return it != m_timers.end() && it->second->isActive();
}
