#pragma once

#include "schedule/ScheduleRules.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace vx {

// Watches the wall clock for the schedule's announcements and says when each falls due. It wakes with a
// precise timer set at most a minute ahead and then set again from the wall clock, so neither a timer's
// drift nor a clock slewed makes a time late; a clock stepped, or a PC woken from sleep, is noticed within
// a few seconds by comparing the wall clock with the monotonic one. Of each announcement only its latest
// time passed since the last look falls due; a clock stepped back brings nothing due twice; times that
// passed before the schedule was given, or before start(), are not owed, but for a schedule given again:
// a time of an announcement that both the old and the new one hold is owed for the time the change took.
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

    // How often the wall clock is compared with the monotonic one; for tests.
    void setStepWatchInterval(int ms) { m_stepWatch.setInterval(ms); }
    static constexpr int StepWatchMs = 5000;

signals:
    // The announcement as the schedule had it when its time came: a schedule given while an earlier one
    // is being said changes nothing of it.
    void due(const vx::Announcement &announcement, const vx::Occurrence &occurrence);

private:
    void arm(const QDateTime &now);
    void watchForSteps();
    qint64 wallAheadOfMonotonicMs() const;

    Now m_now;
    QTimeZone m_zone;
    Schedule m_schedule;
    QTimer m_timer;
    QDateTime m_lookedUpTo; // every time up to here has been said, or was not owed
    QDateTime m_nextWake;
    bool m_active = false;
    QList<std::pair<Announcement, Occurrence>> m_owed; // said at the next look
    QTimer m_stepWatch;
    QElapsedTimer m_monotonic;
    qint64 m_wallAheadMs = 0;
};

} // namespace vx
