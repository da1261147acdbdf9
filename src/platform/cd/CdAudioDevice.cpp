#include "platform/cd/CdAudioDevice.h"

#include "platform/Log.h"
#include "platform/Threads.h"
#include "platform/cd/CdDisc.h"
#include "platform/pulse/PlaybackStream.h"
#include "platform/pulse/PulseConnection.h"

#define DO_NOT_WANT_PARANOIA_COMPATIBILITY // keep paranoia's old short names (TOC, cdda_read...) out
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <pulse/channelmap.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vx {

namespace {

constexpr size_t sectorBytes = CDIO_CD_FRAMESIZE_RAW; // 588 frames of s16 stereo at 44.1 kHz
constexpr size_t frameBytes = 4;
// About one second between the reader and the stream: enough to ride out a slow read, and all of it
// is dropped on stop.
constexpr size_t bufferSectors = 75;
constexpr pa_usec_t targetLatency = 100 * PA_USEC_PER_MSEC;
// How soon a stream the reader could not keep fed looks for data again.
constexpr pa_usec_t starvedRetry = 10 * PA_USEC_PER_MSEC;
// A reader that delivers nothing for this long is stuck on an unreadable stretch: the play fails.
constexpr auto readerStallLimit = std::chrono::seconds(15);
// A reader busy in one long read is given this long to notice a stop, then left to finish alone.
constexpr auto readerStopWait = std::chrono::milliseconds(1000);

// What a reader's paranoia callback needs, set for the reader's own thread: the callback carries no
// context of ours.
struct ReadProgress {
    lsn_t wanted = 0;                                     // the sector being read
    lsn_t firstError = std::numeric_limits<lsn_t>::max(); // the first sector a read failed at
    const std::atomic<bool> *stopping = nullptr;
};
thread_local ReadProgress *readProgress = nullptr;

void paranoiaEvent(long position, paranoia_cb_mode_t event)
{
    ReadProgress *progress = readProgress;
    if (!progress)
        return;
    bool giveUp = progress->stopping->load();
    if (event == PARANOIA_CB_READERR) {
        // `position` counts 16-bit words from the start of the disc: the first sector that failed.
        const lsn_t sector = lsn_t(position / CD_FRAMEWORDS);
        progress->firstError = std::min(progress->firstError, sector);
        giveUp = giveUp || sector <= progress->wanted;
    }
    // When every read of a block fails, paranoia retries without end unless the medium is gone, which
    // it learns from errno: claiming so makes the read return at once, with nothing.
    if (giveUp)
        errno = ENOMEDIUM;
}

} // namespace

// What a reader hands to the stream: a ring of sectors, filled by the reader thread and emptied by the
// mainloop thread. The reader never touches the sound server, so it may outlive the device when a read
// hangs.
struct CdAudioDevice::Reader {
    std::shared_ptr<CdDisc> disc;
    lsn_t firstSector = 0;
    lsn_t lastSector = -1;

    std::mutex mutex;
    std::condition_variable changed; // room in the ring, a stop, or the reader's end
    std::vector<char> ring = std::vector<char>(bufferSectors * sectorBytes);
    size_t head = 0;
    size_t used = 0;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    bool atEnd = false;  // every sector is in the ring, or reading broke off
    bool failed = false; // reading broke off
    std::atomic<bool> stopping = false;
    bool exited = false;

    static void run(std::shared_ptr<Reader> self);
    bool put(const char *sector);
    void end(bool readFailed);
};

void CdAudioDevice::Reader::run(std::shared_ptr<Reader> self)
{
    ReadProgress progress;
    progress.stopping = &self->stopping;
    readProgress = &progress;
    cdrom_paranoia_t *paranoia = cdio_paranoia_init(self->disc->drive);
    bool failed = !paranoia;
    if (paranoia) {
        // Single reads, as playing in time needs them: verification reads everything at least twice,
        // and retries a stretch that cannot be read inside one call for as long as it takes.
        cdio_paranoia_modeset(paranoia, PARANOIA_MODE_DISABLE);
        failed = cdio_paranoia_seek(paranoia, self->firstSector, SEEK_SET) < 0;
    }
    for (lsn_t sector = self->firstSector; !failed && sector <= self->lastSector; ++sector) {
        progress.wanted = sector;
        const int16_t *samples = cdio_paranoia_read(paranoia, &paranoiaEvent);
        // Paranoia fills what it could not read with silence; a read error there ends the play.
        if (!samples || sector >= progress.firstError) {
            failed = true;
            break;
        }
        if (!self->put(reinterpret_cast<const char *>(samples)))
            break; // stopped
    }
    if (paranoia)
        cdio_paranoia_free(paranoia);
    readProgress = nullptr;
    self->end(failed);
}

// Reader thread: waits for room and appends one sector. False once the play is stopped.
bool CdAudioDevice::Reader::put(const char *sector)
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping || used + sectorBytes <= ring.size(); });
    if (stopping)
        return false;
    const size_t tail = (head + used) % ring.size();
    const size_t before = std::min(sectorBytes, ring.size() - tail);
    std::memcpy(ring.data() + tail, sector, before);
    std::memcpy(ring.data(), sector + before, sectorBytes - before);
    used += sectorBytes;
    lastProgress = std::chrono::steady_clock::now();
    return true;
}

void CdAudioDevice::Reader::end(bool readFailed)
{
    {
        std::lock_guard lock(mutex);
        atEnd = true;
        failed = readFailed;
        exited = true;
    }
    changed.notify_all();
}

// One play: its reader thread and its stream.
struct CdAudioDevice::Playback {
    explicit Playback(PulseConnection &connection) : connection(connection), stream(connection) {}

    PulseConnection &connection;
    std::shared_ptr<Reader> reader;
    std::thread thread;
    PlaybackStream stream;

    // Mainloop thread: hands the server up to `bytes` of what the reader has ready, without waiting for
    // it. Once the reader is done and all is handed over, the play ends when all is heard; while the
    // reader lags behind, looks again shortly.
    void fill(size_t bytes)
    {
        VX_ASSERT_MAINLOOP_THREAD(connection);
        bytes -= bytes % frameBytes;
        bool allWritten = false;
        bool failed = false;
        bool stalled = false;
        {
            std::lock_guard lock(reader->mutex);
            while (bytes > 0 && reader->used > 0) {
                const size_t chunk = std::min({bytes, reader->used, reader->ring.size() - reader->head});
                if (!stream.write(reader->ring.data() + reader->head, chunk))
                    return; // the play broke off
                reader->head = (reader->head + chunk) % reader->ring.size();
                reader->used -= chunk;
                bytes -= chunk;
            }
            allWritten = reader->atEnd && reader->used == 0;
            failed = reader->failed;
            stalled = !reader->atEnd && reader->used == 0
                      && std::chrono::steady_clock::now() - reader->lastProgress > readerStallLimit;
        }
        reader->changed.notify_all();
        if (stalled)
            stream.fail();
        else if (allWritten)
            stream.endOfData(failed);
        else if (bytes > 0)
            stream.feedAgainIn(starvedRetry);
    }
};

CdAudioDevice::CdAudioDevice(PulseConnection &connection, const QString &cdDevice, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_cdDevice(cdDevice)
{
    // Before any opener thread runs, so libcdio's lazy set-up never races.
    setUpCdio();
}

CdAudioDevice::~CdAudioDevice()
{
    close();
}

int CdAudioDevice::open(const QString &)
{
    VX_ASSERT_UI_THREAD();
    close();
    m_lastError.clear();
    const int error = openDisc();
    m_open = error == mci::NoError;
    return error;
}

// Opens the disc on a thread of its own and waits a bounded time for it: a drive that does not answer
// costs a wait, never a hang. An answer that comes too late is dropped by that thread.
int CdAudioDevice::openDisc()
{
    struct Job {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<OpenedDisc> result;
    };
    auto job = std::make_shared<Job>();
    std::thread opener;
    try {
        opener = std::thread([job, device = m_cdDevice] {
            OpenedDisc opened = openCdDisc(device);
            std::lock_guard lock(job->mutex);
            job->result = std::move(opened);
            job->done.notify_all();
        });
    } catch (const std::system_error &error) {
        m_lastError = QString::fromLocal8Bit(error.what());
        return mci::ErrHardware;
    }
    std::unique_lock lock(job->mutex);
    const auto answered = [&job] { return job->result.has_value(); };
    if (!job->done.wait_for(lock, std::chrono::milliseconds(openTimeoutMs), answered)) {
        lock.unlock();
        opener.detach();
        m_lastError = QStringLiteral("the CD drive did not answer in time");
        return mci::ErrDeviceNotReady;
    }
    OpenedDisc opened = std::move(*job->result);
    lock.unlock();
    opener.join();
    if (opened.error != mci::NoError) {
        m_lastError = opened.message;
        return opened.error;
    }
    m_disc = std::move(opened.disc);
    m_tracks = std::move(opened.tracks);
    m_fingerprint = imageFingerprint(m_cdDevice);
    return mci::NoError;
}

int CdAudioDevice::sectorRange(std::optional<qint64> from, std::optional<qint64> to, qint32 &first, qint32 &last)
{
    return cdSectorRange(m_tracks, from, to, first, last, m_lastError);
}

int CdAudioDevice::play(std::optional<qint64> from, std::optional<qint64> to)
{
    VX_ASSERT_UI_THREAD();
    m_lastError.clear();
    if (!m_open)
        return mci::ErrInvalidDeviceId;
    qint32 firstSector = 0;
    qint32 lastSector = 0;
    // A disc taken out or swapped since the last play, or a handle a hung reader kept: open the disc
    // afresh and take its table as it is now. No disc gives the open's error, and the device stays open
    // so a later play finds a disc put back.
    const bool reopen = !m_disc || discChanged(*m_disc, m_cdDevice, m_fingerprint);
    if (!reopen) {
        if (const int error = sectorRange(from, to, firstSector, lastSector))
            return error;
    }
    stop();
    if (reopen) {
        const bool hadDisc = !m_tracks.empty();
        m_disc.reset();
        m_tracks.clear();
        if (const int error = openDisc()) {
            if (hadDisc)
                qCWarning(lcCd).noquote() << "the disc was taken out or cannot be read:" << m_lastError;
            return error;
        }
        qCInfo(lcCd).noquote() << QStringLiteral("a disc of %1 tracks is in").arg(m_tracks.size());
        if (const int error = sectorRange(from, to, firstSector, lastSector))
            return error;
    }
    if (!m_connection.ensureConnected()) {
        m_lastError = QStringLiteral("no sound server: %1").arg(m_connection.lastError());
        return mci::ErrDeviceNotReady;
    }

    auto playback = std::make_unique<Playback>(m_connection);
    playback->reader = std::make_shared<Reader>();
    playback->reader->disc = m_disc;
    playback->reader->firstSector = firstSector;
    playback->reader->lastSector = lastSector;

    // Paranoia hands out samples in the host's byte order.
    PlaybackStream::Format format{{PA_SAMPLE_S16NE, 44100, 2}, {}, targetLatency};
    pa_channel_map_init_stereo(&format.map);
    Playback *play = playback.get();
    const int error = play->stream.start(
        format, QStringLiteral("CD Track %1").arg(from.value_or(1)).toUtf8(), "cd", this,
        [play](size_t bytes) { play->fill(bytes); }, [this](int notifyCode) { playFinished(notifyCode); }, m_lastError);
    if (error != mci::NoError)
        return error;
    try {
        playback->thread = std::thread(&Reader::run, playback->reader);
    } catch (const std::system_error &error) {
        m_lastError = QString::fromLocal8Bit(error.what());
        return mci::ErrHardware; // the stream goes with the playback
    }
    m_playback = std::move(playback);
    m_playLengthMs = qint64(lastSector - firstSector + 1) * 1000 / CDIO_CD_FRAMES_PER_SEC;
    return mci::NoError;
}

int CdAudioDevice::stop()
{
    VX_ASSERT_UI_THREAD();
    if (!m_open)
        return mci::ErrInvalidDeviceId;
    releasePlayback();
    return mci::NoError;
}

void CdAudioDevice::close()
{
    VX_ASSERT_UI_THREAD();
    releasePlayback();
    m_disc.reset();
    m_tracks.clear();
    m_open = false;
}

int CdAudioDevice::mode() const
{
    if (!m_open)
        return mci::ModeNotReady;
    return m_playback ? mci::ModePlay : mci::ModeStop;
}

int CdAudioDevice::tracks() const
{
    return m_open ? int(m_tracks.size()) : 0;
}

void CdAudioDevice::releasePlayback()
{
    if (!m_playback)
        return;
    Playback &playback = *m_playback;
    // Silence first: what the server holds is dropped, and no callback reaches the playback after; a
    // notice already queued is dropped too.
    playback.stream.release();

    // The reader sees the stop between two sectors. One that hangs in a read of a failing drive is
    // left to finish alone with its handle; the next play opens the disc again.
    Reader &reader = *playback.reader;
    bool exited;
    {
        std::unique_lock lock(reader.mutex);
        reader.stopping = true;
        reader.changed.notify_all();
        exited = reader.changed.wait_for(lock, readerStopWait, [&reader] { return reader.exited; });
    }
    if (exited) {
        playback.thread.join();
    } else {
        playback.thread.detach();
        m_disc.reset();
    }
    m_playback.reset();
}

void CdAudioDevice::playFinished(int notifyCode)
{
    VX_ASSERT_UI_THREAD();
    releasePlayback();
    if (playEnded)
        playEnded(notifyCode);
}

} // namespace vx
