#include "mixer/Ducking.h"

#include "mixer/MixerLines.h"

#include <QCoreApplication>

#include <cmath>
#include <thread>

namespace vx {

Ducking::Ducking(MixerLines &lines) : letEventsRun([] { QCoreApplication::processEvents(); }), m_lines(lines) {}

void Ducking::stopFading()
{
    m_stopped = true;
    ++m_fadeCount;
}

bool Ducking::beginFade(quint64 &fade)
{
    // A fade that cannot reach the mixer leaves the line to the fade in progress, which goes on to its own
    // end: taking the line over first would leave it wherever that fade had got to.
    if (m_stopped || !m_lines.openMixer())
        return false;
    fade = ++m_fadeCount;
    m_pace = Pace{Clock::now(), m_lines.fadeStepInterval()};
    MixerState &s = m_lines.state();
    m_lines.GetLineVolumeControl(s.MixerHandle, s.DuckLineComponentType, mixerline::VolumeControl,
                                 s.DuckLineVolumeControl);
    return true;
}

void Ducking::LowerVolume(qint16 NewSetting)
{
    quint64 fade = 0;
    if (!beginFade(fade))
        return;
    MixerState &s = m_lines.state();
    const qint32 start = m_lines.GetLineVolume(s.DuckLineVolumeControl);
    // The difference is rounded (ties to even), not the target: start - NewSetting x 65535 / 100.
    const qint32 product = qint32(NewSetting) * qint32(mixerline::FullScale);
    const qint32 distance = qMax(0, static_cast<qint32>(std::nearbyint(start - product / 100.0)));
    for (qint32 i = 0; i <= distance; i += Step) {
        m_lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, qMax(0, start - i));
        letEventsRun();
        if (fade != m_fadeCount)
            return; // a newer fade has taken the line over
        waitForNextStep(i / Step + 1);
    }
    m_lines.settle();
}

void Ducking::RaiseVolume(qint16 NewSetting)
{
    quint64 fade = 0;
    if (!beginFade(fade))
        return;
    MixerState &s = m_lines.state();
    const qint32 target = PercentToControlValue(NewSetting);
    qint64 steps = 0;
    for (qint32 v = m_lines.GetLineVolume(s.DuckLineVolumeControl); v <= target; v += Step) {
        m_lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, v);
        letEventsRun();
        if (fade != m_fadeCount)
            return;
        waitForNextStep(++steps);
    }
    m_lines.settle();
}

void Ducking::waitForNextStep(qint64 stepsDone) const
{
    // Kept to the fade's start, not to the last step: a step that came late (a busy machine) is made up
    // by the steps after it, never added to the fade's length.
    const Clock::time_point due = m_pace.start + stepsDone * m_pace.interval;
    if (m_pace.interval.count() > 0 && Clock::now() < due)
        std::this_thread::sleep_until(due);
}

} // namespace vx
