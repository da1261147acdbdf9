#include "platform/pulse/PulseMixer.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/def.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

using namespace mixerline;

constexpr quint32 openHandle = 1;
constexpr int errorNoServer = 6;     // the mixer's "no driver"
constexpr int errorBadArgument = 11; // the mixer's "invalid parameter"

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

} // namespace

PulseMixer::PulseMixer(PulseConnection &server) : m_server(server) {}

PulseMixer::~PulseMixer()
{
    PulseConnection::Lock lock(m_server);
    if (m_context && m_context == m_server.context() && m_server.ready())
        giveBackVolumes();
    releaseContext();
}

int PulseMixer::open(quint32 *handle)
{
    if (!handle)
        return errorBadArgument;
    if (!connect())
        return errorNoServer;
    PulseConnection::Lock lock(m_server);
    if (!answers())
        return errorNoServer;
    m_handle = openHandle;
    *handle = m_handle;
    return 0;
}

quint32 PulseMixer::findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType)
{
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
    if (!validHandle(handle) || !connect())
        return false;
    PulseConnection::Lock lock(m_server);
    if (isStreamLine(controlId)) {
        m_levels[controlId] = std::min(value, FullScale);
        if (const char *ours = ourLineName(controlId))
            m_server.setStartVolume(ours, toServerVolume(value));
        return applyLevel(controlId);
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
    if (!validHandle(handle) || !connect())
        return std::nullopt;
    PulseConnection::Lock lock(m_server);
    if (isStreamLine(controlId)) {
        if (const auto level = m_levels.find(controlId); level != m_levels.end())
            return answers() ? std::optional<quint32>(level->second) : std::nullopt;
        const std::optional<pa_cvolume> volume = firstStreamVolume(controlId);
        if (!volume)
            return std::nullopt;
        return volume->channels ? fromServerVolume(pa_cvolume_max(&*volume)) : FullScale;
    }
    const std::optional<Device> device = findDevice(controlId);
    if (!device)
        return std::nullopt;
    return fromServerVolume(pa_cvolume_max(&device->volume));
}

size_t PulseMixer::trackedStreams() const
{
    PulseConnection::Lock lock(m_server);
    return m_saved.size() + m_pending.size();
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
    releaseContext();
    // Stream indexes mean nothing on a new connection; the streams we changed went with the old one.
    m_saved.clear();
    pa_context_set_subscribe_callback(context, &streamEvent, this);
    if (!m_server.waitOperation(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))) {
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        m_lastError = m_server.lastError();
        return false;
    }
    // Our reference keeps the pointer from being reused, so a later context is never taken for this one.
    m_context = pa_context_ref(context);
    giveBackLeftBehind();
    // The levels set before the server went away hold for the streams of the new one too.
    for (const auto &[line, level] : m_levels)
        applyLevel(line);
    return true;
}

void PulseMixer::releaseContext()
{
    cancelPending();
    if (!m_context)
        return;
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseMixer::giveBackVolumes()
{
    pa_operation *last = nullptr;
    for (auto &[index, volume] : m_saved) {
        pa_operation *op = pa_context_set_sink_input_volume(m_context, index, &volume, nullptr, nullptr);
        if (!op)
            continue;
        if (last)
            pa_operation_unref(last);
        last = op;
    }
    // The server answers in order: once the last request is answered, every volume is back.
    const bool back = !last || m_server.waitOperation(last);
    m_saved.clear();
    // Unanswered, the record stays for the next start to try again.
    if (back)
        m_record.clear();
}

void PulseMixer::giveBackLeftBehind()
{
    if (!restoreLeftBehind(m_server, m_record))
        m_lastError = m_server.lastError();
}

std::optional<PulseMixer::Device> PulseMixer::findDevice(quint32 line)
{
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

bool PulseMixer::applyLevel(quint32 line)
{
    struct Listing {
        PulseMixer *self;
        quint32 line;
        quint32 level;
        pa_operation *last = nullptr;
    } listing{this, line, m_levels.at(line)};
    const bool listed = m_server.waitOperation(pa_context_get_sink_input_info_list(
        m_context,
        [](pa_context *context, const pa_sink_input_info *stream, int eol, void *userdata) {
            auto *listing = static_cast<Listing *>(userdata);
            if (eol != 0 || !stream || streamLine(*stream) != listing->line)
                return;
            if (pa_operation *op = listing->self->setStreamVolume(context, *stream, listing->level)) {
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

std::optional<pa_cvolume> PulseMixer::firstStreamVolume(quint32 line)
{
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

pa_operation *PulseMixer::setStreamVolume(pa_context *context, const pa_sink_input_info &stream, quint32 level)
{
    if (!stream.has_volume || !stream.volume_writable)
        return nullptr;
    pa_cvolume volume;
    pa_cvolume_set(&volume, stream.volume.channels, toServerVolume(level));
    if (pa_cvolume_equal(&volume, &stream.volume))
        return nullptr;
    // Only the first change: that volume is theirs. It is on disk before the change reaches the server.
    if (!pa_proplist_contains(stream.proplist, lineProperty) && m_saved.try_emplace(stream.index, stream.volume).second)
        m_record.add(stream);
    return pa_context_set_sink_input_volume(context, stream.index, &volume, nullptr, nullptr);
}

void PulseMixer::keepPending(pa_operation *op)
{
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
    // A cancelled lookup never calls back, so none reaches a mixer that is gone.
    for (pa_operation *op : m_pending) {
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    m_pending.clear();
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

void PulseMixer::streamEvent(pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *userdata)
{
    auto *self = static_cast<PulseMixer *>(userdata);
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    switch (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
    case PA_SUBSCRIPTION_EVENT_NEW:
        if (!self->m_levels.empty())
            self->keepPending(pa_context_get_sink_input_info(context, index, &newStreamInfo, self));
        break;
    case PA_SUBSCRIPTION_EVENT_REMOVE:
        // Some servers reuse indexes; a later stream must not get this one's volume back.
        self->m_saved.erase(index);
        self->m_record.forget(index);
        break;
    default:
        break;
    }
}

void PulseMixer::newStreamInfo(pa_context *context, const pa_sink_input_info *stream, int eol, void *userdata)
{
    auto *self = static_cast<PulseMixer *>(userdata);
    if (eol != 0 || !stream)
        return;
    const auto level = self->m_levels.find(streamLine(*stream));
    if (level == self->m_levels.end())
        return;
    if (pa_operation *op = self->setStreamVolume(context, *stream, level->second))
        pa_operation_unref(op);
}

} // namespace vx
