#pragma once

#include "platform/mixer/Mixer.h"

#include <QtGlobal>

#include <memory>

class QObject;

namespace vx {

class MessageBoxes;

// What a lookup found of one line's volume control. A record no lookup has filled holds id 0, which the
// mixer knows as no control: sets through it change nothing and reads give 0.
struct MixerControl {
    quint32 dwControlID = 0;
};

// The mixer state the volume controls share for the whole run.
struct MixerState {
    quint32 MixerHandle = 0;
    MixerControl MasterVolumeControl;
    MixerControl DuckLineVolumeControl;
    MixerControl CDVolumeControl;
    MixerControl MessageVolumeControl;
    qint32 DuckLineDevice = 0;        // 1..9, chosen in the mixer window
    qint32 DuckLineComponentType = 0; // always DuckLineDevice + 4096
    qint16 MinVolSetting = 0;         // percent levels of the ducked line
    qint16 MaxVolSetting = 0;
};

// A percent level as a control value: p x 65535 / 100, rounded to the nearest, ties to even.
qint32 PercentToControlValue(qint32 percent);

// The mixer procedures. `mixer` may be null (no mixer at all): every operation then fails.
class MixerLines {
public:
    MixerLines(Mixer *mixer, MessageBoxes &boxes, QObject *boxOwner);

    MixerState &state() { return m_state; }

    // The ducked line chosen, `line` (1..9), and the controls of it and of the master, CD and message lines
    // looked up, as the mixer window's load does. False when the mixer does not open.
    bool openLines(qint32 line);

    // Opens the mixer into MixerHandle; on failure tells the operator "Couldn't open the mixer." and
    // returns false at once, without waiting for the box to be answered.
    bool openMixer();

    bool GetLineVolumeControl(quint32 handle, qint32 componentType, quint32 controlType, MixerControl &control);
    bool SetLineVolume(quint32 handle, const MixerControl &control, qint32 value);
    qint32 GetLineVolume(MixerControl control);

    // Waits until the values set so far have reached the mixer (a fade's steps need not wait one by one).
    void settle();

    // How far apart a fade's steps should be at least (see Mixer::fadeStepInterval()).
    std::chrono::microseconds fadeStepInterval() const;

private:
    Mixer *m_mixer;
    MessageBoxes &m_boxes;
    QObject *m_boxOwner;
    MixerState m_state;
    // The failure box is on screen. Shared with the box's closing, which may come after we are gone.
    std::shared_ptr<bool> m_boxOnScreen = std::make_shared<bool>(false);
    // The mixer has failed since it last opened; the log has been told.
    bool m_failing = false;
};

} // namespace vx
