#include "platform/pulse/DuckRecord.h"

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

// When process `pid` started, in clock ticks since boot; 0 when it does not run (or is a zombie). With
// the process id alone, a new process that was given a dead copy's id would pass for that copy.
quint64 processStart(qint64 pid)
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

QJsonObject toJson(const DuckRecord::Stream &stream)
{
    QJsonArray volume;
    for (unsigned channel = 0; channel < stream.volume.channels; ++channel)
        volume.append(qint64(stream.volume.values[channel]));
    return QJsonObject{{"index", qint64(stream.index)},
                       {"application.process.id", QString::fromUtf8(stream.processId)},
                       {"application.name", QString::fromUtf8(stream.applicationName)},
                       {"media.name", QString::fromUtf8(stream.mediaName)},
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
    DuckRecord::Stream stream;
    stream.index = uint32_t(index);
    stream.processId = object.value("application.process.id").toString().toUtf8();
    stream.applicationName = object.value("application.name").toString().toUtf8();
    stream.mediaName = object.value("media.name").toString().toUtf8();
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

DuckRecord::Stream DuckRecord::Stream::of(const pa_sink_input_info &stream)
{
    return Stream{stream.index, property(stream, PA_PROP_APPLICATION_PROCESS_ID),
                  property(stream, PA_PROP_APPLICATION_NAME), property(stream, PA_PROP_MEDIA_NAME), stream.volume};
}

bool DuckRecord::Stream::is(const pa_sink_input_info &stream) const
{
    return stream.index == index && stream.volume.channels == volume.channels
           && property(stream, PA_PROP_APPLICATION_PROCESS_ID) == processId
           && property(stream, PA_PROP_APPLICATION_NAME) == applicationName
           && property(stream, PA_PROP_MEDIA_NAME) == mediaName;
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

bool DuckRecord::add(const pa_sink_input_info &stream)
{
    return add(Stream::of(stream));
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
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size() || !file.commit())
        return false;
    m_written = true;
    return true;
}

} // namespace vx
