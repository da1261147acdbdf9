#include "app/MixerFactory.h"

#include "platform/alsa/AlsaMixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"

namespace vx {

std::unique_ptr<Mixer> makeMixer(const QString &mixerDevice, PulseConnection &server, PulseConnection *streams)
{
    PulseConnection &streamServer = streams ? *streams : server;
    const QString choice = mixerDevice.trimmed();
    const QLatin1String alsaPrefix("alsa:");
    if (choice.compare(QLatin1String("pulse"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PulseMixer>(server, streamServer);
    if (choice.compare(QLatin1String("alsa"), Qt::CaseInsensitive) == 0)
        return std::make_unique<AlsaMixer>();
    if (choice.startsWith(alsaPrefix, Qt::CaseInsensitive)) {
        // ALSA's own names are case-sensitive: NAME is kept as written.
        const QString device = choice.mid(alsaPrefix.size());
        return device.isEmpty() ? std::make_unique<AlsaMixer>() : std::make_unique<AlsaMixer>(device);
    }
    if (server.ensureConnected())
        return std::make_unique<PulseMixer>(server, streamServer);
    return std::make_unique<AlsaMixer>();
}

} // namespace vx
