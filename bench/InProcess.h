#pragma once

#include "Bench.h"

#include "app/frmMain.h"
#include "platform/mixer/Mixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"

#include <memory>

namespace vx::bench {

// The program's main window in this process, made as main() makes it: the real sound server
// connection, mixer and devices, over a program folder and settings of its own.
struct ProgramInProcess {
    explicit ProgramInProcess(const QString &root);
    ~ProgramInProcess();

    void setting(const QString &key, const QString &value);
    // Loads and shows the main window; returns once it is on the screen.
    frmMain &start();

    QString folder; // ends in "/"
    SilentBoxes boxes;
    SettingsStore settings;
    PulseConnection server;
    PulseConnection mixerServer; // the mixer's own, as the program has it
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<frmMain> window;
};

} // namespace vx::bench
