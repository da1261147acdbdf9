#include "schedule/AnnouncementClock.h"

#include <algorithm>

namespace vx {

namespace {

constexpr qint64 LongestSleepMs = 60 * 1000;

} // namespace

AnnouncementClock::AnnouncementClock(Now now, QTimeZone zone, QObject *parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_zone(std::move(zone))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnnouncementClock::check);
}

void AnnouncementClock::setSchedule(const Schedule &schedule)
{
    m_schedule = schedule;
    const QDateTime now = m_now();
    // Times that passed before the file was read are not owed; a look that ran ahead of a clock stepped
    // back keeps its place, so nothing comes twice.
    if (!m_lookedUpTo.isValid() || now > m_lookedUpTo)
        m_lookedUpTo = now;
    if (m_active)
        arm(now);
}

void AnnouncementClock::start()
{
    m_active = true;
    const QDateTime now = m_now();
    if (!m_lookedUpTo.isValid() || now > m_lookedUpTo)
        m_lookedUpTo = now;
    arm(now);
}

void AnnouncementClock::stop()
{
    m_active = false;
    m_timer.stop();
    m_nextWake = QDateTime();
}

void AnnouncementClock::check()
{
    if (!m_active)
        return;
    const QDateTime now = m_now();
    if (now > m_lookedUpTo) {
        const QList<Occurrence> due = dueBetween(m_schedule, m_lookedUpTo, now, m_zone);
        m_lookedUpTo = now;
        for (const Occurrence &occurrence : due) {
            emit this->due(occurrence);
            if (!m_active)
                return;
        }
    }
    arm(m_now());
}

void AnnouncementClock::arm(const QDateTime &now)
{
    // Nothing to announce, nothing to wake for: a new schedule arms the clock again.
    if (m_schedule.announcements.isEmpty()) {
        m_timer.stop();
        m_nextWake = QDateTime();
        return;
    }
    qint64 sleepMs = LongestSleepMs;
    if (const std::optional<Occurrence> next = nextOccurrence(m_schedule, std::max(now, m_lookedUpTo), m_zone))
        sleepMs = std::clamp<qint64>(now.msecsTo(next->at), 0, LongestSleepMs);
    m_nextWake = now.addMSecs(sleepMs);
    m_timer.start(int(sleepMs));
}

} // namespace vx
