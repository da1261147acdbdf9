#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace vx {

class MixerLines;

// The fades of the ducked line: down to the Min level while a message plays, up to the Max level
// after. Each fade steps 300 units at a time and lets pending events run after every step, so the
// program stays responsive; a fade started by one of those events cuts short the fade in progress, so
// the line always ends where the newest fade leads it (a fade that cannot open the mixer cuts nothing
// short). Steps are kept as far apart as the mixer asks, so that a mixer that takes them faster than
// anyone hears still fades rather than jumps.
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
    using Clock = std::chrono::steady_clock;
    struct Pace {
        Clock::time_point start;
        std::chrono::microseconds interval{};
    };

    bool beginFade(quint64 &fade);
    void waitForNextStep(qint64 stepsDone) const;

    MixerLines &m_lines;
    quint64 m_fadeCount = 0;
    Pace m_pace; // of the fade in progress
    bool m_stopped = false;
};

} // namespace vx
