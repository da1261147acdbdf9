#pragma once

#include <QtGlobal>

#include <functional>

namespace vx {

class MixerLines;

// The fades of the ducked line: down to the Min level while a message plays, up to the Max level
// after. Each fade steps 300 units at a time and lets pending events run after every step, so the
// program stays responsive; a fade started by one of those events cuts short the fade in progress, so
// the line always ends where the newest fade leads it.
class Ducking {
public:
    explicit Ducking(MixerLines &lines);

    void LowerVolume(qint16 NewSetting);
    void RaiseVolume(qint16 NewSetting);

    // The program is ending: the fade in progress ends at its next step, and later fades do nothing.
    void stopFading();

    // Runs after every step; tests replace it to act between steps.
    std::function<void()> letEventsRun;

    static constexpr qint32 Step = 300;

private:
    bool beginFade(quint64 &fade);

    MixerLines &m_lines;
    quint64 m_fadeCount = 0;
    bool m_stopped = false;
};

} // namespace vx
