#pragma once

#include "support/FakeMessageBoxes.h"

#include "app/MixerFactory.h"
#include "app/RealServices.h"
#include "app/frmMain.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace vx::test {

// The whole program on the test sound server (PULSE_SERVER's, as the program is made), made as main()
// makes it (its connection, the pulse mixer, the wave and CD devices) over a program folder and settings
// of its own; only the message boxes are the test's, unless it hands in others.
struct RealProgram {
    QTemporaryDir root;
    QString folder = root.filePath("program") + "/";
    FakeMessageBoxes boxes;
    MessageBoxes *boxesInUse = &boxes;
    SettingsStore settings{root.filePath("config")};
    PulseConnection server;
    PulseConnection mixerServer; // the mixer's own, as the program has it
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<frmMain> window;

    RealProgram() { QDir().mkpath(folder); }
    ~RealProgram()
    {
        window.reset();
        mixer.reset(); // gives other programs' volumes back
    }

    void setting(const SettingKey &key, const QString &value) { settings.save({{key, value}}); }

    frmMain &load()
    {
        mixer = makeMixer("pulse", mixerServer, &server);
        window = std::make_unique<frmMain>(realServices(*boxesInUse, settings, server, mixer.get(), folder));
        window->load();
        return *window;
    }
};

} // namespace vx::test
