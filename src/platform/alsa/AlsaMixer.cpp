/*
 * Reads and sets the playback volume of a card's lines through alsa-lib. open() loads the card's
 * elements into m_mixer and gives out a fixed handle. The other calls pass that handle through
 * refresh(), which takes in pending events, and then let element() search for the line anew, so no
 * element pointer is kept between calls. When the card goes away the mixer is closed, and the
 * calls fail until open() succeeds again.
 */
#include "platform/alsa/AlsaMixer.h"

#include "platform/Log.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

namespace vx {

namespace {

using namespace mixerline;

// One value is enough, as an object holds at most one mixer; a handle from before a reopening is
// therefore valid again after it.
constexpr quint32 openHandle = 1;

// The element names cards give each line, the usual one first.
struct LineNames {
    quint32 line;
    // A line with a single name leaves the second null, which ends the search in element().
    const char *names[2];
};
constexpr LineNames lineNames[] = {
    {Speakers, {"Master", "Speaker"}},
    {WaveOut, {"PCM", "Wave"}},
    {CompactDisc, {"CD"}},
    {Line, {"Line"}},
    {Microphone, {"Mic"}},
    {Auxiliary, {"Aux"}},
    {Synthesizer, {"Synth", "FM"}},
    {Telephone, {"Phone"}},
    {PCSpeaker, {"PC Speaker", "Beep"}},
    {Digital, {"IEC958", "SPDIF"}},
};

// ALSA prints its own complaints to standard error ("Invalid CTL default" on a machine without a card);
// they belong in the program's log, at debug level: our own line says what failed.
void alsaComplaint(const char *file, int line, const char *function, int error, const char *format, ...)
{
    // A longer message is cut to 511 characters and still ends with a null.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCDebug(lcMixer).noquote() << QStringLiteral("ALSA %1:%2 (%3): %4%5")
                                      .arg(QString::fromLocal8Bit(file))
                                      .arg(line)
                                      .arg(QString::fromLocal8Bit(function), QString::fromLocal8Bit(text))
                                      .arg(error ? QStringLiteral(": ") + QString::fromLocal8Bit(snd_strerror(error))
                                                 : QString());
}

} // namespace

AlsaMixer::AlsaMixer(QString device) : m_device(std::move(device))
{
    static std::once_flag routed;
    // The error handler is one for the whole process, so only the first mixer made installs it.
    std::call_once(routed, [] { snd_lib_error_set_handler(&alsaComplaint); });
}

AlsaMixer::~AlsaMixer()
{
    close();
}

int AlsaMixer::open(quint32 *handle)
{
    VX_ASSERT_UI_THREAD();
    if (!handle)
        return MixerBadParameter;
    // A mixer that still answers is reused. If refresh() finds the card gone, it has already
    // closed the mixer, and a new one is opened below.
    if (m_mixer && refresh(openHandle)) {
        *handle = openHandle;
        return 0;
    }
    int error = snd_mixer_open(&m_mixer, 0);
    if (error < 0) {
        m_mixer = nullptr;
        fail("cannot open a mixer", error);
        return MixerNoDriver;
    }
    const QByteArray device = m_device.toLocal8Bit();
    // Each step needs the one before it, so the first failure skips the rest and its error is the
    // one kept.
    if ((error = snd_mixer_attach(m_mixer, device.constData())) < 0) {
        fail("cannot attach the control device", error);
    } else if ((error = snd_mixer_selem_register(m_mixer, nullptr, nullptr)) < 0) {
        fail("cannot register the simple mixer", error);
    } else if ((error = snd_mixer_load(m_mixer)) < 0) {
        fail("cannot load the mixer elements", error);
    }
    if (error < 0) {
        // Frees the half-opened mixer; otherwise the next open() would take it for a working one.
        close();
        return MixerNoDriver;
    }
    *handle = openHandle;
    return 0;
}

quint32 AlsaMixer::findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType)
{
    VX_ASSERT_UI_THREAD();
    if (controlType != VolumeControl || !refresh(handle))
        return 0;
    return element(componentType) ? componentType : 0;
}

bool AlsaMixer::setValue(quint32 handle, quint32 controlId, quint32 value)
{
    VX_ASSERT_UI_THREAD();
    if (!refresh(handle))
        return false;
    // element() also sets the volume range to 0..FullScale, so it has to run before a value is
    // written.
    snd_mixer_elem_t *el = element(controlId);
    if (!el)
        return false;
    // A value above FullScale is cut to it, and all channels get the same level, which levels out
    // any balance between them.
    if (const int error = snd_mixer_selem_set_playback_volume_all(el, long(std::min(value, FullScale))); error < 0) {
        fail("cannot set the volume", error);
        return false;
    }
    return true;
}

std::optional<quint32> AlsaMixer::value(quint32 handle, quint32 controlId)
{
    VX_ASSERT_UI_THREAD();
    if (!refresh(handle))
        return std::nullopt;
    snd_mixer_elem_t *el = element(controlId);
    if (!el)
        return std::nullopt;
    long volume = 0;
    // Front left is also the channel of a mono element.
    if (const int error = snd_mixer_selem_get_playback_volume(el, SND_MIXER_SCHN_FRONT_LEFT, &volume); error < 0) {
        fail("cannot read the volume", error);
        return std::nullopt;
    }
    return quint32(std::clamp<long>(volume, 0, FullScale));
}

bool AlsaMixer::refresh(quint32 handle)
{
    if (!m_mixer || handle != openHandle)
        return false;
    // Takes in what other programs changed, and notices a card that went away.
    if (const int error = snd_mixer_handle_events(m_mixer); error < 0) {
        fail("the control device went away", error);
        close();
        return false;
    }
    return true;
}

snd_mixer_elem_t *AlsaMixer::element(quint32 line) const
{
    const auto names = std::find_if(std::begin(lineNames), std::end(lineNames),
                                    [line](const LineNames &entry) { return entry.line == line; });
    if (names == std::end(lineNames))
        return nullptr;
    // The order of names outranks the card's order: for Speakers, all elements are tried as
    // "Master" before one is tried as "Speaker".
    for (const char *name : names->names) {
        if (!name)
            break;
        for (snd_mixer_elem_t *el = snd_mixer_first_elem(m_mixer); el; el = snd_mixer_elem_next(el)) {
            // A matching name is not enough: an element without a playback volume, such as a
            // capture-only "Mic", is passed over.
            if (!snd_mixer_selem_is_active(el) || !snd_mixer_selem_has_playback_volume(el)
                || QString::fromUtf8(snd_mixer_selem_get_name(el)).compare(QLatin1String(name), Qt::CaseInsensitive)
                       != 0)
                continue;
            // The library scales between the card's steps and ours.
            snd_mixer_selem_set_playback_volume_range(el, 0, FullScale);
            return el;
        }
    }
    return nullptr;
}

void AlsaMixer::close()
{
    if (m_mixer)
        snd_mixer_close(m_mixer);
    // Null marks the mixer as closed for open() and refresh(), and keeps a second close() from
    // freeing it again.
    m_mixer = nullptr;
}

void AlsaMixer::fail(const char *what, int error)
{
    // Filling all three places in one call keeps a "%" sequence in the device name from being
    // taken for a placeholder.
    m_lastError =
        QStringLiteral("%1 on %2: %3").arg(QLatin1String(what), m_device, QString::fromUtf8(snd_strerror(error)));
}

} // namespace vx
