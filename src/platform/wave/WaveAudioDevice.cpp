#include "platform/wave/WaveAudioDevice.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseStreams.h"
#include "platform/wave/WaveReader.h"

#include <QFileInfo>
#include <QMetaObject>

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <vector>

namespace vx {

namespace {

// A quarter of a second in the server's buffer. A play still starts as soon as that is filled, its drain
// still ends with the last sample heard and a stop still flushes at once; a smaller buffer only makes us,
// and the sound server with us, wake far more often (at 50 ms a play cost about three times the CPU).
constexpr pa_usec_t targetLatency = 250 * PA_USEC_PER_MSEC;
constexpr sf_count_t blockFrames = 4096;


} // namespace

// One play: its decoder and its stream. While the stream lives, only the mainloop thread (or the UI
// thread holding the mainloop lock) touches it.
struct WaveAudioDevice::Playback {
    WaveAudioDevice *device = nullptr;
    quint64 generation = 0;
    WaveReader reader;
    int channels = 0;
    pa_stream *stream = nullptr;
    pa_operation *drain = nullptr;
    std::vector<float> buffer;
    bool atEnd = false;
    bool readFailed = false;
    bool finished = false;

    // Mainloop thread: tells the UI thread once that this play ended.
    void finish(int notifyCode)
    {
        if (finished)
            return;
        finished = true;
        WaveAudioDevice *target = device;
        const quint64 playGeneration = generation;
        QMetaObject::invokeMethod(
            target, [target, playGeneration, notifyCode] { target->playFinished(playGeneration, notifyCode); },
            Qt::QueuedConnection);
    }

    // Mainloop thread: decodes up to `bytes` and hands them to the server. At the end of the data (a
    // file shorter than its header says ends there too, normally) drains the stream; a read error also
    // ends the data there, and the play is reported as broken off once what was read has played.
    void fill(size_t bytes)
    {
        const size_t frameBytes = size_t(channels) * sizeof(float);
        sf_count_t wanted = std::max<sf_count_t>(1, sf_count_t(bytes / frameBytes));
        while (wanted > 0 && !atEnd) {
            const sf_count_t chunk = std::min(wanted, blockFrames);
            const sf_count_t got = reader.readFrames(buffer.data(), chunk);
            if (got > 0
                && pa_stream_write(stream, buffer.data(), size_t(got) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE)
                       < 0) {
                atEnd = true; // nothing more to write: the play broke off
                finish(mci::NotifyFailure);
                return;
            }
            wanted -= got;
            atEnd = got < chunk || reader.rangeEnded();
        }
        if (atEnd && !drain) {
            readFailed = reader.readFailed();
            drain = pa_stream_drain(stream, &Playback::drained, this);
            if (!drain)
                finish(mci::NotifyFailure);
        }
    }

    static void writable(pa_stream *, size_t bytes, void *self)
    {
        static_cast<Playback *>(self)->fill(bytes);
    }

    // The drain's answer comes once the server has played the last sample: the true end of the play.
    static void drained(pa_stream *, int success, void *self)
    {
        auto *playback = static_cast<Playback *>(self);
        playback->finish(success && !playback->readFailed ? mci::NotifySuccessful : mci::NotifyFailure);
    }

    static void stateChanged(pa_stream *stream, void *self)
    {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            static_cast<Playback *>(self)->finish(mci::NotifyFailure);
    }
};

WaveAudioDevice::WaveAudioDevice(PulseConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
}

WaveAudioDevice::~WaveAudioDevice()
{
    close();
}

int WaveAudioDevice::open(const QString &fileName)
{
    close();
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists()) {
        m_lastError = QStringLiteral("file not found: %1").arg(fileName);
        return mci::ErrFileNotFound;
    }
    // Opening validates the whole header; the samples are read only while playing.
    WaveReader reader;
    if (!reader.open(fileName)) {
        m_lastError = reader.errorString();
        return mci::ErrInvalidFile;
    }
    const SF_INFO sfInfo = reader.info();
    if (sfInfo.channels <= 0 || sfInfo.channels > int(PA_CHANNELS_MAX) || sfInfo.samplerate <= 0
        || sfInfo.samplerate > int(PA_RATE_MAX) || sfInfo.frames < 0) {
        m_lastError = QStringLiteral("unplayable format: %1 channels at %2 Hz")
                          .arg(sfInfo.channels)
                          .arg(sfInfo.samplerate);
        return mci::ErrInvalidFile;
    }
    m_fileName = fileName;
    m_info = sfInfo;
    return mci::NoError;
}

int WaveAudioDevice::play(std::optional<qint64> from, std::optional<qint64> to)
{
    if (m_fileName.isEmpty())
        return mci::ErrInvalidDeviceId;
    const qint64 lengthMs = length();
    const qint64 startMs = from.value_or(0);
    const qint64 endMs = to.value_or(lengthMs);
    if (startMs < 0 || startMs > lengthMs || endMs < startMs || endMs > lengthMs)
        return mci::ErrOutOfRange;

    stop();
    if (!m_connection.ensureConnected()) {
        m_lastError = m_connection.lastError();
        return mci::ErrDeviceNotReady;
    }

    auto playback = std::make_unique<Playback>();
    if (!playback->reader.open(m_fileName)) {
        m_lastError = playback->reader.errorString();
        return QFileInfo::exists(m_fileName) ? mci::ErrInvalidFile : mci::ErrFileNotFound;
    }
    const SF_INFO &sfInfo = playback->reader.info();
    if (sfInfo.channels != m_info.channels || sfInfo.samplerate != m_info.samplerate) {
        m_lastError = QStringLiteral("the file changed since it was opened");
        return mci::ErrInvalidFile;
    }
    if (!playback->reader.setRangeMs(startMs, to ? std::optional(endMs) : std::nullopt)) {
        m_lastError = playback->reader.errorString();
        return mci::ErrOutOfRange;
    }
    playback->device = this;
    playback->generation = ++m_generation;
    playback->channels = sfInfo.channels;
    playback->buffer.resize(size_t(blockFrames) * size_t(sfInfo.channels));

    // Float samples, so float files keep their full range; the server converts rate and channels.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(sfInfo.samplerate), uint8_t(sfInfo.channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, unsigned(sfInfo.channels), PA_CHANNEL_MAP_WAVEEX);

    // The mixer finds our message streams by "vantorix.line"; no media.role, which it uses for others' streams.
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, QFileInfo(m_fileName).fileName().toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vantorix");
    pa_proplist_sets(props, "vantorix.line", "wave");

    PulseConnection::Lock lock(m_connection);
    if (!m_connection.ready()) {
        pa_proplist_free(props);
        m_lastError = QStringLiteral("the sound server went away");
        return mci::ErrDeviceNotReady;
    }
    pa_context *context = m_connection.context();
    playback->stream = pa_stream_new_with_proplist(context, nullptr, &spec, &map, props); // named by media.name
    pa_proplist_free(props);
    if (!playback->stream) {
        m_lastError = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        return mci::ErrHardware;
    }
    pa_stream_set_state_callback(playback->stream, &Playback::stateChanged, playback.get());
    pa_stream_set_write_callback(playback->stream, &Playback::writable, playback.get());

    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(targetLatency, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(playback->stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
        < 0) {
        m_lastError = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        discardStream(playback->stream);
        playback->stream = nullptr;
        return mci::ErrHardware;
    }
    m_playback = std::move(playback);
    return mci::NoError;
}

int WaveAudioDevice::stop()
{
    if (m_fileName.isEmpty())
        return mci::ErrInvalidDeviceId;
    releasePlayback();
    return mci::NoError;
}

void WaveAudioDevice::close()
{
    releasePlayback();
    m_fileName.clear();
    m_info = SF_INFO{};
}

int WaveAudioDevice::mode() const
{
    if (m_fileName.isEmpty())
        return mci::ModeNotReady;
    return m_playback ? mci::ModePlay : mci::ModeStop;
}

qint64 WaveAudioDevice::length() const
{
    return WaveReader::lengthMs(m_info);
}

void WaveAudioDevice::releasePlayback()
{
    if (!m_playback)
        return;
    {
        PulseConnection::Lock lock(m_connection);
        if (m_playback->drain) {
            if (pa_operation_get_state(m_playback->drain) == PA_OPERATION_RUNNING)
                pa_operation_cancel(m_playback->drain);
            pa_operation_unref(m_playback->drain);
        }
        if (m_playback->stream)
            discardStream(m_playback->stream);
    }
    // No callback can reach the playback any more; a notice already queued finds no current play.
    m_playback.reset();
}

void WaveAudioDevice::playFinished(quint64 generation, int notifyCode)
{
    if (!m_playback || m_playback->generation != generation)
        return;
    releasePlayback();
    if (playEnded)
        playEnded(notifyCode);
}

} // namespace vx
