/*
 * Passes the ticks of a QTimer on to a replaceable callback.
 */
#include "platform/Timer.h"

namespace vx {

Timer::Timer(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Looked up at each tick, so the callback may be set or replaced while running.
        if (onTimer)
            onTimer();
    });
}

void Timer::setEnabled(bool enabled)
{
    if (!enabled)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

} // namespace vx
