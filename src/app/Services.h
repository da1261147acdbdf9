#pragma once

#include "playback/MMControl.h"

#include <QString>

#include <functional>
#include <memory>

namespace vx {

class MessageBoxes;
class Mixer;
class SettingsStore;

// The platform services the main window works with: real ones from main(), fakes or the test server in
// tests.
struct Services {
    MessageBoxes *boxes = nullptr;
    SettingsStore *settings = nullptr;
    MMControl::DeviceFactory devices;
    // The sound mixer; null when the machine has none.
    Mixer *mixer = nullptr;
    // Playback devices the machine has; 0 when it cannot play sound at all.
    std::function<int()> waveOutDeviceCount;
    // The folder of the program file.
    QString programFolder;
    // Where every message and CD track played is recorded; null records nothing.
    std::shared_ptr<AsRunLog> asRun;
};

} // namespace vx
