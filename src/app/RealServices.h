#pragma once

#include "app/Services.h"

namespace vx {

class PulseConnection;

// The services of the real platform, as main() gives them to the program: the wave and CD devices, the
// count of sinks on the sound server `server` and the as-run log in its usual folder, with the caller's
// message boxes, settings, mixer (null when there is none) and program folder. The CD device opens what the
// "CDDevice" setting names now (empty: the system's default drive). Everything passed in must outlive the
// services.
Services realServices(MessageBoxes &boxes, SettingsStore &settings, PulseConnection &server, Mixer *mixer,
                      const QString &programFolder);

} // namespace vx
