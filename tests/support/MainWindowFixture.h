#pragma once

#include "app/frmMain.h"
#include "platform/settings/SettingsStore.h"
#include "support/FakeMediaDevice.h"
#include "support/FakeMessageBoxes.h"
#include "support/FakeMixer.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace vx::test {

// A main window over a temporary program folder and settings store, with fake devices and boxes.
struct MainWindowFixture {
    QTemporaryDir root;
    QString folder = root.filePath("program") + "/";
    FakeMessageBoxes boxes;
    FakeDevices devices;
    FakeMixer mixer;
    bool hasMixer = true;
    SettingsStore settings{root.filePath("config")};
    int waveOutDevices = 1;
    std::unique_ptr<frmMain> window;

    MainWindowFixture() { QDir().mkpath(folder); }

    // A file that was in the folder before the program started (dated back: see dateBack).
    void addFile(const QString &name, const QByteArray &bytes = "RIFF") { writeBytes(folder + name, bytes); }

    void setting(const SettingKey &key, const QString &value) { settings.save({{key, value}}); }
    // By a name as it may be written in the file, for the tests of how key names are matched.
    void setting(const QString &name, const QString &value) { setting({name, {}}, value); }
    QString stored(const SettingKey &key) const { return settings.text({key.name, "<absent>"}); }

    // What the window is made with: the fixture's fakes, folder and settings.
    Services services()
    {
        Services services;
        services.boxes = &boxes;
        services.settings = &settings;
        services.programFolder = folder;
        services.waveOutDeviceCount = [this] { return waveOutDevices; };
        services.devices = [this](DeviceType type) { return devices.make(type); };
        services.mixer = hasMixer ? &mixer : nullptr;
        return services;
    }

    frmMain &create()
    {
        window = std::make_unique<frmMain>(services());
        return *window;
    }

    frmMain &load()
    {
        create().load();
        return *window;
    }

    FakeMediaDevice *wave() const { return devices.latest("WaveAudio"); }
};

} // namespace vx::test
