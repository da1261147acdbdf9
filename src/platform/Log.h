#pragma once

#include <QLoggingCategory>

// The program's log: one line per event (never per fade step) on standard error, which the journal
// keeps when systemd started the program. Warnings and information show by default; debug lines are
// turned on with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="vx.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPlayback) // "vx.playback": messages and CD tracks that could not play
Q_DECLARE_LOGGING_CATEGORY(lcSound)    // "vx.sound": the sound server lost and back
Q_DECLARE_LOGGING_CATEGORY(lcCd)       // "vx.cd": the disc put in, taken out, unreadable
Q_DECLARE_LOGGING_CATEGORY(lcMixer)    // "vx.mixer": a mixer that would not open; ALSA's own complaints
Q_DECLARE_LOGGING_CATEGORY(lcFiles)    // "vx.files": settings and playlists that could not be written
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)  // "vx.desktop": the desktop's media controls out of reach
Q_DECLARE_LOGGING_CATEGORY(lcBoxes)    // "vx.box": a box shown where there is no screen, as a line
