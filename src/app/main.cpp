#include "app/Main.h"
#include "platform/cd/CdAudioDevice.h"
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
    // "CDDevice" names another drive or a disc image; empty is the system's default drive.
    const QString cdDevice = settings.ReadSetting(vx::AppName, vx::SettingsSection, "CDDevice", QString());
    services.devices = [&server, cdDevice](const QString &type) -> std::unique_ptr<vx::MediaDevice> {
        if (type.compare("WaveAudio", Qt::CaseInsensitive) == 0)
            return std::make_unique<vx::WaveAudioDevice>(server);
        if (type.compare("CDAudio", Qt::CaseInsensitive) == 0)
            return std::make_unique<vx::CdAudioDevice>(server, cdDevice);
        return nullptr;
    };
    return vx::Main(services);
}
