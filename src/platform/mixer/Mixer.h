#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vx {

// Component types of the mixer lines the program knows, and the one control type it asks for.
namespace mixerline {
inline constexpr quint32 Speakers = 4;
inline constexpr quint32 SourceFirst = 4096;
inline constexpr quint32 Digital = 4097;
inline constexpr quint32 Line = 4098;
inline constexpr quint32 Microphone = 4099;
inline constexpr quint32 Synthesizer = 4100;
inline constexpr quint32 CompactDisc = 4101;
inline constexpr quint32 Telephone = 4102;
inline constexpr quint32 PCSpeaker = 4103;
inline constexpr quint32 WaveOut = 4104;
inline constexpr quint32 Auxiliary = 4105;
inline constexpr quint32 VolumeControl = 0x50030001;
inline constexpr quint32 FullScale = 65535;
} // namespace mixerline

// Why open() failed: the error numbers of the system mixer interface the program first spoke to.
enum MixerError : int {
    MixerNoError = 0,
    MixerNoDriver = 6,      // no mixer: the sound server or the card is not there
    MixerBadParameter = 11, // no place to put the handle
};

// The sound mixer: four operations, and what a fade needs to know of it. Every call is made on the UI thread and
// returns when the mixer has answered, or for a set has taken it on (see settle()); bounded, so a mixer that stops
// answering cannot hang the program.
class Mixer {
public:
    virtual ~Mixer() = default;

    // Opens mixer 0, or hands back the one already open (handles never pile up). MixerNoError on
    // success, with *handle set to a non-zero handle; otherwise a MixerError and *handle untouched.
    virtual int open(quint32 *handle) = 0;

    // The volume control of the line with `componentType`: a non-zero control id, or 0 when the mixer
    // has no such line or the line no control of `controlType`.
    virtual quint32 findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType) = 0;

    // Sets the control to `value` on all its channels: 0..65535 is 0..100 %, larger values count as
    // 65535. False when the mixer refused it (unknown control id, the mixer is gone).
    virtual bool setValue(quint32 handle, quint32 controlId, quint32 value) = 0;

    // The control's value, 0..65535; nothing when the read failed.
    virtual std::optional<quint32> value(quint32 handle, quint32 controlId) = 0;

    // A mixer may take a set as done once it has sent it, so that a fade's steps need not wait one by one.
    // This waits (bounded) until every value set so far has reached the mixer; false if one did not.
    virtual bool settle() { return true; }

    // How far apart a fade's steps should be at least, to be heard as a fade: a mixer whose sets take
    // effect at once, faster than anyone hears them, spreads a fade over time; zero when each set takes
    // long enough of itself.
    virtual std::chrono::microseconds fadeStepInterval() const { return {}; }

    // Why the last call failed, in words, for the log; empty when unknown.
    virtual QString errorText() const { return {}; }
};

} // namespace vx
