#pragma once

#include "app/Services.h"

class QWidget;

namespace vx {

class frmMain;

// Start-up's single-instance test. True when this is the only copy of the program, which then holds the
// per-user lock until it ends; false when another copy runs: this one must then end at once and silently,
// before it reads a setting or reaches the sound server. Needs the application object (the lock names
// the program); asking again gives the same answer.
bool isOnlyCopy();

// Without a playback device, Start and the mixer are disabled and the operator is told so.
void checkForSoundCard(frmMain &window, const Services &services, QWidget *boxOwner);

// The start-up: one copy only, the splash window, the main window loaded hidden, the sound-card check,
// then the main window shown. Returns the program's exit status once the main window has closed.
int Main(Services services);

} // namespace vx
