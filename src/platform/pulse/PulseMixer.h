#pragma once

#include "platform/mixer/Mixer.h"
#include "platform/pulse/DuckRecord.h"

#include <QByteArray>
#include <QString>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace vx {

class PulseConnection;

// The sound server's mixer. Speakers are the default sink; line, microphone and digital the capture
// source whose active port is of that kind; the other lines are sets of playback streams: ours by
// their "vantorix.line" property ("wave", "cd"), other applications' by their media.role.
//
// A line of streams keeps the level last set on it. Our own lines set our streams' volume to it, and new
// streams of ours start at it (the playback connection's start volume), so the mixer never touches a
// stream of ours while the server creates it. Other applications' lines are relative: each stream keeps
// its own volume, the one its listener chose, and plays at own x level (65535 = exactly its own). A
// stream's own volume is only ever taken from the server's report of it with a real (non-zero) volume that
// is none of the volumes we set, so a level of ours never becomes anybody's own; a change the listener
// makes while the line is not ducked becomes the stream's own volume.
//
// Sets of other applications' streams do not wait for each answer: a fade's steps go out in order with a
// few of them in flight; while that many are unanswered a step only updates the level, and the next answer
// sends the latest. settle() confirms that the last level arrived. Own volumes of changed streams are kept in a
// DuckRecord file from before the first change on, and every stream gets its own volume back when the
// mixer is destroyed, so ending the program while ducked leaves nobody ducked.
// Control ids are the lines' component types. `server` (the mixer's connection) and `streams` (the one
// our playback streams use, for their start volumes; may be the same) must outlive the mixer.
class PulseMixer : public Mixer {
public:
    explicit PulseMixer(PulseConnection &server) : PulseMixer(server, server) {}
    PulseMixer(PulseConnection &server, PulseConnection &streams);
    ~PulseMixer() override;

    PulseMixer(const PulseMixer &) = delete;
    PulseMixer &operator=(const PulseMixer &) = delete;

    int open(quint32 *handle) override;
    quint32 findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType) override;
    bool setValue(quint32 handle, quint32 controlId, quint32 value) override;
    std::optional<quint32> value(quint32 handle, quint32 controlId) override;
    bool settle() override;
    // The server takes a set in well under a millisecond, so a fade of 219 steps would be over before
    // the server played one block of audio at its new volume: spread, it lasts 55 ms from 0 to full,
    // heard as a fade, and the music is still down within a message's first 50 ms.
    std::chrono::microseconds fadeStepInterval() const override { return fadeStep; }
    static constexpr std::chrono::microseconds fadeStep{250};

    // The text of the last failure, for diagnostics.
    QString lastError() const { return m_lastError; }
    QString errorText() const override { return m_lastError; }

    // Other applications' streams the mixer follows, plus lookups of streams still running: both follow
    // the streams playing now, never the whole history of a long run.
    size_t trackedStreams() const;

    // Volume changes sent to other applications' streams so far: fewer than a fade's steps when the server
    // was behind and took only the latest levels.
    quint64 streamSetsSent() const;

    // At most this many volume changes of other applications' streams are unanswered at a time.
    static constexpr size_t maxSetsInFlight = 8;

    // The capture line (Line, Microphone, Digital) a source port stands for, or 0: by the port's type
    // when the server knows it, else by the usual port names.
    static quint32 captureLineOfPort(const char *portName, quint32 portType);

private:
    // A sink or source carrying a line, as the server described it just now.
    struct Device {
        QByteArray name;
        pa_cvolume volume{};
        bool isSource = false;
    };

    // Another application's playback stream, as far as the mixer knows it.
    struct Stream {
        quint32 line = 0;
        bool writable = false;
        DuckRecord::Stream identity; // for the record; its volume is the stream's own
        QByteArray program;          // programKey()
        bool ownKnown = false;
        pa_cvolume reported{}; // the volume the server last reported
        pa_cvolume lastSet{};  // no channels: nothing set yet
        bool changed = false;  // the stream is not at its own volume because of us (and recorded)
        std::deque<std::pair<qint64, pa_volume_t>> recentSets; // (ms, loudest channel) of our recent sets
        bool querying = false;                                 // a lookup of its info is under way
        bool queryAgain = false;                               // and it changed again since that lookup was sent
    };

    bool connect();
    bool validHandle(quint32 handle) const;

    // These expect the mainloop lock to be held.
    bool answers();
    bool adoptContext(pa_context *context);
    void releaseContext();
    void giveBackVolumes();
    void giveBackLeftBehind();
    std::optional<Device> findDevice(quint32 line);
    bool applyOurLevel(quint32 line);
    void applyLevel(quint32 index, Stream &stream);
    quint32 levelOf(quint32 line) const;
    void setStreamVolume(quint32 index, Stream &stream, const pa_cvolume &volume);
    void takeReport(const pa_sink_input_info &info);
    void queryStream(uint32_t index);
    std::optional<pa_cvolume> firstOurStreamVolume(quint32 line);
    void keepPending(pa_operation *op);
    void cancelPending();
    void waitForSets(size_t atMost);
    void applyOtherLevels();
    void dropAnsweredSets();

    static quint32 streamLine(const pa_sink_input_info &stream);
    static QByteArray programKey(const pa_sink_input_info &stream);
    static void streamEvent(pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *self);
    static void streamInfo(pa_context *context, const pa_sink_input_info *stream, int eol, void *self);
    static void setAnswered(pa_context *context, int success, void *self);

    PulseConnection &m_server;
    PulseConnection &m_streams;
    quint32 m_handle = 0; // non-zero once opened
    QString m_lastError;

    // Shared with the mainloop thread: touched only under the mainloop lock.
    pa_context *m_context = nullptr;     // the context we watch, with a reference of our own
    std::map<quint32, quint32> m_levels; // line of streams -> level last set on it
    std::map<uint32_t, Stream> m_others; // other applications' streams by index
    // What we last set on a program's streams and their own volume then, by the key under which servers
    // remember a program's volume: a new stream of the program that starts at what we set was given it
    // by the server's memory, and gets the program's own volume instead.
    struct ProgramMemory {
        pa_volume_t lastSet = 0;
        pa_cvolume own{};
    };
    std::map<QByteArray, ProgramMemory> m_programs;
    DuckRecord m_record;                       // own volumes of changed streams, in a file that outlives us
    std::vector<pa_operation *> m_pending;     // lookups of streams still running
    std::deque<pa_operation *> m_setsInFlight; // volume changes not yet answered, oldest first
    quint64 m_streamSetsSent = 0;
    bool m_behind = false; // a level changed that is not sent yet: the server is behind
};

} // namespace vx
