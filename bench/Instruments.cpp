/*
 * Measures sound from outside the player, through libpulse: when loud samples leave the sink, how
 * fast a bare player gets there, and how a stream's volume moves. The classes install static
 * callbacks that get the object back from userdata and run on the connection's thread, while the
 * bench's thread calls the public methods. What both sides touch is therefore held under a mutex,
 * an atomic or the connection's lock. The free functions at the end each make one query through
 * runSync() and read the result their callback stored.
 */
#include "Instruments.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseStreams.h"

#include <QFile>
#include <QThread>

#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vx::bench {

MonitorTap::MonitorTap(PulseConnection &connection) : m_connection(connection) {}

MonitorTap::~MonitorTap()
{
    if (!m_stream)
        return;
    PulseConnection::Lock lock(m_connection);
    // The callback holds a bare pointer to this object, so it is taken off under the lock before
    // the stream is let go.
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

QString MonitorTap::start()
{
    if (!m_connection.ensureConnected())
        return m_connection.lastError();
    {
        PulseConnection::Lock lock(m_connection);
        const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 2};
        m_stream = pa_stream_new(m_connection.context(), "bench monitor", &spec, nullptr);
        if (!m_stream)
            return QStringLiteral("cannot make the monitor stream");
        pa_stream_set_read_callback(m_stream, &MonitorTap::readable, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        // At 44100 Hz, 5 ms is 220 whole frames of 4 bytes, so 880 bytes a fragment.
        attr.fragsize = uint32_t(pa_usec_to_bytes(5 * PA_USEC_PER_MSEC, &spec));
        // These three concern playback only; -1 leaves them to the server.
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        if (pa_stream_connect_record(m_stream, "out.monitor", &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            return QStringLiteral("cannot record out.monitor");
    }
    // Waits up to 500 times 10 ms, 5 s in all. The block above has given the lock back, so the
    // callback can run and count fragments meanwhile.
    for (int i = 0; i < 500 && m_fragments < 10; ++i)
        QThread::msleep(10);
    return m_fragments >= 10 ? QString() : QStringLiteral("the monitor delivers nothing");
}

void MonitorTap::reset()
{
    // m_lastAny stays as it is, so quietFor() still knows of sound heard just before the reset.
    std::lock_guard lock(m_mutex);
    m_first.reset();
    m_last.reset();
}

std::optional<Clock::time_point> MonitorTap::firstLoud() const
{
    std::lock_guard lock(m_mutex);
    return m_first;
}

std::optional<Clock::time_point> MonitorTap::lastLoud() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

bool MonitorTap::quietFor(double ms) const
{
    std::lock_guard lock(m_mutex);
    return msBetween(m_lastAny, Clock::now()) >= ms;
}

void MonitorTap::settle()
{
    // Gives up after 5 s and resets all the same, so a sink that never falls quiet delays a play
    // but does not block it.
    waitFor([this] { return quietFor(150); }, 5000);
    reset();
}

double MonitorTap::msToFirstLoud(Clock::time_point command) const
{
    const std::optional<Clock::time_point> first = firstLoud();
    return first ? msBetween(command, *first) : NAN;
}

void MonitorTap::readable(pa_stream *stream, size_t, void *userdata)
{
    auto *self = static_cast<MonitorTap *>(userdata);
    // Taken once on entry: all fragments fetched by this call share one arrival time.
    const Clock::time_point arrived = Clock::now();
    const void *data = nullptr;
    size_t bytes = 0;
    // Zero bytes means the buffer is empty. Null data with a size is a hole in the recording: it
    // holds no samples, but must still be dropped to reach the next fragment.
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        if (data) {
            const auto *samples = static_cast<const int16_t *>(data);
            const size_t count = bytes / sizeof(int16_t);
            // Both channels lie interleaved and are scanned alike: one sample of 1001 or -1001 in
            // either makes the fragment loud, 1000 does not.
            const bool loud =
                std::any_of(samples, samples + count, [](int16_t sample) { return std::abs(int(sample)) > loudLevel; });
            if (loud) {
                std::lock_guard lock(self->m_mutex);
                if (!self->m_first)
                    self->m_first = arrived;
                self->m_last = self->m_lastAny = arrived;
            }
        }
        pa_stream_drop(stream);
        ++self->m_fragments;
    }
}

MinimalPlayer::MinimalPlayer(PulseConnection &connection) : m_connection(connection) {}

MinimalPlayer::~MinimalPlayer()
{
    // The write callback reads from m_file, so the stream has to end before the file is closed.
    stop();
    if (m_file)
        sf_close(m_file);
}

bool MinimalPlayer::open(const QString &path)
{
    stop();
    if (m_file)
        sf_close(m_file);
    // libsndfile wants the format field zero when it opens a file for reading.
    m_info = SF_INFO{};
    m_file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &m_info);
    return m_file && m_connection.ensureConnected();
}

bool MinimalPlayer::play()
{
    if (!m_file)
        return false;
    // Ends the earlier stream first, so that its callback cannot read the file while it is wound
    // back to the start.
    stop();
    sf_seek(m_file, 0, SEEK_SET);
    m_finished = false;
    PulseConnection::Lock lock(m_connection);
    if (!m_connection.ready())
        return false; // the server went away: its context makes no streams
    // Native-endian shorts are what sf_readf_short() delivers; rate and channels are the file's
    // own, and the server converts them for the sink.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(m_info.samplerate), uint8_t(m_info.channels)};
    m_stream = pa_stream_new(m_connection.context(), "bench minimal player", &spec, nullptr);
    if (!m_stream)
        return false;
    // Set before connecting, so that the server's first request for data finds it.
    pa_stream_set_write_callback(m_stream, &MinimalPlayer::writable, this);
    // True means only that the request was sent; the stream becomes ready later, on the
    // connection's thread.
    return pa_stream_connect_playback(m_stream, nullptr, nullptr, pa_stream_flags_t(0), nullptr, nullptr) == 0;
}

void MinimalPlayer::stop()
{
    if (!m_stream)
        return;
    PulseConnection::Lock lock(m_connection);
    // A drain still pending would call drained() and mark a later play finished. Clearing m_drain
    // also lets writable() feed the next stream, since it returns early while a drain is set.
    if (m_drain) {
        pa_operation_cancel(m_drain);
        pa_operation_unref(m_drain);
        m_drain = nullptr;
    }
    discardStream(m_stream);
    m_stream = nullptr;
}

void MinimalPlayer::writable(pa_stream *stream, size_t bytes, void *userdata)
{
    auto *self = static_cast<MinimalPlayer *>(userdata);
    // The file has ended and the drain is under way: later requests get nothing more.
    if (self->m_drain)
        return;
    const size_t frameBytes = size_t(self->m_info.channels) * sizeof(int16_t);
    void *buffer = nullptr;
    // libpulse may change `bytes` to the size of the buffer it lends, so the frames are counted
    // only after this call.
    if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer)
        return;
    const sf_count_t wanted = sf_count_t(bytes / frameBytes);
    const sf_count_t got = sf_readf_short(self->m_file, static_cast<short *>(buffer), wanted);
    // A borrowed buffer must be either written or given back, also when the file had nothing left.
    if (got > 0)
        pa_stream_write(stream, buffer, size_t(got) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    else
        pa_stream_cancel_write(stream);
    // A short read marks the end of the file. With 4410 frames wanted and 1000 read, those 1000
    // are written and then drained; when the file ends exactly on a request, the next one reads 0
    // and drains.
    if (got < wanted)
        self->m_drain = pa_stream_drain(stream, &MinimalPlayer::drained, self);
}

void MinimalPlayer::drained(pa_stream *, int, void *userdata)
{
    static_cast<MinimalPlayer *>(userdata)->m_finished = true;
}

VolumeWatch::VolumeWatch(PulseConnection &connection, uint32_t stream) : m_connection(connection), m_stream(stream) {}

VolumeWatch::~VolumeWatch()
{
    if (!m_started)
        return;
    PulseConnection::Lock lock(m_connection);
    // The context keeps a single subscribe callback with a pointer to this object. It is removed
    // only if start() succeeded and the context is still usable.
    if (m_connection.ready())
        pa_context_set_subscribe_callback(m_connection.context(), nullptr, nullptr);
}

bool VolumeWatch::start()
{
    m_started = m_connection.runSync([this](pa_context *context) {
        // Installed before subscribing, so no event can arrive unheard. It replaces the callback
        // of any other watch on the same connection.
        pa_context_set_subscribe_callback(context, &VolumeWatch::event, this);
        return pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
    });
    return m_started;
}

void VolumeWatch::reset()
{
    std::lock_guard lock(m_mutex);
    m_changes.clear();
}

std::optional<Clock::time_point> VolumeWatch::firstAtLeast(pa_volume_t volume, Clock::time_point after) const
{
    std::lock_guard lock(m_mutex);
    // Changes are stored in the order they were seen, so the first match is the earliest.
    for (const Change &change : m_changes)
        if (change.volume >= volume && change.at >= after)
            return change.at;
    return std::nullopt;
}

std::optional<pa_volume_t> VolumeWatch::volumeAt(Clock::time_point at) const
{
    std::lock_guard lock(m_mutex);
    std::optional<pa_volume_t> volume;
    // Keeps the last change not later than `at`. With 30000 seen at 10 ms and 40000 at 20 ms,
    // asking for 15 ms gives 30000 and asking for 5 ms gives none.
    for (const Change &change : m_changes) {
        if (change.at > at)
            break;
        volume = change.volume;
    }
    return volume;
}

void VolumeWatch::event(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata)
{
    auto *self = static_cast<VolumeWatch *>(userdata);
    // The mask strips the facility bits from the type. The subscription covers sink inputs only,
    // so the index is enough to tell the stream.
    if (index != self->m_stream || (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    // However many changes arrive during a lookup, they collapse into one further lookup after it.
    if (self->m_querying)
        self->m_queryAgain = true;
    else
        self->query(context);
}

void VolumeWatch::query(pa_context *context)
{
    // Without an operation no answer will come, so m_querying stays false and the next event can
    // try again. The unref gives up only this reference; the callback still runs.
    if (pa_operation *op = pa_context_get_sink_input_info(context, m_stream, &VolumeWatch::info, this)) {
        m_querying = true;
        pa_operation_unref(op);
    }
}

void VolumeWatch::info(pa_context *context, const pa_sink_input_info *stream, int eol, void *userdata)
{
    auto *self = static_cast<VolumeWatch *>(userdata);
    // Called once with the stream's data and once more to end the list, or only with an error when
    // the stream is gone. The time noted is that of the answer, not of the event.
    if (eol == 0 && stream) {
        std::lock_guard lock(self->m_mutex);
        self->m_changes.push_back({Clock::now(), pa_cvolume_max(&stream->volume)});
        return;
    }
    // The lookup is over: a change that came meanwhile is looked up now.
    self->m_querying = false;
    // The flag is cleared before the new lookup, so a change during that one asks for another.
    if (std::exchange(self->m_queryAgain, false))
        self->query(context);
}

std::optional<uint32_t> streamOfProcess(PulseConnection &connection, qint64 pid)
{
    // The pid is kept as text because the property list holds it as a string. The first stream
    // that matches wins.
    struct Search {
        QByteArray pid;
        std::optional<uint32_t> found;
    } search{QByteArray::number(pid), std::nullopt};
    connection.runSync([&search](pa_context *context) {
        return pa_context_get_sink_input_info_list(
            context,
            [](pa_context *, const pa_sink_input_info *stream, int eol, void *userdata) {
                auto *search = static_cast<Search *>(userdata);
                if (eol != 0 || !stream || search->found)
                    return;
                const char *owner = pa_proplist_gets(stream->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                if (owner && search->pid == owner)
                    search->found = stream->index;
            },
            &search);
    });
    return search.found;
}

std::optional<pa_volume_t> streamVolume(PulseConnection &connection, uint32_t stream)
{
    std::optional<pa_volume_t> volume;
    connection.runSync([stream, &volume](pa_context *context) {
        return pa_context_get_sink_input_info(
            context, stream,
            [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
                if (eol == 0 && info)
                    *static_cast<std::optional<pa_volume_t> *>(userdata) = pa_cvolume_max(&info->volume);
            },
            &volume);
    });
    return volume;
}

bool setStreamVolume(PulseConnection &connection, uint32_t stream, pa_volume_t volume)
{
    pa_cvolume all;
    // Gives both channels of a stereo stream the same level.
    pa_cvolume_set(&all, 2, volume);
    return connection.runSync([stream, &all](pa_context *context) {
        return pa_context_set_sink_input_volume(context, stream, &all, nullptr, nullptr);
    });
}

QString serverKind(PulseConnection &connection)
{
    QString name;
    connection.runSync([&name](pa_context *context) {
        return pa_context_get_server_info(
            context,
            [](pa_context *, const pa_server_info *info, void *userdata) {
                if (info && info->server_name)
                    *static_cast<QString *>(userdata) = QString::fromUtf8(info->server_name);
            },
            &name);
    });
    // The server's name may hold more than the word looked for, hence the search inside it. A
    // query without an answer leaves the name empty and so gives "PulseAudio".
    return name.contains("PipeWire", Qt::CaseInsensitive) ? QStringLiteral("PipeWire") : QStringLiteral("PulseAudio");
}

double sinkLatencyMs(PulseConnection &connection)
{
    double latency = NAN;
    connection.runSync([&latency](pa_context *context) {
        return pa_context_get_sink_info_by_name(
            context, "out",
            [](pa_context *, const pa_sink_info *sink, int eol, void *userdata) {
                // libpulse counts in microseconds: 25000 becomes 25.0 ms.
                if (eol == 0 && sink)
                    *static_cast<double *>(userdata) = double(sink->latency) / 1000.0;
            },
            &latency);
    });
    return latency;
}

} // namespace vx::bench
