#include "app/Main.h"
#include "app/RealServices.h"
#include "platform/mixer/MixerFactory.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/MessageBoxes.h"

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

    return vx::Main(vx::realServices(boxes, settings, server, mixer.get(), QCoreApplication::applicationDirPath()));
}
