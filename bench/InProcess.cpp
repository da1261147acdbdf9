#include "InProcess.h"

#include "platform/cd/CdAudioDevice.h"
#include "platform/mixer/MixerFactory.h"
#include "platform/wave/WaveAudioDevice.h"

#include <QDir>
#include <QWindow>

namespace vx::bench {

ProgramInProcess::ProgramInProcess(const QString &root)
    : folder(root + "/program/"), settings(root + "/config")
{
    QDir().mkpath(folder);
}

ProgramInProcess::~ProgramInProcess()
{
    window.reset();
    mixer.reset(); // gives other programs' volumes back
}

void ProgramInProcess::setting(const QString &key, const QString &value)
{
    settings.WriteSetting(AppName, SettingsSection, key, value);
}

frmMain &ProgramInProcess::start()
{
    mixer = makeMixer(QString(), server);
    Services services;
    services.boxes = &boxes;
    services.settings = &settings;
    services.mixer = mixer.get();
    services.programFolder = folder;
    services.waveOutDeviceCount = [this] { return server.sinkCount(); };
    services.devices = [this](const QString &type) -> std::unique_ptr<MediaDevice> {
        if (type.compare("WaveAudio", Qt::CaseInsensitive) == 0)
            return std::make_unique<WaveAudioDevice>(server);
        if (type.compare("CDAudio", Qt::CaseInsensitive) == 0)
            return std::make_unique<CdAudioDevice>(server, QString());
        return nullptr;
    };
    window = std::make_unique<frmMain>(services);
    window->load();
    window->show();
    waitFor([this] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
            5000);
    return *window;
}

} // namespace vx::bench
