#pragma once

#include "playback/Loudness.h"
#include "schedule/AnnouncementClock.h"
#include "schedule/ScheduleSource.h"

#include <QObject>

namespace vx {

class Playback;

// The shop's day around playback: the schedule file of the program folder followed on disk, the clock of
// its announcements on the PC's wall clock, and playback told when each falls due; and the messages'
// loudness evened out when the file asks for it. Without a schedule file it does nothing at all.
class ShopDay : public QObject {
    Q_OBJECT
public:
    ShopDay(const QString &programFolder, Playback &playback, QObject *parent = nullptr);

    const Schedule &schedule() const { return m_source.schedule(); }
    ScheduleSource &source() { return m_source; }

private:
    ScheduleSource m_source;
    AnnouncementClock m_clock;
    LoudnessLeveler m_leveler;
};

} // namespace vx
