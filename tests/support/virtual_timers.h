#pragma once

// Window timers on a virtual clock, for stepping a state machine without
// waiting: SetTimer notes when the timer is due, the test moves the clock.

#include "window_timers.h"

#include <QtGlobal>

#include <map>

class VirtualTimers : public TimerControl
{
public:
    qint64 nowMs = 0;
    std::map<int, qint64> dueMs; // armed timers only

    void SetTimer(int timerId, int milliseconds) override { dueMs[timerId] = nowMs + milliseconds; }
    void KillTimer(int timerId) override { dueMs.erase(timerId); }
    bool armed(int timerId) const { return dueMs.count(timerId) > 0; }
};
