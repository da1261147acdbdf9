#pragma once

#include "app/Services.h"

#include <QString>

namespace vx {

class LoggedBoxes;
class SessionEnd;
class SettingsStore;

// Exit statuses of playback without a screen: a status of 78 tells its service manager not to start it
// again until someone changed the configuration.
namespace headlessstatus {
inline constexpr int NothingToPlay = 78; // EX_CONFIG: no playlist that can play
inline constexpr int NoSoundCard = 69;   // EX_UNAVAILABLE: no sound server or card came up
} // namespace headlessstatus

// Why the stored playlist cannot play (missing, unreadable or empty); empty when it can.
QString headlessPlaylistProblem(const SettingsStore &settings, const QString &programFolder);

// Plays the stored playlist in the stored mode without any window, until `sessionEnd` is requested
// (SIGTERM, SIGINT, the media controls' Quit); then ends as Exit does: playback stopped, the playlist and
// the settings written (the window's geometry left as it was). Playback starts as AutoPlay starts it,
// whatever AutoPlay's mark: nobody is there to press Start. Returns the exit status.
int runHeadless(const Services &services, LoggedBoxes &boxes, SessionEnd &sessionEnd);

} // namespace vx
