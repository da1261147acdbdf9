#pragma once

#include "schedule/AnnouncementClock.h"
#include "schedule/ScheduleSource.h"

#include <QObject>

namespace vx {

class Playback;

// The shop's day around playback: the schedule file of the program folder followed on disk, the clock of
// its announcements on the PC's wall clock, and playback told when each falls due. Without a schedule file
// it does nothing at all.
class ShopDay : public QObject {
    Q_OBJECT
public:
    ShopDay(const QString &programFolder, Playback &playback, QObject *parent = nullptr);

    const Schedule &schedule() const { return m_source.schedule(); }
    ScheduleSource &source() { return m_source; }

private:
    ScheduleSource m_source;
    AnnouncementClock m_clock;
};

} // namespace vx
