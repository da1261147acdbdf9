/*
 * Gathers what the caller owns, a new as-run log and two callables into one Services value. The
 * callables reach the sound server only when called: one to count its sinks, the other to make a
 * device of the type asked for.
 */
#include "app/RealServices.h"

#include "platform/Log.h"
#include "platform/cd/CdAudioDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/wave/WaveAudioDevice.h"
#include "playback/AsRunLog.h"

namespace vx {

Services realServices(MessageBoxes &boxes, SettingsStore &settings, PulseConnection &server, Mixer *mixer,
                      const QString &programFolder)
{
    Services services;
    services.boxes = &boxes;
    services.settings = &settings;
    services.mixer = mixer;
    services.programFolder = programFolder;
    services.asRun = std::make_shared<AsRunLog>(programFolder);
    services.waveOutDeviceCount = [&server] { return server.sinkCount(); };
    const QString cdDevice = settings.text(settings::CDDevice);
    // Said once, at the start: what plays the messages and the CD tracks, for the operator reading the journal.
    qCInfo(lcSound) << "Messages play on the WaveAudio device: decoded by libsndfile, played on the sound server";
    qCInfo(lcCd).noquote() << "CD tracks play on the CDAudio device, from" << cdSourceText(cdDevice);
    // The drive name is captured by value, because cdDevice is a local that is gone by the time a
    // device is made; the server is captured by reference.
    services.devices = [&server, cdDevice](DeviceType type) -> std::unique_ptr<MediaDevice> {
        switch (type) {
        case DeviceType::WaveAudio:
            return std::make_unique<WaveAudioDevice>(server);
        case DeviceType::CDAudio:
            return std::make_unique<CdAudioDevice>(server, cdDevice);
        }
        // A type that neither case names gets a null device.
        return nullptr;
    };
    return services;
}

} // namespace vx
