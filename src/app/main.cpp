#include "app/Main.h"
#include "platform/mixer/MixerFactory.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/wave/WaveAudioDevice.h"

#include <QApplication>

// The one place where the real platform services are made and handed to the program.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    vx::QtMessageBoxes boxes;
    vx::SettingsStore settings;
    vx::PulseConnection server;
    const QString mixerDevice = settings.ReadSetting(vx::AppName, vx::SettingsSection, "MixerDevice", QString());
    // Destroyed before the server connection: it gives other programs' volumes back as it goes.
    std::unique_ptr<vx::Mixer> mixer = vx::makeMixer(mixerDevice, server);

    vx::Services services;
    services.boxes = &boxes;
    services.settings = &settings;
    services.mixer = mixer.get();
    services.programFolder = QCoreApplication::applicationDirPath();
    services.waveOutDeviceCount = [&server] { return server.sinkCount(); };
    services.devices = [&server](const QString &type) -> std::unique_ptr<vx::MediaDevice> {
        if (type.compare("WaveAudio", Qt::CaseInsensitive) == 0)
            return std::make_unique<vx::WaveAudioDevice>(server);
        return nullptr;
    };
    return vx::Main(services);
}
