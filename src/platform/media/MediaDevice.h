#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace vx {

// The values the multimedia control reports, as MCI defines them.
namespace mci {
inline constexpr int ModeNotReady = 524;
inline constexpr int ModeStop = 525;
inline constexpr int ModePlay = 526;
inline constexpr int ModeOpen = 530;

inline constexpr int NoError = 0;
inline constexpr int ErrInvalidDeviceId = 257; // no device open
inline constexpr int ErrUnrecognizedCommand = 261;
inline constexpr int ErrHardware = 262;          // the sound server or drive failed
inline constexpr int ErrInvalidDeviceName = 263; // unknown device type
inline constexpr int ErrUnsupportedFunction = 274;
inline constexpr int ErrFileNotFound = 275;
inline constexpr int ErrDeviceNotReady = 276; // no disc, no server
inline constexpr int ErrOutOfRange = 282;
inline constexpr int ErrInvalidFile = 304; // not audio, damaged

inline constexpr int NotifySuccessful = 1;
inline constexpr int NotifyAborted = 4;
inline constexpr int NotifyFailure = 8;
} // namespace mci

// The kinds of device behind the multimedia control, named "WaveAudio" and "CDAudio" in the log.
enum class DeviceType { WaveAudio, CDAudio };

inline QString deviceTypeName(DeviceType type)
{
    return type == DeviceType::CDAudio ? QStringLiteral("CDAudio") : QStringLiteral("WaveAudio");
}

// One device behind the multimedia control. Every method is called on the UI
// thread and returns quickly; errors are MCI error numbers (0 = success), never exceptions.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Opens the element to play: a wave file's full path, or the drive for CD audio (fileName unused).
    // Reopening an open device replaces what it had open.
    virtual int open(const QString &fileName) = 0;

    // Starts playing and returns at once. `from`/`to` are track numbers for CD audio (a wave file plays
    // whole); unset means the start / the end. Until the play ends, mode() is ModePlay.
    // A play that is started while another plays replaces it without a notification for the old one.
    virtual int play(std::optional<qint64> from, std::optional<qint64> to) = 0;

    // Silences the device at once. A stopped play is never reported through playEnded.
    virtual int stop() = 0;

    // Stops and releases whatever is open. The device can be opened again.
    virtual void close() = 0;

    // ModePlay while a play runs (until its last sample was heard), ModeStop when open and idle,
    // ModeNotReady when nothing is open.
    virtual int mode() const = 0;

    // A gain in dB applied to the samples of the plays that start from now on (not to the stream's
    // volume, which stays the listener's); 0 plays as recorded. Devices that cannot apply one ignore it.
    virtual void setGainDb(double /*gainDb*/) {}

    // Tracks on the disc (CD audio); 0 for devices without tracks or without a disc.
    virtual int tracks() const { return 0; }

    // How long the play that runs now, or ran last, lasts in milliseconds; unset when the device cannot
    // tell.
    virtual std::optional<qint64> playLengthMs() const { return std::nullopt; }

    // Why the last call failed or the last play broke off, in words, for the log; empty when unknown.
    virtual QString errorText() const { return {}; }

    // Set by the owner. Called on the UI thread, once per play that ends by itself: NotifySuccessful when
    // the last sample has been played, NotifyFailure when the play broke off (the sound server went away,
    // a read error). By the time it is called, mode() no longer reads ModePlay.
    std::function<void(int notifyCode)> playEnded;
};

} // namespace vx
