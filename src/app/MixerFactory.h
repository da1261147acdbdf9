#pragma once

#include "platform/mixer/Mixer.h"

#include <QString>

#include <memory>

namespace vx {

class PulseConnection;

// The mixer the settings key "MixerDevice" chooses, matched without regard to case: "pulse" the sound
// server's, "alsa" the ALSA card "default", "alsa:NAME" the ALSA control device NAME. Empty (or a
// value it does not know) chooses itself: the sound server's when one answers, else ALSA's "default".
// A PulseMixer made here talks on `server` and gives new streams of ours on `streams` (null: `server`)
// their line's level; it must outlive neither.
std::unique_ptr<Mixer> makeMixer(const QString &mixerDevice, PulseConnection &server,
                                 PulseConnection *streams = nullptr);

} // namespace vx
