#pragma once

#include "app/Services.h"

class QWidget;

namespace vx {

class frmMain;

// Without a playback device, Start and the mixer are disabled and the operator is told so.
void checkForSoundCard(frmMain &window, const Services &services, QWidget *boxOwner);

// The start-up: one copy only, the splash window, the main window loaded hidden, the sound-card check,
// then the main window shown. Returns the program's exit status once the main window has closed.
int Main(Services services);

} // namespace vx
