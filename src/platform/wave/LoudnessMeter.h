#pragma once

#include <QString>

#include <atomic>
#include <optional>

namespace vx {

// A sound file's integrated loudness (ITU-R BS.1770, EBU R128) and its true peak.
struct LoudnessReading {
    double integratedLufs = 0;
    double truePeakDbtp = 0;
};

// Reads the whole file and measures it; a mono file counts as dual mono, since a stereo output plays it on
// both sides. Nothing, with `why` set, when it cannot be measured: unreadable, silent, or shorter than one
// gating block (0.4 s). Slow: call it off the UI thread; `cancel`, when set, ends it early (why: "cancelled").
std::optional<LoudnessReading> measureLoudness(const QString &path, QString &why,
                                               const std::atomic<bool> *cancel = nullptr);

} // namespace vx
