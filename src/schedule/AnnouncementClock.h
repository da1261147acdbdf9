#pragma once

#include "schedule/ScheduleRules.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace vx {

// Watches the wall clock for the schedule's announcements and says when each falls due. It wakes with a
// precise timer set at most a minute ahead and then set again from the wall clock, so neither a timer's
// drift, nor a clock slewed or stepped, nor a PC woken from sleep makes a time late. Of each announcement
// only its latest time passed since the last look falls due; a clock stepped back brings nothing due twice;
// times that passed before the schedule was given, or before start(), are not owed.
class AnnouncementClock : public QObject {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    AnnouncementClock(Now now, QTimeZone zone, QObject *parent = nullptr);

    void setSchedule(const Schedule &schedule);
    const Schedule &schedule() const { return m_schedule; }
    const QTimeZone &zone() const { return m_zone; }

    // Watching begins (again) now: what passed while it was stopped is not owed.
    void start();
    void stop();
    bool isActive() const { return m_active; }

    // Looks at the clock now (the timer does this by itself).
    void check();
    // When the timer wakes next; invalid while stopped or with nothing to announce.
    QDateTime nextWake() const { return m_nextWake; }

signals:
    void due(const Occurrence &occurrence);

private:
    void arm(const QDateTime &now);

    Now m_now;
    QTimeZone m_zone;
    Schedule m_schedule;
    QTimer m_timer;
    QDateTime m_lookedUpTo; // every time up to here has been said, or was not owed
    QDateTime m_nextWake;
    bool m_active = false;
};

} // namespace vx
