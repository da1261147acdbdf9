#include "platform/pulse/DuckRecord.h"

#include "platform/pulse/PulseConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <pulse/proplist.h>

namespace vx {

namespace {

constexpr qint64 maxFileSize = 1 << 20; // far beyond any real record; a bigger file is not ours

QByteArray property(const pa_sink_input_info &stream, const char *name)
{
    return QByteArray(pa_proplist_gets(stream.proplist, name));
}

QJsonObject toJson(const DuckRecord::Stream &stream)
{
    QJsonArray volume;
    for (unsigned channel = 0; channel < stream.volume.channels; ++channel)
        volume.append(qint64(stream.volume.values[channel]));
    return QJsonObject{{"index", qint64(stream.index)},
                       {"application.process.id", QString::fromUtf8(stream.processId)},
                       {"application.name", QString::fromUtf8(stream.applicationName)},
                       {"media.name", QString::fromUtf8(stream.mediaName)},
                       {"application.process.binary", QString::fromUtf8(stream.binary)},
                       {"media.role", QString::fromUtf8(stream.role)},
                       {"volume", volume}};
}

std::optional<DuckRecord::Stream> streamFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const qint64 index = object.value("index").toInteger(-1);
    const QJsonArray volume = object.value("volume").toArray();
    if (index < 0 || index >= qint64(PA_INVALID_INDEX) || volume.isEmpty()
        || volume.size() > qsizetype(PA_CHANNELS_MAX))
        return std::nullopt;
    for (const char *key : {"application.process.id", "application.name", "media.name"}) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    // Records written before the program's binary and role were kept lack them.
    for (const char *key : {"application.process.binary", "media.role"}) {
        if (object.contains(key) && !object.value(key).isString())
            return std::nullopt;
    }
    DuckRecord::Stream stream;
    stream.index = uint32_t(index);
    stream.processId = object.value("application.process.id").toString().toUtf8();
    stream.applicationName = object.value("application.name").toString().toUtf8();
    stream.mediaName = object.value("media.name").toString().toUtf8();
    stream.binary = object.value("application.process.binary").toString().toUtf8();
    stream.role = object.value("media.role").toString().toUtf8();
    stream.volume.channels = uint8_t(volume.size());
    for (qsizetype channel = 0; channel < volume.size(); ++channel) {
        const qint64 level = volume[channel].toInteger(-1);
        if (level < 0 || level > qint64(PA_VOLUME_MAX))
            return std::nullopt;
        stream.volume.values[channel] = pa_volume_t(level);
    }
    return stream;
}

} // namespace

DuckRecord::Stream DuckRecord::Stream::of(const pa_sink_input_info &stream, const pa_cvolume &own)
{
    return Stream{stream.index,
                  property(stream, PA_PROP_APPLICATION_PROCESS_ID),
                  property(stream, PA_PROP_APPLICATION_NAME),
                  property(stream, PA_PROP_MEDIA_NAME),
                  property(stream, PA_PROP_APPLICATION_PROCESS_BINARY),
                  property(stream, PA_PROP_MEDIA_ROLE),
                  own};
}

bool DuckRecord::Stream::is(const pa_sink_input_info &stream) const
{
    return stream.index == index && stream.volume.channels == volume.channels
           && property(stream, PA_PROP_APPLICATION_PROCESS_ID) == processId
           && property(stream, PA_PROP_APPLICATION_NAME) == applicationName
           && property(stream, PA_PROP_MEDIA_NAME) == mediaName;
}

bool DuckRecord::Stream::sameProgram(const pa_sink_input_info &stream) const
{
    // Without a name, nothing tells one program from another.
    return !applicationName.isEmpty() && property(stream, PA_PROP_APPLICATION_NAME) == applicationName
           && property(stream, PA_PROP_APPLICATION_PROCESS_BINARY) == binary
           && property(stream, PA_PROP_MEDIA_ROLE) == role;
}

DuckRecord::DuckRecord(QString path)
    : m_path(path.isEmpty() ? defaultPath() : std::move(path))
    , m_pid(QCoreApplication::applicationPid())
    , m_started(processStart(m_pid))
{
}

QString DuckRecord::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + "/vantorix-ducked.json";
}

bool DuckRecord::add(const pa_sink_input_info &stream, const pa_cvolume &own)
{
    return add(Stream::of(stream, own));
}

bool DuckRecord::add(const Stream &stream)
{
    m_streams.insert_or_assign(stream.index, stream);
    return write();
}

void DuckRecord::forget(uint32_t index)
{
    if (m_streams.erase(index) == 0)
        return;
    if (m_streams.empty())
        clear();
    else
        write();
}

void DuckRecord::clear()
{
    m_streams.clear();
    // A file we neither wrote nor took over is another running copy's.
    if (m_written)
        QFile::remove(m_path);
    m_written = false;
}

std::optional<std::vector<DuckRecord::Stream>> DuckRecord::leftBehind()
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.size() <= maxFileSize ? file.read(maxFileSize) : QByteArray();
    file.close();

    const QJsonObject record = QJsonDocument::fromJson(text).object();
    const qint64 pid = record.value("pid").toInteger(0);
    const qint64 started = record.value("started").toInteger(-1);
    std::vector<Stream> streams;
    bool valid = pid > 0 && started >= 0 && record.value("streams").isArray();
    for (const QJsonValue &entry : record.value("streams").toArray()) {
        const std::optional<Stream> stream = streamFromJson(entry);
        valid = valid && stream;
        if (stream)
            streams.push_back(*stream);
    }
    if (!valid) {
        QFile::remove(m_path);
        return std::nullopt;
    }
    const bool writerRuns = processStart(pid) == quint64(started) && started != 0;
    const bool writtenHere = pid == m_pid && m_written;
    if (writerRuns && !writtenHere)
        return std::nullopt;
    m_written = true; // ours now: clear() removes it
    return streams;
}

std::optional<pa_cvolume> DuckRecord::volumeToGiveBack(const std::vector<Stream> &left,
                                                       const pa_sink_input_info &stream)
{
    if (!stream.has_volume || !stream.volume_writable)
        return std::nullopt;
    const Stream *program = nullptr; // the loudest own volume of the stream's program
    for (const Stream &recorded : left) {
        if (recorded.is(stream))
            return recorded.volume;
        if (recorded.sameProgram(stream)
            && (!program || pa_cvolume_max(&recorded.volume) > pa_cvolume_max(&program->volume)))
            program = &recorded;
    }
    // At or above it, it did not start at a level we set: the listener's choice stands.
    if (!program || pa_cvolume_max(&stream.volume) >= pa_cvolume_max(&program->volume))
        return std::nullopt;
    if (program->volume.channels == stream.volume.channels)
        return program->volume;
    pa_cvolume own;
    pa_cvolume_set(&own, stream.volume.channels, pa_cvolume_max(&program->volume));
    return own;
}

quint64 DuckRecord::processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces and parentheses itself: fields count from its end.
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    // fields[0] is the state (field 3 of proc(5)); the start time is field 22.
    if (fields.size() <= 19 || fields[0] == "Z")
        return 0;
    return fields[19].toULongLong();
}

bool DuckRecord::write()
{
    if (m_path.isEmpty())
        return false;
    QJsonArray streams;
    for (const auto &[index, stream] : m_streams)
        streams.append(toJson(stream));
    const QByteArray text =
        QJsonDocument(QJsonObject{{"pid", m_pid}, {"started", qint64(m_started)}, {"streams", streams}})
            .toJson(QJsonDocument::Compact);
    // Replaced whole or not at all: a copy killed in the middle of a write leaves the previous record.
    // This runs on the mainloop thread with its lock held, flush to disk included, and stays there: the
    // record must be in place before the volume change is sent, so the write cannot wait for another
    // thread, and it is saved as every file the program rewrites is (QSaveFile, which flushes before it
    // renames). It is written once per stream ducked, not per fade step, and lives in the runtime folder,
    // a memory file system on desktops, where the flush costs next to nothing (on a disk, up to ~30 ms).
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size() || !file.commit())
        return false;
    m_written = true;
    return true;
}

bool restoreLeftBehind(PulseConnection &server, DuckRecord &record)
{
    VX_ASSERT_LOCK_HELD(server);
    const std::optional<std::vector<DuckRecord::Stream>> left = record.leftBehind();
    if (!left)
        return true;
    struct Listing {
        const std::vector<DuckRecord::Stream> &left;
        pa_operation *last = nullptr;
    } listing{*left};
    const bool listed = server.waitOperation(pa_context_get_sink_input_info_list(
        server.context(),
        [](pa_context *context, const pa_sink_input_info *stream, int eol, void *userdata) {
            auto *listing = static_cast<Listing *>(userdata);
            if (eol != 0 || !stream)
                return;
            const std::optional<pa_cvolume> volume = DuckRecord::volumeToGiveBack(listing->left, *stream);
            if (!volume)
                return;
            if (pa_operation *op =
                    pa_context_set_sink_input_volume(context, stream->index, &*volume, nullptr, nullptr)) {
                if (listing->last)
                    pa_operation_unref(listing->last);
                listing->last = op;
            }
        },
        &listing));
    if (!listed)
        return false;
    // The server answers in order: once the last request is answered, every volume is back.
    if (listing.last && !server.waitOperation(listing.last))
        return false;
    record.clear();
    return true;
}

} // namespace vx
