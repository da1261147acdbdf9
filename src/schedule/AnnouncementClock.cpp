#include "schedule/AnnouncementClock.h"

#include "platform/Log.h"

#include <algorithm>

namespace vx {

namespace {

constexpr qint64 LongestSleepMs = 60 * 1000;
// A wall clock that moved this much against the monotonic one was stepped (or the PC slept).
constexpr qint64 StepMs = 1000;

// Two versions of the file both announce `file` at `wallTime` on the same days.
bool bothAnnounce(const Announcement &old, const Announcement &now, const QTime &wallTime)
{
    return old.file == now.file && now.times.contains(wallTime) && old.days == now.days && old.from == now.from
           && old.until == now.until;
}

} // namespace

AnnouncementClock::AnnouncementClock(Now now, QTimeZone zone, QObject *parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_zone(std::move(zone))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnnouncementClock::check);
    m_stepWatch.setInterval(StepWatchMs);
    connect(&m_stepWatch, &QTimer::timeout, this, &AnnouncementClock::watchForSteps);
    m_monotonic.start();
}

void AnnouncementClock::setSchedule(const Schedule &schedule)
{
    const QDateTime now = m_now();
    // A rewrite of the file takes time (a copy, a settle): what the old and the new file both announce
    // for that time is owed, the new one's rule applying.
    if (m_active && m_lookedUpTo.isValid() && now > m_lookedUpTo) {
        for (const Occurrence &occurrence : dueBetween(m_schedule, m_lookedUpTo, now, m_zone)) {
            const Announcement &old = m_schedule.announcements.at(occurrence.announcement);
            const auto kept =
                std::find_if(schedule.announcements.cbegin(), schedule.announcements.cend(),
                             [&](const Announcement &now) { return bothAnnounce(old, now, occurrence.wallTime); });
            if (kept != schedule.announcements.cend())
                m_owed.append({*kept, occurrence});
        }
    }
    m_schedule = schedule;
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
    m_wallAheadMs = wallAheadOfMonotonicMs();
    m_stepWatch.start();
    arm(now);
}

void AnnouncementClock::stop()
{
    m_active = false;
    m_timer.stop();
    m_stepWatch.stop();
    m_owed.clear();
    m_nextWake = QDateTime();
}

void AnnouncementClock::check()
{
    if (!m_active)
        return;
    const QDateTime now = m_now();
    QList<std::pair<Announcement, Occurrence>> due = std::exchange(m_owed, {});
    if (now > m_lookedUpTo) {
        for (const Occurrence &occurrence : dueBetween(m_schedule, m_lookedUpTo, now, m_zone))
            due.append({m_schedule.announcements.at(occurrence.announcement), occurrence});
        m_lookedUpTo = now;
    }
    // Each is said from this list, not from the schedule: a handler may give the clock a new one.
    for (const auto &[announcement, occurrence] : due) {
        emit this->due(announcement, occurrence);
        if (!m_active)
            return;
    }
    arm(m_now());
}

qint64 AnnouncementClock::wallAheadOfMonotonicMs() const
{
    return m_now().toMSecsSinceEpoch() - m_monotonic.elapsed();
}

void AnnouncementClock::watchForSteps()
{
    // One comparison, not a look at the schedule: the timer armed for the next time runs on the monotonic
    // clock and would wake too late (or too early) after a step.
    const qint64 ahead = wallAheadOfMonotonicMs();
    const qint64 moved = ahead - m_wallAheadMs;
    if (qAbs(moved) < StepMs)
        return;
    m_wallAheadMs = ahead;
    qCInfo(lcPlayback).noquote() << QString("The wall clock moved %1 s against the time that passed (stepped, or "
                                            "the PC slept): the announcements are looked at again")
                                        .arg(double(moved) / 1000.0, 0, 'f', 1);
    check();
}

void AnnouncementClock::arm(const QDateTime &now)
{
    // Nothing to announce, nothing to wake for: a new schedule arms the clock again.
    if (m_schedule.announcements.isEmpty() && m_owed.isEmpty()) {
        m_timer.stop();
        m_nextWake = QDateTime();
        return;
    }
    qint64 sleepMs = LongestSleepMs;
    if (!m_owed.isEmpty())
        sleepMs = 0;
    else if (const std::optional<Occurrence> next = nextOccurrence(m_schedule, std::max(now, m_lookedUpTo), m_zone))
        sleepMs = std::clamp<qint64>(now.msecsTo(next->at), 0, LongestSleepMs);
    m_nextWake = now.addMSecs(sleepMs);
    m_timer.start(int(sleepMs));
}

} // namespace vx
