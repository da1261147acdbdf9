#pragma once

#include "Bench.h"

#include <QString>

#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/volume.h>
#include <sndfile.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace vx {
class PulseConnection;
}

namespace vx::bench {

// Listens to the sink's monitor and notes when loud samples came out of the sink: a sample is timed by
// the arrival of the fragment it came in (5 ms of audio; the sink renders blocks of its latency ahead, so
// a sample's place inside a fragment says nothing more precise about when it was mixed).
class MonitorTap {
public:
    static constexpr int rate = 44100;
    static constexpr int loudLevel = 1000; // of 32767: about -30 dBFS

    explicit MonitorTap(PulseConnection &connection);
    ~MonitorTap();
    MonitorTap(const MonitorTap &) = delete;
    MonitorTap &operator=(const MonitorTap &) = delete;

    // Starts recording "out.monitor"; returns once samples flow. Empty, or what went wrong.
    QString start();
    // Forgets the loud samples heard so far.
    void reset();
    std::optional<Clock::time_point> firstLoud() const;
    std::optional<Clock::time_point> lastLoud() const;
    // True when nothing loud came out for `ms` (whatever reset() forgot).
    bool quietFor(double ms) const;
    // Lets events run until nothing loud came out for 150 ms (the last play's end is heard), then forgets it.
    void settle();
    // From `command` to the arrival of the first loud sample since reset(); NaN when none came.
    double msToFirstLoud(Clock::time_point command) const;

private:
    static void readable(pa_stream *stream, size_t bytes, void *self);

    PulseConnection &m_connection;
    pa_stream *m_stream = nullptr;
    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_first, m_last;
    Clock::time_point m_lastAny;
    std::atomic<qint64> m_fragments = 0;
};

// The least a libpulse client does to play a file: libsndfile decoding 16-bit samples into a playback
// stream with the server's default buffering, drained at the end. The reference for play latency.
class MinimalPlayer {
public:
    explicit MinimalPlayer(PulseConnection &connection);
    ~MinimalPlayer();
    MinimalPlayer(const MinimalPlayer &) = delete;
    MinimalPlayer &operator=(const MinimalPlayer &) = delete;

    bool open(const QString &path);
    // Starts playing and returns at once.
    bool play();
    // The drain answered: the server played the last sample.
    bool finished() const { return m_finished; }
    void stop();

private:
    static void writable(pa_stream *stream, size_t bytes, void *self);
    static void drained(pa_stream *stream, int success, void *self);

    PulseConnection &m_connection;
    SNDFILE *m_file = nullptr;
    SF_INFO m_info{};
    pa_stream *m_stream = nullptr;
    pa_operation *m_drain = nullptr;
    std::atomic<bool> m_finished = false;
};

// Follows the volume of one playback stream on the server, timing each change as it is reported. One
// lookup at a time: a fade changes the stream two hundred times, and a lookup per change would queue up
// behind each other and time the last ones late.
class VolumeWatch {
public:
    VolumeWatch(PulseConnection &connection, uint32_t stream);
    ~VolumeWatch();
    VolumeWatch(const VolumeWatch &) = delete;
    VolumeWatch &operator=(const VolumeWatch &) = delete;

    bool start();
    void reset();
    // The first time since reset(), and not before `after`, at which the stream's volume was seen at
    // `volume` or above.
    std::optional<Clock::time_point> firstAtLeast(pa_volume_t volume, Clock::time_point after) const;
    // The volume last seen at or before `at` since reset(); none when no change was seen by then.
    std::optional<pa_volume_t> volumeAt(Clock::time_point at) const;

private:
    struct Change {
        Clock::time_point at;
        pa_volume_t volume;
    };
    static void event(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void info(pa_context *context, const pa_sink_input_info *stream, int eol, void *self);
    void query(pa_context *context);

    PulseConnection &m_connection;
    const uint32_t m_stream;
    bool m_started = false;
    bool m_querying = false, m_queryAgain = false; // on the connection's thread
    mutable std::mutex m_mutex;
    std::vector<Change> m_changes;
};

// The playback stream of process `pid` on the server, if it has one.
std::optional<uint32_t> streamOfProcess(PulseConnection &connection, qint64 pid);

// The volume of playback stream `stream` now (its loudest channel), or the one to give it.
std::optional<pa_volume_t> streamVolume(PulseConnection &connection, uint32_t stream);
bool setStreamVolume(PulseConnection &connection, uint32_t stream, pa_volume_t volume);

// "PipeWire" when the server is pipewire-pulse, else "PulseAudio".
QString serverKind(PulseConnection &connection);

// The sink "out"'s own latency as the server reports it now, in milliseconds (NaN when unknown).
double sinkLatencyMs(PulseConnection &connection);

} // namespace vx::bench
