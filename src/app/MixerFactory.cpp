/*
 * Picks the mixer from one settings text and logs the choice with its reason. makeMixer tries the
 * named choices first and returns at the first match; only an empty or unknown text gets as far as
 * asking the sound server. Each result passes through chosen, so no mixer is handed out without
 * its log line.
 */
#include "app/MixerFactory.h"

#include "platform/Log.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"

namespace vx {

namespace {

// The start-up's one line about the mixer: which one, and why.
std::unique_ptr<Mixer> chosen(std::unique_ptr<Mixer> mixer, const QString &which, const QString &why)
{
    qCInfo(lcMixer).noquote() << "Mixer:" << which << why;
    return mixer;
}

} // namespace

std::unique_ptr<Mixer> makeMixer(const QString &mixerDevice, PulseConnection &server, PulseConnection *streams)
{
    PulseConnection &streamServer = streams ? *streams : server;
    const QString choice = mixerDevice.trimmed();
    const QString asSet = QStringLiteral("(MixerDevice is \"%1\")").arg(choice);
    const QLatin1String alsaPrefix("alsa:");
    const QString pulse = QStringLiteral("pulse, the sound server's");
    const QString alsaDefault = QStringLiteral("alsa, the ALSA card \"default\"");
    // A mixer asked for by name is made without checking here that a server answers; there is no
    // fallback to ALSA.
    if (choice.compare(QLatin1String("pulse"), Qt::CaseInsensitive) == 0)
        return chosen(std::make_unique<PulseMixer>(server, streamServer), pulse, asSet);
    if (choice.compare(QLatin1String("alsa"), Qt::CaseInsensitive) == 0)
        return chosen(std::make_unique<AlsaMixer>(), alsaDefault, asSet);
    // " ALSA:hw:1 " is trimmed, matches the prefix and gives the device "hw:1". "alsa:" with
    // nothing after it is the same as "alsa".
    if (choice.startsWith(alsaPrefix, Qt::CaseInsensitive)) {
        // ALSA's own names are case-sensitive: NAME is kept as written.
        const QString device = choice.mid(alsaPrefix.size());
        if (device.isEmpty())
            return chosen(std::make_unique<AlsaMixer>(), alsaDefault, asSet);
        return chosen(std::make_unique<AlsaMixer>(device),
                      QStringLiteral("alsa:%1, the ALSA control device \"%1\"").arg(device), asSet);
    }
    // The bracket is left open on purpose: each of the two endings below completes the reason and
    // closes it.
    const QString automatic =
        choice.isEmpty()
            ? QStringLiteral("(MixerDevice is empty: automatic")
            : QStringLiteral("(MixerDevice \"%1\" is none of pulse, alsa, alsa:NAME: automatic").arg(choice);
    if (server.ensureConnected())
        return chosen(std::make_unique<PulseMixer>(server, streamServer), pulse,
                      automatic + QStringLiteral(", and a sound server answers)"));
    return chosen(std::make_unique<AlsaMixer>(), alsaDefault,
                  automatic + QStringLiteral(", and no sound server answers)"));
}

} // namespace vx
