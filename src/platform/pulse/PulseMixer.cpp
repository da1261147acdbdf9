#include "platform/pulse/PulseMixer.h"

#include "platform/Threads.h"
#include "platform/pulse/PulseConnection.h"

#include <pulse/def.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

using namespace mixerline;

constexpr quint32 openHandle = 1;

// Our own streams name their line in this property; streams without it are other applications'.
constexpr const char *lineProperty = "vantorix.line";

// The server refers to its default sink by this name in every request that takes a sink name.
constexpr const char *defaultSink = "@DEFAULT_SINK@";

bool isStreamLine(quint32 line)
{
    return line == WaveOut || line == CompactDisc || line == Auxiliary || line == Telephone || line == PCSpeaker;
}

// The lineProperty value of our own streams of a line; null for other lines.
const char *ourLineName(quint32 line)
{
    return line == WaveOut ? "wave" : line == CompactDisc ? "cd" : nullptr;
}

bool isCaptureLine(quint32 line)
{
    return line == Line || line == Microphone || line == Digital;
}

// 65535 is the server's 100 %, rounded both ways so a value read back is the value set.
pa_volume_t toServerVolume(quint32 value)
{
    const quint64 clamped = std::min(value, FullScale);
    return pa_volume_t((clamped * PA_VOLUME_NORM + FullScale / 2) / FullScale);
}

quint32 fromServerVolume(pa_volume_t volume)
{
    const quint64 scaled = (quint64(volume) * FullScale + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return quint32(std::min<quint64>(scaled, FullScale));
}

void noteSuccess(pa_context *, int success, void *ok)
{
    *static_cast<bool *>(ok) = success != 0;
}

// Servers convert volumes to their own form and back (PipeWire keeps floats): what they report of a volume
// we set may differ by a few units.
constexpr pa_volume_t sameVolumeTolerance = PA_VOLUME_NORM / 1000;

bool nearlyEqual(pa_volume_t a, pa_volume_t b)
{
    return (a > b ? a - b : b - a) <= sameVolumeTolerance;
}

bool nearlyEqual(const pa_cvolume &a, const pa_cvolume &b)
{
    if (a.channels != b.channels)
        return false;
    for (unsigned channel = 0; channel < a.channels; ++channel)
        if (!nearlyEqual(a.values[channel], b.values[channel]))
            return false;
    return true;
}

// A stream's own volume at a line level: each channel scaled linearly on the server's volume scale, the
// same scale the line's levels map onto, so a level of 0.2 of full gives 0.2 of the own volume.
pa_cvolume scaled(const pa_cvolume &own, quint32 level)
{
    pa_cvolume volume = own;
    for (unsigned channel = 0; channel < own.channels; ++channel)
        volume.values[channel] = pa_volume_t((quint64(own.values[channel]) * level + FullScale / 2) / FullScale);
    return volume;
}

// How long a volume we set is still recognised as ours when the server reports it (a report may lag
// behind our later sets on a busy server), and how many of them are remembered per stream.
constexpr qint64 recentSetMs = 3000;
constexpr size_t recentSetsKept = 512;
constexpr size_t maxProgramsRemembered = 256;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

PulseMixer::PulseMixer(PulseConnection &server, PulseConnection &streams) : m_server(server), m_streams(streams) {}

PulseMixer::~PulseMixer()
{
    VX_ASSERT_UI_THREAD();
    PulseConnection::Lock lock(m_server);
    if (m_context && m_context == m_server.context() && m_server.ready())
        giveBackVolumes();
    releaseContext();
}

int PulseMixer::open(quint32 *handle)
{
    VX_ASSERT_UI_THREAD();
    if (!handle)
        return MixerBadParameter;
    if (!connect())
        return MixerNoDriver;
    PulseConnection::Lock lock(m_server);
    if (!answers())
        return MixerNoDriver;
    m_handle = openHandle;
    *handle = m_handle;
    return 0;
}

quint32 PulseMixer::findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType)
{
    VX_ASSERT_UI_THREAD();
    if (!validHandle(handle) || controlType != VolumeControl || !connect())
        return 0;
    PulseConnection::Lock lock(m_server);
    // A line of streams is there even while none of its streams plays: it keeps a level for them.
    if (isStreamLine(componentType))
        return answers() ? componentType : 0;
    return findDevice(componentType) ? componentType : 0;
}

bool PulseMixer::setValue(quint32 handle, quint32 controlId, quint32 value)
{
    VX_ASSERT_UI_THREAD();
    if (!validHandle(handle) || !connect())
        return false;
    if (const char *ours = ourLineName(controlId)) {
        // Not nested in the mixer's lock: a wait on one connection must not keep the other's lock held.
        PulseConnection::Lock streamsLock(m_streams);
        m_streams.setStartVolume(ours, toServerVolume(value));
    }
    PulseConnection::Lock lock(m_server);
    if (isStreamLine(controlId)) {
        m_levels[controlId] = std::min(value, FullScale);
        if (ourLineName(controlId))
            return applyOurLevel(controlId);
        // A fade's steps go out without waiting for each answer. While the server is behind by
        // maxSetsInFlight, a step only updates the level: the next answer sends the latest one, so a busy
        // server gets fewer steps, never a queue of stale ones, and the last level always arrives.
        dropAnsweredSets();
        if (m_setsInFlight.size() < maxSetsInFlight)
            applyOtherLevels();
        else
            m_behind = true;
        if (m_server.ready() && m_server.answering())
            return true;
        m_lastError = m_server.ready() ? QStringLiteral("the sound server did not answer in time")
                                       : QStringLiteral("the connection to the sound server was lost");
        return false;
    }
    const std::optional<Device> device = findDevice(controlId);
    if (!device)
        return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, device->volume.channels, toServerVolume(value));
    bool ok = false;
    pa_operation *op =
        device->isSource
            ? pa_context_set_source_volume_by_name(m_context, device->name.constData(), &volume, &noteSuccess, &ok)
            : pa_context_set_sink_volume_by_name(m_context, device->name.constData(), &volume, &noteSuccess, &ok);
    if (!m_server.waitOperation(op)) {
        m_lastError = m_server.lastError();
        return false;
    }
    if (!ok)
        m_lastError = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
    return ok;
}

std::optional<quint32> PulseMixer::value(quint32 handle, quint32 controlId)
{
    VX_ASSERT_UI_THREAD();
    if (!validHandle(handle) || !connect())
        return std::nullopt;
    PulseConnection::Lock lock(m_server);
    if (isStreamLine(controlId)) {
        if (m_levels.contains(controlId) || !ourLineName(controlId))
            return answers() ? std::optional<quint32>(levelOf(controlId)) : std::nullopt;
        const std::optional<pa_cvolume> volume = firstOurStreamVolume(controlId);
        if (!volume)
            return std::nullopt;
        return volume->channels ? fromServerVolume(pa_cvolume_max(&*volume)) : FullScale;
    }
    const std::optional<Device> device = findDevice(controlId);
    if (!device)
        return std::nullopt;
    return fromServerVolume(pa_cvolume_max(&device->volume));
}

bool PulseMixer::settle()
{
    VX_ASSERT_UI_THREAD();
    PulseConnection::Lock lock(m_server);
    bool answered = true;
    while (answered && (m_behind || !m_setsInFlight.empty())) {
        if (m_setsInFlight.empty()) {
            applyOtherLevels();
            if (m_setsInFlight.empty())
                break; // nothing left to change: every stream is at its level
            continue;
        }
        // The server answers in order: once the last change is answered, all before it are. Its answer may
        // send the latest levels, which the next round waits for.
        pa_operation *last = m_setsInFlight.back();
        m_setsInFlight.pop_back();
        answered = m_server.waitOperation(last);
        dropAnsweredSets();
    }
    m_behind = false;
    waitForSets(0);
    if (!answered)
        m_lastError = m_server.lastError();
    return answered;
}

size_t PulseMixer::trackedStreams() const
{
    PulseConnection::Lock lock(m_server);
    return m_others.size() + m_pending.size();
}

quint64 PulseMixer::streamSetsSent() const
{
    PulseConnection::Lock lock(m_server);
    return m_streamSetsSent;
}

quint32 PulseMixer::captureLineOfPort(const char *portName, quint32 portType)
{
    switch (portType) {
    case PA_DEVICE_PORT_TYPE_LINE:
        return Line;
    case PA_DEVICE_PORT_TYPE_MIC:
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSET:
        return Microphone;
    case PA_DEVICE_PORT_TYPE_SPDIF:
        return Digital;
    default:
        break;
    }
    // Servers before 14.0, and drivers that leave the type unknown, still name their ports.
    const QByteArray name = QByteArray(portName).toLower();
    if (name.contains("iec958") || name.contains("spdif"))
        return Digital;
    if (name.contains("mic"))
        return Microphone;
    if (name.contains("line"))
        return Line;
    return 0;
}

bool PulseMixer::connect()
{
    if (!m_server.ensureConnected()) {
        m_lastError = m_server.lastError();
        return false;
    }
    PulseConnection::Lock lock(m_server);
    pa_context *context = m_server.context();
    if (!m_server.ready()) {
        m_lastError = QStringLiteral("the connection to the sound server was lost");
        return false;
    }
    return context == m_context || adoptContext(context);
}

bool PulseMixer::answers()
{
    VX_ASSERT_LOCK_HELD(m_server);
    // A server that died a moment ago may not have been noticed yet: only an answer tells.
    const auto ignore = [](pa_context *, const pa_server_info *, void *) {};
    if (m_server.waitOperation(pa_context_get_server_info(m_context, ignore, nullptr)))
        return true;
    m_lastError = m_server.lastError();
    return false;
}

bool PulseMixer::validHandle(quint32 handle) const
{
    return m_handle != 0 && handle == m_handle;
}

bool PulseMixer::adoptContext(pa_context *context)
{
    VX_ASSERT_LOCK_HELD(m_server);
    releaseContext();
    // Stream indexes mean nothing on a new connection; the streams we changed went with the old one.
    m_others.clear();
    // Ours before the subscription starts: its events, and the lookups they start, may come while we wait
    // for its answer. Our reference keeps the pointer from being reused, so a later context is never taken
    // for this one.
    m_context = pa_context_ref(context);
    pa_context_set_subscribe_callback(context, &streamEvent, this);
    if (!m_server.waitOperation(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))) {
        m_lastError = m_server.lastError();
        releaseContext();
        return false;
    }
    giveBackLeftBehind();
    // The streams playing now; the levels set before the server went away hold for them too.
    if (!m_server.waitOperation(pa_context_get_sink_input_info_list(context, &streamInfo, this)))
        m_lastError = m_server.lastError();
    for (const auto &[line, level] : m_levels)
        if (ourLineName(line))
            applyOurLevel(line);
    return true;
}

void PulseMixer::releaseContext()
{
    VX_ASSERT_LOCK_HELD(m_server);
    cancelPending();
    m_behind = false;
    waitForSets(0);
    if (!m_context)
        return;
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseMixer::giveBackVolumes()
{
    VX_ASSERT_LOCK_HELD(m_server);
    m_behind = false; // no answer may send a level after the own volumes
    waitForSets(0);
    pa_operation *last = nullptr;
    for (auto &[index, stream] : m_others) {
        if (!stream.changed)
            continue;
        pa_operation *op =
            pa_context_set_sink_input_volume(m_context, index, &stream.identity.volume, nullptr, nullptr);
        if (!op)
            continue;
        if (last)
            pa_operation_unref(last);
        last = op;
    }
    // The server answers in order: once the last request is answered, every volume is back.
    const bool back = !last || m_server.waitOperation(last);
    m_others.clear();
    // Unanswered, the record stays for the next start to try again.
    if (back)
        m_record.clear();
}

void PulseMixer::giveBackLeftBehind()
{
    VX_ASSERT_LOCK_HELD(m_server);
    if (!restoreLeftBehind(m_server, m_record))
        m_lastError = m_server.lastError();
}

std::optional<PulseMixer::Device> PulseMixer::findDevice(quint32 line)
{
    VX_ASSERT_LOCK_HELD(m_server);
    std::optional<Device> found;
    struct Search {
        quint32 line;
        std::optional<Device> *found;
    } search{line, &found};
    pa_operation *op = nullptr;
    if (line == Speakers) {
        op = pa_context_get_sink_info_by_name(
            m_context, defaultSink,
            [](pa_context *, const pa_sink_info *sink, int eol, void *found) {
                if (eol == 0 && sink)
                    *static_cast<std::optional<Device> *>(found) = Device{sink->name, sink->volume, false};
            },
            &found);
    } else if (isCaptureLine(line)) {
        op = pa_context_get_source_info_list(
            m_context,
            [](pa_context *, const pa_source_info *source, int eol, void *userdata) {
                auto *search = static_cast<Search *>(userdata);
                // Monitors only echo what a sink plays; they have no input of their own.
                if (eol != 0 || !source || *search->found || source->monitor_of_sink != PA_INVALID_INDEX
                    || !source->active_port)
                    return;
                if (captureLineOfPort(source->active_port->name, source->active_port->type) == search->line)
                    *search->found = Device{source->name, source->volume, true};
            },
            &search);
    } else {
        return std::nullopt;
    }
    if (!m_server.waitOperation(op)) {
        m_lastError = m_server.lastError();
        return std::nullopt;
    }
    if (!found)
        m_lastError = QStringLiteral("the sound server has no device for mixer line %1").arg(line);
    return found;
}

bool PulseMixer::applyOurLevel(quint32 line)
{
    VX_ASSERT_LOCK_HELD(m_server);
    struct Listing {
        quint32 line;
        pa_volume_t level;
        pa_operation *last = nullptr;
    } listing{line, toServerVolume(m_levels.at(line))};
    const bool listed = m_server.waitOperation(pa_context_get_sink_input_info_list(
        m_context,
        [](pa_context *context, const pa_sink_input_info *stream, int eol, void *userdata) {
            auto *listing = static_cast<Listing *>(userdata);
            // A stream of ours with no real volume yet is still being created: it starts at the line's
            // level anyway, and a change now can keep the server from ever starting it.
            if (eol != 0 || !stream || streamLine(*stream) != listing->line || !stream->has_volume
                || !stream->volume_writable || pa_cvolume_is_muted(&stream->volume))
                return;
            pa_cvolume volume;
            pa_cvolume_set(&volume, stream->volume.channels, listing->level);
            if (pa_cvolume_equal(&volume, &stream->volume))
                return;
            if (pa_operation *op =
                    pa_context_set_sink_input_volume(context, stream->index, &volume, nullptr, nullptr)) {
                if (listing->last)
                    pa_operation_unref(listing->last);
                listing->last = op;
            }
        },
        &listing));
    if (!listed)
        m_lastError = m_server.lastError();
    // A stream that ended meanwhile refuses its volume; that is no failure of the line. The server
    // answers in order, so the last answer means every stream has its level.
    const bool applied = !listing.last || m_server.waitOperation(listing.last);
    return listed && applied;
}

quint32 PulseMixer::levelOf(quint32 line) const
{
    VX_ASSERT_LOCK_HELD(m_server);
    const auto level = m_levels.find(line);
    return level == m_levels.end() ? FullScale : level->second;
}

void PulseMixer::applyLevel(quint32 index, Stream &stream)
{
    VX_ASSERT_LOCK_HELD(m_server);
    if (!stream.ownKnown || !stream.writable)
        return;
    const pa_cvolume target = scaled(stream.identity.volume, levelOf(stream.line));
    const bool atTarget =
        stream.lastSet.channels ? pa_cvolume_equal(&target, &stream.lastSet) : nearlyEqual(target, stream.reported);
    if (atTarget)
        return;
    setStreamVolume(index, stream, target);
}

void PulseMixer::setStreamVolume(quint32 index, Stream &stream, const pa_cvolume &volume)
{
    VX_ASSERT_LOCK_HELD(m_server);
    const bool own = pa_cvolume_equal(&volume, &stream.identity.volume);
    // The own volume is on disk before the first change reaches the server.
    if (!own && !stream.changed) {
        stream.changed = true;
        m_record.add(stream.identity);
    }
    pa_operation *op = pa_context_set_sink_input_volume(m_context, index, &volume, &setAnswered, this);
    if (!op)
        return;
    m_setsInFlight.push_back(op);
    ++m_streamSetsSent;
    stream.lastSet = volume;
    // Bounded: a long run meets only so many programs; forgetting one costs only its next stream's repair.
    if (m_programs.size() >= maxProgramsRemembered && !m_programs.contains(stream.program))
        m_programs.erase(m_programs.begin());
    m_programs[stream.program] = ProgramMemory{pa_cvolume_max(&volume), stream.identity.volume};
    stream.recentSets.emplace_back(nowMs(), pa_cvolume_max(&volume));
    if (stream.recentSets.size() > recentSetsKept)
        stream.recentSets.pop_front();
    if (own && stream.changed) {
        stream.changed = false;
        m_record.forget(index);
    }
}

void PulseMixer::takeReport(const pa_sink_input_info &info)
{
    VX_ASSERT_LOCK_HELD(m_server);
    const quint32 line = streamLine(info);
    if (line == 0 || ourLineName(line))
        return; // never a stream of ours: those start at their line's level
    Stream &stream = m_others[info.index];
    stream.line = line;
    stream.writable = info.has_volume && info.volume_writable;
    if (!stream.writable)
        return;
    stream.reported = info.volume;
    const qint64 now = nowMs();
    while (!stream.recentSets.empty() && now - stream.recentSets.front().first > recentSetMs)
        stream.recentSets.pop_front();
    const pa_volume_t loudest = pa_cvolume_max(&info.volume);
    const bool ours = std::any_of(stream.recentSets.begin(), stream.recentSets.end(),
                                  [loudest](const auto &set) { return nearlyEqual(set.second, loudest); });
    // A new stream may report no volume at all while the server is still creating it (PipeWire reports
    // 0 first): that is nobody's choice. Once known, the own volume only follows the listener while the
    // line is not ducked; a change during a message gives way to the fade that follows.
    const bool real = !pa_cvolume_is_muted(&info.volume);
    const bool ducked = levelOf(line) < FullScale;
    if (!ours && real && (!stream.ownKnown || (!ducked && !stream.changed))) {
        const bool first = !stream.ownKnown;
        stream.identity = DuckRecord::Stream::of(info, info.volume);
        stream.program = programKey(info);
        stream.ownKnown = true;
        stream.lastSet = pa_cvolume{};
        // The server may have started it at what we last set on an earlier stream of the same program.
        const auto program = m_programs.find(stream.program);
        if (first && program != m_programs.end() && nearlyEqual(program->second.lastSet, loudest)
            && program->second.own.channels == info.volume.channels)
            stream.identity.volume = program->second.own;
        if (!first && !ducked)
            return; // the listener's own choice, at full level: nothing to change
    }
    if (stream.ownKnown)
        applyLevel(info.index, stream);
}

void PulseMixer::queryStream(uint32_t index)
{
    VX_ASSERT_LOCK_HELD(m_server);
    Stream *known = nullptr;
    if (const auto found = m_others.find(index); found != m_others.end()) {
        known = &found->second;
        // One lookup at a time per stream: a fade changes a stream two hundred times.
        if (known->querying) {
            known->queryAgain = true;
            return;
        }
    }
    pa_operation *op = pa_context_get_sink_input_info(m_context, index, &streamInfo, this);
    if (!op)
        return;
    keepPending(op);
    if (known)
        known->querying = true;
}

void PulseMixer::keepPending(pa_operation *op)
{
    VX_ASSERT_LOCK_HELD(m_server);
    std::erase_if(m_pending, [](pa_operation *pending) {
        if (pa_operation_get_state(pending) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(pending);
        return true;
    });
    if (op)
        m_pending.push_back(op);
}

void PulseMixer::cancelPending()
{
    VX_ASSERT_LOCK_HELD(m_server);
    // A cancelled lookup never calls back, so none reaches a mixer that is gone.
    for (pa_operation *op : m_pending) {
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    m_pending.clear();
    for (auto &[index, stream] : m_others)
        stream.querying = stream.queryAgain = false;
}

void PulseMixer::applyOtherLevels()
{
    VX_ASSERT_LOCK_HELD(m_server);
    m_behind = false;
    for (auto &[index, stream] : m_others)
        applyLevel(index, stream);
}

void PulseMixer::dropAnsweredSets()
{
    VX_ASSERT_LOCK_HELD(m_server);
    // Answered in order: those answered are at the front.
    while (!m_setsInFlight.empty() && pa_operation_get_state(m_setsInFlight.front()) != PA_OPERATION_RUNNING) {
        pa_operation_unref(m_setsInFlight.front());
        m_setsInFlight.pop_front();
    }
}

void PulseMixer::setAnswered(pa_context *context, int, void *userdata)
{
    auto *self = static_cast<PulseMixer *>(userdata);
    VX_ASSERT_LOCK_HELD(self->m_server);
    // A slot is free: levels set meanwhile go out now, latest first and only.
    if (context == self->m_context && self->m_behind) {
        self->dropAnsweredSets();
        self->applyOtherLevels();
    }
}

void PulseMixer::waitForSets(size_t atMost)
{
    VX_ASSERT_LOCK_HELD(m_server);
    while (!m_setsInFlight.empty()) {
        pa_operation *oldest = m_setsInFlight.front();
        if (pa_operation_get_state(oldest) == PA_OPERATION_RUNNING && m_setsInFlight.size() <= atMost)
            return;
        m_setsInFlight.pop_front();
        if (pa_operation_get_state(oldest) == PA_OPERATION_RUNNING) {
            if (!m_server.waitOperation(oldest))
                m_lastError = m_server.lastError();
        } else {
            pa_operation_unref(oldest);
        }
    }
}

std::optional<pa_cvolume> PulseMixer::firstOurStreamVolume(quint32 line)
{
    VX_ASSERT_LOCK_HELD(m_server);
    struct Search {
        quint32 line;
        pa_cvolume volume{}; // no channels: no stream of the line plays
    } search{line};
    const bool listed = m_server.waitOperation(pa_context_get_sink_input_info_list(
        m_context,
        [](pa_context *, const pa_sink_input_info *stream, int eol, void *userdata) {
            auto *search = static_cast<Search *>(userdata);
            if (eol == 0 && stream && search->volume.channels == 0 && stream->has_volume
                && streamLine(*stream) == search->line)
                search->volume = stream->volume;
        },
        &search));
    if (!listed) {
        m_lastError = m_server.lastError();
        return std::nullopt;
    }
    return search.volume;
}

quint32 PulseMixer::streamLine(const pa_sink_input_info &stream)
{
    if (const char *ours = pa_proplist_gets(stream.proplist, lineProperty)) {
        for (const quint32 line : {WaveOut, CompactDisc})
            if (std::strcmp(ours, ourLineName(line)) == 0)
                return line;
        return 0;
    }
    // Streams the server's own modules feed (loopbacks, filters) belong to no application.
    if (stream.client == PA_INVALID_INDEX)
        return 0;
    const char *role = pa_proplist_gets(stream.proplist, PA_PROP_MEDIA_ROLE);
    if (role && std::strcmp(role, "event") == 0)
        return PCSpeaker;
    if (role && std::strcmp(role, "phone") == 0)
        return Telephone;
    return Auxiliary;
}

QByteArray PulseMixer::programKey(const pa_sink_input_info &stream)
{
    // As the servers' volume memories key a stream: by its role when it has one, else by its program.
    if (const char *role = pa_proplist_gets(stream.proplist, PA_PROP_MEDIA_ROLE))
        return QByteArray("role:") + role;
    return QByteArray("application:") + pa_proplist_gets(stream.proplist, PA_PROP_APPLICATION_NAME) + '\n'
           + pa_proplist_gets(stream.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
}

void PulseMixer::streamEvent(pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *userdata)
{
    auto *self = static_cast<PulseMixer *>(userdata);
    VX_ASSERT_LOCK_HELD(self->m_server);
    // Only the context we watch: the mixer asks and sets through it.
    if (context != self->m_context || (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    switch (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
    case PA_SUBSCRIPTION_EVENT_NEW:
    case PA_SUBSCRIPTION_EVENT_CHANGE:
        self->queryStream(index);
        break;
    case PA_SUBSCRIPTION_EVENT_REMOVE:
        // Some servers reuse indexes; a later stream must not get this one's volume back.
        self->m_others.erase(index);
        self->m_record.forget(index);
        break;
    default:
        break;
    }
}

void PulseMixer::streamInfo(pa_context *context, const pa_sink_input_info *stream, int eol, void *userdata)
{
    auto *self = static_cast<PulseMixer *>(userdata);
    VX_ASSERT_LOCK_HELD(self->m_server);
    if (eol != 0 || !stream || context != self->m_context)
        return;
    const auto known = self->m_others.find(stream->index);
    const bool again = known != self->m_others.end() && known->second.queryAgain;
    if (known != self->m_others.end())
        known->second.querying = known->second.queryAgain = false;
    self->takeReport(*stream);
    if (again && self->m_others.contains(stream->index))
        self->queryStream(stream->index);
}

} // namespace vx
