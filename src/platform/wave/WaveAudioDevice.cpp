#include "platform/wave/WaveAudioDevice.h"

#include "platform/Threads.h"
#include "platform/pulse/PlaybackStream.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/wave/WaveReader.h"

#include <QFileInfo>

#include <pulse/channelmap.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace vx {

namespace {

// A quarter of a second in the server's buffer. A play still starts as soon as that is filled, its drain
// still ends with the last sample heard and a stop still flushes at once; a smaller buffer only makes us,
// and the sound server with us, wake far more often (at 50 ms a play cost about three times the CPU).
constexpr pa_usec_t targetLatency = 250 * PA_USEC_PER_MSEC;
constexpr sf_count_t blockFrames = 4096;

} // namespace

// One play: its decoder and its stream. The decoder is used on the mainloop thread only.
struct WaveAudioDevice::Playback {
    explicit Playback(PulseConnection &connection) : connection(connection), stream(connection) {}

    PulseConnection &connection;
    WaveReader reader;
    int channels = 0;
    float gain = 1.0f; // on the samples; the loudness evening keeps them below full scale
    std::vector<float> buffer;
    PlaybackStream stream;

    // Mainloop thread: decodes up to `bytes` and hands them to the server. At the end of the data (a
    // file shorter than its header says ends there too, normally) the play ends once all is heard; a read
    // error also ends the data there, and the play is reported as broken off.
    void fill(size_t bytes)
    {
        VX_ASSERT_MAINLOOP_THREAD(connection);
        const size_t frameBytes = size_t(channels) * sizeof(float);
        sf_count_t wanted = std::max<sf_count_t>(1, sf_count_t(bytes / frameBytes));
        bool atEnd = false;
        while (wanted > 0 && !atEnd) {
            const sf_count_t chunk = std::min(wanted, blockFrames);
            const sf_count_t got = reader.readFrames(buffer.data(), chunk);
            if (got > 0 && gain != 1.0f)
                for (float &sample : std::span(buffer.data(), size_t(got) * size_t(channels)))
                    sample *= gain;
            if (got > 0 && !stream.write(buffer.data(), size_t(got) * frameBytes))
                return; // the play broke off
            wanted -= got;
            atEnd = got < chunk || reader.rangeEnded();
        }
        if (atEnd)
            stream.endOfData(reader.readFailed());
    }
};

WaveAudioDevice::WaveAudioDevice(PulseConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
}

WaveAudioDevice::~WaveAudioDevice()
{
    close();
}

int WaveAudioDevice::open(const QString &fileName)
{
    VX_ASSERT_UI_THREAD();
    close();
    m_lastError.clear();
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
        m_lastError =
            QStringLiteral("unplayable format: %1 channels at %2 Hz").arg(sfInfo.channels).arg(sfInfo.samplerate);
        return mci::ErrInvalidFile;
    }
    m_fileName = fileName;
    m_info = sfInfo;
    return mci::NoError;
}

int WaveAudioDevice::play(std::optional<qint64> from, std::optional<qint64> to)
{
    VX_ASSERT_UI_THREAD();
    m_lastError.clear();
    if (m_fileName.isEmpty())
        return mci::ErrInvalidDeviceId;
    const qint64 lengthMs = length();
    const qint64 startMs = from.value_or(0);
    const qint64 endMs = to.value_or(lengthMs);
    if (startMs < 0 || startMs > lengthMs || endMs < startMs || endMs > lengthMs) {
        m_lastError = QStringLiteral("no such range in a file of %1 ms").arg(lengthMs);
        return mci::ErrOutOfRange;
    }

    stop();
    if (!m_connection.ensureConnected()) {
        m_lastError = QStringLiteral("no sound server: %1").arg(m_connection.lastError());
        return mci::ErrDeviceNotReady;
    }

    auto playback = std::make_unique<Playback>(m_connection);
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
    playback->channels = sfInfo.channels;
    playback->gain = m_gain;
    playback->buffer.resize(size_t(blockFrames) * size_t(sfInfo.channels));

    // Float samples, so float files keep their full range; the server converts rate and channels.
    PlaybackStream::Format format{
        {PA_SAMPLE_FLOAT32NE, uint32_t(sfInfo.samplerate), uint8_t(sfInfo.channels)}, {}, targetLatency};
    pa_channel_map_init_extend(&format.map, unsigned(sfInfo.channels), PA_CHANNEL_MAP_WAVEEX);
    Playback *play = playback.get();
    const int error = play->stream.start(
        format, QFileInfo(m_fileName).fileName().toUtf8(), "wave", this, [play](size_t bytes) { play->fill(bytes); },
        [this](int notifyCode) { playFinished(notifyCode); }, m_lastError);
    if (error != mci::NoError)
        return error;
    m_playback = std::move(playback);
    m_playLengthMs = endMs - startMs;
    return mci::NoError;
}

int WaveAudioDevice::stop()
{
    VX_ASSERT_UI_THREAD();
    if (m_fileName.isEmpty())
        return mci::ErrInvalidDeviceId;
    releasePlayback();
    return mci::NoError;
}

void WaveAudioDevice::close()
{
    VX_ASSERT_UI_THREAD();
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

void WaveAudioDevice::setGainDb(double gainDb)
{
    m_gain = float(std::pow(10.0, gainDb / 20.0));
}

qint64 WaveAudioDevice::length() const
{
    return WaveReader::lengthMs(m_info);
}

void WaveAudioDevice::releasePlayback()
{
    // No callback reaches the playback after its stream is released; a notice already queued is dropped.
    if (m_playback)
        m_playback->stream.release();
    m_playback.reset();
}

void WaveAudioDevice::playFinished(int notifyCode)
{
    VX_ASSERT_UI_THREAD();
    releasePlayback();
    if (playEnded)
        playEnded(notifyCode);
}

} // namespace vx
