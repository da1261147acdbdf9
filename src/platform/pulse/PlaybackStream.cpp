/*
 * Plays one sound at a time through a PulseAudio stream. start() sets the stream up on the UI
 * thread; from then on the server's requests for data reach the feed on the mainloop thread, which
 * answers with write(), asks for a later turn with feedAgainIn(), or closes with endOfData().
 * Every outcome after a successful start goes through finish(), which posts a single report back
 * to the UI thread. release() takes everything down under the connection's lock and runs before
 * each new start.
 */
#include "platform/pulse/PlaybackStream.h"

#include "platform/Threads.h"
#include "platform/media/MediaDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseStreams.h"

#include <QMetaObject>
#include <QObject>

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>

namespace vx {

PlaybackStream::PlaybackStream(PulseConnection &connection) : m_connection(connection) {}

// release() asserts the UI thread and may lock the connection, so destroy this object there and
// before the connection.
PlaybackStream::~PlaybackStream()
{
    release();
}

int PlaybackStream::start(const Format &format, const QByteArray &mediaName, const char *line, QObject *receiver,
                          Feed feed, Ended ended, QString &error)
{
    VX_ASSERT_UI_THREAD();
    // Must come before the fields below change: callbacks of a previous stream read them on the
    // mainloop thread, and the lock is not yet held here.
    release();
    m_feed = std::move(feed);
    m_ended = std::move(ended);
    m_receiver = receiver;
    // A fresh token for each play. finish() hands out weak references to it, so a report still
    // queued from an earlier play cannot be taken for this one's.
    m_current = std::make_shared<bool>(true);
    m_dataFailed = false;
    m_finished = false;

    // The mixer finds our streams by "vantorix.line"; no media.role, which it uses for others' streams.
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, mediaName.constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vantorix");
    pa_proplist_sets(props, "vantorix.line", line);

    // Held until return, so no callback can run before the stream, its callbacks and the start
    // timer are all in place.
    PulseConnection::Lock lock(m_connection);
    if (!m_connection.ready()) {
        pa_proplist_free(props);
        error = QStringLiteral("the sound server went away");
        return mci::ErrDeviceNotReady;
    }
    pa_context *context = m_connection.context();
    m_stream = pa_stream_new_with_proplist(context, nullptr, &format.spec, &format.map, props); // named by media.name
    pa_proplist_free(props);
    if (!m_stream) {
        error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        return mci::ErrHardware;
    }
    pa_stream_set_state_callback(m_stream, &PlaybackStream::stateChanged, this);
    pa_stream_set_write_callback(m_stream, &PlaybackStream::writable, this);

    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // Only the target length is chosen here; uint32_t(-1) leaves a field to the server. For 16-bit
    // stereo at 44100 Hz, a latency of 100 ms would give 17640 bytes.
    attr.tlength = uint32_t(pa_usec_to_bytes(format.targetLatency, &format.spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // At the line's level from the first sample on, when the mixer has set one.
    pa_cvolume volume;
    const std::optional<pa_volume_t> startVolume = m_connection.startVolume(line);
    if (startVolume)
        pa_cvolume_set(&volume, format.spec.channels, *startVolume);
    // Zero channels mark that no level was set; stateChanged() then skips the volume check.
    m_startVolume = startVolume ? volume : pa_cvolume{};
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, startVolume ? &volume : nullptr,
                                   nullptr)
        < 0) {
        // The error is read before the stream is discarded, as later calls on the context may
        // change it. The pointer is then cleared so that release() does not discard the stream
        // twice.
        error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        discardStream(m_stream);
        m_stream = nullptr;
        return mci::ErrHardware;
    }
    // Connecting only sends the request, so NoError does not yet mean that sound plays. A stream
    // the server never gets ready is reported through `ended` when this timer fires.
    m_startTimer = pa_context_rttime_new(context, pa_rtclock_now() + startLimit, &PlaybackStream::startTimedOut, this);
    return mci::NoError;
}

bool PlaybackStream::write(const void *data, size_t bytes)
{
    VX_ASSERT_MAINLOOP_THREAD(m_connection);
    // Without a free callback the library copies the data, so the caller may reuse its buffer as
    // soon as this returns.
    if (pa_stream_write(m_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        return true;
    finish(mci::NotifyFailure);
    return false;
}

void PlaybackStream::endOfData(bool failed)
{
    VX_ASSERT_MAINLOOP_THREAD(m_connection);
    if (done())
        return;
    // Kept until the drain is answered: samples already written still play out after a data error,
    // and drained() then reports failure.
    m_dataFailed = failed;
    m_drain = pa_stream_drain(m_stream, &PlaybackStream::drained, this);
    if (!m_drain)
        finish(mci::NotifyFailure);
}

void PlaybackStream::fail()
{
    VX_ASSERT_MAINLOOP_THREAD(m_connection);
    finish(mci::NotifyFailure);
}

void PlaybackStream::feedAgainIn(pa_usec_t delay)
{
    VX_ASSERT_MAINLOOP_THREAD(m_connection);
    pa_context *context = pa_stream_get_context(m_stream);
    const pa_usec_t when = pa_rtclock_now() + delay;
    // One timer serves all delays, so at most one extra feed is pending and a newer delay replaces
    // the older one.
    if (m_feedTimer)
        pa_context_rttime_restart(context, m_feedTimer, when);
    else
        m_feedTimer = pa_context_rttime_new(context, when, &PlaybackStream::feedTimer, this);
    if (!m_feedTimer)
        finish(mci::NotifyFailure);
}

void PlaybackStream::release()
{
    VX_ASSERT_UI_THREAD();
    // An object that holds nothing to free never touches the connection's lock.
    if (m_stream || m_feedTimer || m_startTimer) {
        PulseConnection::Lock lock(m_connection);
        for (pa_operation *op : {m_drain, m_volumeCheck}) {
            // A running operation would still call back with `this`, so it is cancelled.
            // Cancelling does not drop our reference, hence the separate unref, which finished
            // operations need too.
            if (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_operation_cancel(op);
            if (op)
                pa_operation_unref(op);
        }
        for (pa_time_event *timer : {m_feedTimer, m_startTimer}) {
            if (timer)
                if (pa_mainloop_api *api = m_connection.mainloopApi())
                    api->time_free(timer);
        }
        if (m_stream)
            discardStream(m_stream);
    }
    m_drain = nullptr;
    m_volumeCheck = nullptr;
    m_feedTimer = nullptr;
    m_startTimer = nullptr;
    m_stream = nullptr;
    // Reports already posted but not yet delivered now find their token expired. Reset and check
    // both happen on the UI thread, so `ended` cannot slip through after release() has returned.
    m_current.reset();
}

// Mainloop thread: the one report of the play's end.
void PlaybackStream::finish(int notifyCode)
{
    VX_ASSERT_MAINLOOP_THREAD(m_connection);
    // Several causes can follow one another, such as a start timeout and then a failed stream; the
    // first decides the code.
    if (m_finished)
        return;
    m_finished = true;
    // The lambda carries its own copy of `ended` and only a weak token, and does not use `this`. A
    // strong token would keep itself alive and make the check below pass for a released play.
    QMetaObject::invokeMethod(
        m_receiver,
        [current = std::weak_ptr<bool>(m_current), ended = m_ended, notifyCode] {
            VX_ASSERT_UI_THREAD();
            if (current.lock())
                ended(notifyCode);
        },
        Qt::QueuedConnection);
}

void PlaybackStream::writable(pa_stream *, size_t bytes, void *self)
{
    auto *playback = static_cast<PlaybackStream *>(self);
    if (!playback->done())
        playback->m_feed(bytes);
}

// The drain's answer comes once the server has played the last sample: the true end of the play.
void PlaybackStream::drained(pa_stream *, int success, void *self)
{
    auto *playback = static_cast<PlaybackStream *>(self);
    playback->finish(success && !playback->m_dataFailed ? mci::NotifySuccessful : mci::NotifyFailure);
}

void PlaybackStream::stateChanged(pa_stream *stream, void *self)
{
    auto *playback = static_cast<PlaybackStream *>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Termination counts as failure too, since a normal end is reported by drained(). If that
    // report came first, finish() ignores this one.
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        playback->finish(mci::NotifyFailure);
    // A server that remembers each program's volume (PipeWire) may start the stream at that instead of the
    // level asked for. Once the stream is created, and not before (a change while the server creates it
    // can keep it from ever starting), it gets its line's level.
    if (state == PA_STREAM_READY && playback->m_startVolume.channels && !playback->m_volumeCheck)
        playback->m_volumeCheck = pa_context_get_sink_input_info(
            pa_stream_get_context(stream), pa_stream_get_index(stream), &PlaybackStream::volumeChecked, playback);
}

void PlaybackStream::startTimedOut(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *playback = static_cast<PlaybackStream *>(self);
    // The timer is not stopped when the stream becomes ready, so it also fires during a play that
    // runs well; the state tells the two apart.
    if (pa_stream_get_state(playback->m_stream) != PA_STREAM_READY)
        playback->finish(mci::NotifyFailure);
}

void PlaybackStream::volumeChecked(pa_context *context, const pa_sink_input_info *info, int eol, void *self)
{
    const pa_cvolume &wanted = static_cast<PlaybackStream *>(self)->m_startVolume;
    // The callback also runs with eol set and no info, at the end of the list or on an error. A
    // volume that already matches needs no request.
    if (eol != 0 || !info || !info->has_volume || !info->volume_writable || pa_cvolume_equal(&info->volume, &wanted))
        return;
    // Dropping the reference does not cancel the request; its result is not waited for.
    if (pa_operation *op = pa_context_set_sink_input_volume(context, info->index, &wanted, nullptr, nullptr))
        pa_operation_unref(op);
}

void PlaybackStream::feedTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *playback = static_cast<PlaybackStream *>(self);
    const size_t writable = pa_stream_writable_size(playback->m_stream);
    // size_t(-1) is the library's error value. Passed on as it is, it would look like enormous
    // room, so the feed is told 0 instead.
    if (!playback->done())
        playback->m_feed(writable == size_t(-1) ? 0 : writable);
}

} // namespace vx
