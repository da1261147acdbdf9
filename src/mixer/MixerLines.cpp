#include "mixer/MixerLines.h"

#include "platform/ui/MessageBoxes.h"

#include <cmath>

namespace vx {

qint32 PercentToControlValue(qint32 percent)
{
    const qint32 product = percent * 65535;
    // std::nearbyint rounds ties to even in the default rounding mode.
    return static_cast<qint32>(std::nearbyint(static_cast<double>(product) / 100.0));
}

MixerLines::MixerLines(Mixer *mixer, MessageBoxes &boxes, QWidget *boxOwner)
    : m_mixer(mixer)
    , m_boxes(boxes)
    , m_boxOwner(boxOwner)
{
}

bool MixerLines::openMixer()
{
    quint32 handle = 0;
    if (m_mixer && m_mixer->open(&handle) == 0) {
        m_state.MixerHandle = handle;
        return true;
    }
    m_boxes.show(m_boxOwner, "Couldn't open the mixer.", BoxButtons::Ok, BoxIcon::None, "Vantorix");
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

qint32 MixerLines::GetLineVolume(MixerControl control)
{
    if (!m_mixer || control.dwControlID == 0)
        return 0;
    return static_cast<qint32>(m_mixer->value(m_state.MixerHandle, control.dwControlID).value_or(0));
}

void MixerLines::settle()
{
    if (m_mixer)
        m_mixer->settle();
}

} // namespace vx
