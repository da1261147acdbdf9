#include "mixer/MixerLines.h"

#include "platform/Log.h"
#include "platform/MessageBoxes.h"

#include <cmath>

namespace vx {

qint32 PercentToControlValue(qint32 percent)
{
    const qint32 product = percent * qint32(mixerline::FullScale);
    // std::nearbyint rounds ties to even in the default rounding mode.
    return static_cast<qint32>(std::nearbyint(static_cast<double>(product) / 100.0));
}

MixerLines::MixerLines(Mixer *mixer, MessageBoxes &boxes, QObject *boxOwner)
    : m_mixer(mixer)
    , m_boxes(boxes)
    , m_boxOwner(boxOwner)
{
}

bool MixerLines::openMixer()
{
    quint32 handle = 0;
    const int error = m_mixer ? m_mixer->open(&handle) : -1;
    if (error == 0) {
        m_state.MixerHandle = handle;
        m_failing = false;
        return true;
    }
    // A sound server that restarts fails every fade until it is back: one line for the whole episode.
    if (!m_failing) {
        m_failing = true;
        const QString reason = !m_mixer                          ? QStringLiteral("there is no mixer")
                               : !m_mixer->errorText().isEmpty() ? m_mixer->errorText()
                                                                 : QStringLiteral("error %1").arg(error);
        qCWarning(lcMixer, "Couldn't open the mixer: %s", qPrintable(reason));
    }
    // Nothing waits for the box: a handler held up by it would hold up playback until someone clicked OK.
    // One box says it all; once it is answered, the next failure shows it again.
    if (!*m_boxOnScreen) {
        *m_boxOnScreen = true;
        m_boxes.showWithoutWaiting(m_boxOwner, "Couldn't open the mixer.", BoxIcon::None, "Vantorix",
                                   [onScreen = m_boxOnScreen] { *onScreen = false; });
    }
    return false;
}

bool MixerLines::GetLineVolumeControl(quint32 handle, qint32 componentType, quint32 controlType, MixerControl &control)
{
    if (!m_mixer)
        return false;
    const quint32 id = m_mixer->findVolumeControl(handle, static_cast<quint32>(componentType), controlType);
    // A line the mixer lacks leaves the record with the control of the last successful lookup.
    if (id == 0)
        return false;
    control.dwControlID = id;
    return true;
}

bool MixerLines::SetLineVolume(quint32 handle, const MixerControl &control, qint32 value)
{
    if (!m_mixer || control.dwControlID == 0)
        return false;
    return m_mixer->setValue(handle, control.dwControlID, static_cast<quint32>(value));
}

bool MixerLines::openLines(qint32 line)
{
    MixerState &s = m_state;
    s.DuckLineDevice = line;
    s.DuckLineComponentType = line + mixerline::SourceFirst;
    if (!openMixer())
        return false;
    GetLineVolumeControl(s.MixerHandle, mixerline::Speakers, mixerline::VolumeControl, s.MasterVolumeControl);
    GetLineVolumeControl(s.MixerHandle, s.DuckLineComponentType, mixerline::VolumeControl, s.DuckLineVolumeControl);
    GetLineVolumeControl(s.MixerHandle, mixerline::CompactDisc, mixerline::VolumeControl, s.CDVolumeControl);
    GetLineVolumeControl(s.MixerHandle, mixerline::WaveOut, mixerline::VolumeControl, s.MessageVolumeControl);
    return true;
}

qint32 MixerLines::GetLineVolume(MixerControl control)
{
    if (!m_mixer || control.dwControlID == 0)
        return 0;
    return static_cast<qint32>(m_mixer->value(m_state.MixerHandle, control.dwControlID).value_or(0));
}

std::chrono::microseconds MixerLines::fadeStepInterval() const
{
    return m_mixer ? m_mixer->fadeStepInterval() : std::chrono::microseconds{};
}

void MixerLines::settle()
{
    if (m_mixer)
        m_mixer->settle();
}

} // namespace vx
