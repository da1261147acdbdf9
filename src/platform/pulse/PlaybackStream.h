#pragma once

#include <QByteArray>
#include <QString>

#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <functional>
#include <memory>

class QObject;

namespace vx {

class PulseConnection;

// One play of this program's on the sound server, from creating its stream to the end of the play. The
// owner feeds it on the mainloop thread whenever the server asks for data, says when the data has ended,
// and hears once, on the UI thread, how the play ended: after its last sample has been heard, or at once
// when it broke off. Made and released on the UI thread; `connection` must outlive it.
class PlaybackStream {
public:
    struct Format {
        pa_sample_spec spec;
        pa_channel_map map;
        pa_usec_t targetLatency; // how much the server holds ahead
    };
    // Mainloop thread: the server has room for `bytes` more.
    using Feed = std::function<void(size_t bytes)>;
    // UI thread, once: the play ended (mci::NotifySuccessful or mci::NotifyFailure).
    using Ended = std::function<void(int notifyCode)>;

    // A stream the server has not made ready after this long breaks off (a server that hangs while
    // creating it would otherwise hold the play, and unattended playback, for ever).
    static constexpr pa_usec_t startLimit = 10 * PA_USEC_PER_SEC;

    explicit PlaybackStream(PulseConnection &connection);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream &) = delete;
    PlaybackStream &operator=(const PlaybackStream &) = delete;

    // Creates and connects the stream; mci::NoError, or an MCI error with its text in `error`. `line`
    // ("wave", "cd") is how the mixer recognises the stream; `ended` is delivered through `receiver`'s
    // thread and never after release().
    int start(const Format &format, const QByteArray &mediaName, const char *line, QObject *receiver, Feed feed,
              Ended ended, QString &error);

    // Mainloop thread, from the feed. False when the server refused the data: the play has then ended.
    bool write(const void *data, size_t bytes);
    // Mainloop thread: no more data; the play ends once the server has played what it holds, as broken off
    // when `failed`.
    void endOfData(bool failed);
    // Mainloop thread: the play breaks off now.
    void fail();
    // Mainloop thread: the feed is asked again after `delay`, with what the server then has room for
    // (the server asks for nothing more while it has been given nothing).
    void feedAgainIn(pa_usec_t delay);
    // Mainloop thread: the data has ended or the play has ended; the feed has nothing more to do.
    bool done() const { return m_drain || m_finished; }

    // UI thread: silences the play at once; nothing is fed or reported after. Idempotent.
    void release();

private:
    void finish(int notifyCode);
    static void writable(pa_stream *, size_t bytes, void *self);
    static void drained(pa_stream *, int success, void *self);
    static void stateChanged(pa_stream *stream, void *self);
    static void volumeChecked(pa_context *context, const pa_sink_input_info *info, int eol, void *self);
    static void feedTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void startTimedOut(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);

    PulseConnection &m_connection;
    pa_stream *m_stream = nullptr;
    pa_operation *m_drain = nullptr;
    pa_time_event *m_feedTimer = nullptr;
    pa_time_event *m_startTimer = nullptr; // a stream the server never gets ready must not stall playback
    pa_cvolume m_startVolume{};            // no channels: none asked for
    pa_operation *m_volumeCheck = nullptr; // the look at the volume the server really gave the stream
    Feed m_feed;
    Ended m_ended;
    QObject *m_receiver = nullptr;
    // Alive until release(): a report already queued to the UI thread is dropped once it is gone.
    std::shared_ptr<bool> m_current;
    bool m_dataFailed = false;
    bool m_finished = false;
};

} // namespace vx
