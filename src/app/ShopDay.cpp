/*
 * Joins the schedule file, its clock and the loudness leveler to playback: schedule changes pass
 * to the clock and the leveler, and the clock's due signal calls playback.
 */
#include "app/ShopDay.h"

#include "playback/MMControl.h"
#include "playback/Playback.h"

namespace vx {

ShopDay::ShopDay(const QString &programFolder, Playback &playback, QObject *parent)
    : QObject(parent)
    , m_source(programFolder)
    , m_clock([] { return QDateTime::currentDateTime(); }, QTimeZone::systemTimeZone())
{
    m_clock.setSchedule(m_source.schedule());
    playback.setShopDay(&m_source.schedule(), m_clock.zone());
    m_leveler.setTarget(m_source.schedule().loudnessTarget);
    m_leveler.setFolder(programFolder);
    playback.mmcontrol1->setGainFor([this](const QString &path) { return m_leveler.gainFor(path); });
    connect(&m_source, &ScheduleSource::changed, this, [this] {
        m_clock.setSchedule(m_source.schedule());
        m_leveler.setTarget(m_source.schedule().loudnessTarget);
    });
    connect(&m_clock, &AnnouncementClock::due, &playback, &Playback::announcementDue);
    // Started last, when the schedule is set and the due signal already has its receiver.
    m_clock.start();
}

} // namespace vx
