/*
 * Works out the gain that brings a wave file to a loudness target, from readings taken on a worker
 * thread and kept in a JSON file between runs. Jobs go from enqueue to measureJobs in one queue,
 * and results come back to takeResults in another, which puts them in the cache. One mutex guards
 * both queues and the stopping flag; the cache, the timers and the sets are left to the UI thread.
 * A reading counts only while the file's identity matches, so a changed file goes round again.
 */
#include "playback/Loudness.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace vx {

// The smaller of two gains wins: the one the target asks and the one the peak has room for. With
// -23 LUFS, a peak of -3 dBTP and a target of -16, 7 dB is wanted but only 2 dB fits under the
// ceiling of -1, so the result is 2 dB, limited. The room is negative for a peak above the
// ceiling, and the file is then turned down.
LevelingGain levelingGain(const LoudnessReading &reading, double targetLufs)
{
    const double wanted = targetLufs - reading.integratedLufs;
    const double room = PeakCeilingDbtp - reading.truePeakDbtp;
    return wanted > room ? LevelingGain{room, true} : LevelingGain{wanted, false};
}

namespace {

// Used for m_logged: a changed file gets a new key, so its notice can be logged once more, while
// repeated plays of the same version stay quiet.
QString identityKey(const QString &path, const FileIdentity &identity)
{
    return QString("%1 %2 %3").arg(path).arg(identity.size).arg(identity.modifiedMs);
}

QString decibels(double value)
{
    return QString("%1%2 dB").arg(value >= 0 ? "+" : "").arg(value, 0, 'f', 1);
}

} // namespace

LoudnessCache::LoudnessCache(QString path) : m_path(std::move(path))
{
    // A file that is missing or is not valid JSON leaves the cache empty, which costs only new
    // measurements.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject files = QJsonDocument::fromJson(file.readAll()).object().value("files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Entry entry;
        // A missing size becomes -1, which no real file has, so such an entry does not pass for a
        // current one.
        entry.identity = {qint64(o.value("size").toDouble(-1)), qint64(o.value("modified").toDouble())};
        if (o.contains("lufs"))
            entry.reading = LoudnessReading{o.value("lufs").toDouble(), o.value("peak").toDouble()};
        else
            entry.why = o.value("unmeasurable").toString();
        m_entries.insert(it.key(), entry);
    }
}

QString LoudnessCache::defaultPath()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // The base directory specification says to ignore a relative path.
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + "/.cache";
    return cache + "/Vantorix/loudness.json";
}

std::optional<LoudnessCache::Entry> LoudnessCache::find(const QString &path, const FileIdentity &identity) const
{
    const auto it = m_entries.constFind(QFileInfo(path).absoluteFilePath());
    if (it == m_entries.constEnd() || it->identity != identity)
        return std::nullopt;
    return *it;
}

// The identity is left out on purpose: gainFor uses this to tell a changed file from one never
// measured.
bool LoudnessCache::knows(const QString &path) const
{
    return m_entries.contains(QFileInfo(path).absoluteFilePath());
}

void LoudnessCache::store(const QString &path, const Entry &entry)
{
    m_entries.insert(QFileInfo(path).absoluteFilePath(), entry);
}

std::optional<QString> LoudnessCache::save() const
{
    QJsonObject files;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!QFileInfo::exists(it.key()))
            continue;
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above a time
        // in milliseconds.
        QJsonObject o{{"size", double(it->identity.size)}, {"modified", double(it->identity.modifiedMs)}};
        if (it->reading) {
            o.insert("lufs", it->reading->integratedLufs);
            o.insert("peak", it->reading->truePeakDbtp);
        } else {
            o.insert("unmeasurable", it->why);
        }
        files.insert(it.key(), o);
    }
    // QSaveFile does not create missing folders. It writes to a temporary file that replaces the
    // old one only at commit, so a failure before that leaves the old cache in place.
    QDir().mkpath(QFileInfo(m_path).path());
    QSaveFile file(m_path);
    const QByteArray bytes = QJsonDocument(QJsonObject{{"files", files}}).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

LoudnessLeveler::LoudnessLeveler(QString cachePath, Measure measure, QObject *parent)
    : QObject(parent)
    , m_measure(std::move(measure))
    , m_cache(std::move(cachePath))
{
    // Results come in one by one: the cache is written once they pause.
    m_save.setSingleShot(true);
    m_save.setInterval(1000);
    connect(&m_save, &QTimer::timeout, this, [this] {
        if (const std::optional<QString> failed = m_cache.save())
            qCWarning(lcFiles).noquote() << "The loudness measurements could not be kept:" << *failed;
    });
    // A copy into the folder comes as several events.
    m_rescan.setSingleShot(true);
    m_rescan.setInterval(1000);
    connect(&m_rescan, &QTimer::timeout, this, &LoudnessLeveler::measureFolder);
    connect(&m_watch, &FolderWatch::changed, &m_rescan, qOverload<>(&QTimer::start));
    connect(&m_settle, &SettleTimer::timeout, this, &LoudnessLeveler::measureFolder);
    // Started last, in the body, because m_thread is declared before the cache and the timers,
    // which must exist by then.
    m_thread = std::thread([this] { measureJobs(); });
}

std::optional<LoudnessReading> LoudnessLeveler::measureFile(const QString &path, QString &why,
                                                            const std::atomic<bool> &cancel)
{
    return measureLoudness(path, why, &cancel);
}

LoudnessLeveler::~LoudnessLeveler()
{
    {
        // Set under the mutex, so the worker cannot find the flag false and then fall asleep after
        // the wake-up has already gone out.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Reaches a measurement in progress, which runs without the mutex and so cannot look at
    // m_stopping.
    m_cancel = true;
    m_wake.notify_all();
    m_thread.join();
    if (m_save.isActive())
        (void)m_cache.save();
}

void LoudnessLeveler::setTarget(std::optional<double> targetLufs)
{
    if (m_target == targetLufs)
        return;
    m_target = targetLufs;
    if (m_target)
        measureFolder();
}

void LoudnessLeveler::setFolder(const QString &folder)
{
    m_folder = folder;
    m_watch.setFolder(folder);
    if (m_target)
        measureFolder();
}

void LoudnessLeveler::measureFolder()
{
    if (!m_target || m_folder.isEmpty())
        return;
    QDir folder(m_folder);
    folder.setNameFilters({"*.wav"});
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files, QDir::Name)) {
        const std::optional<FileIdentity> identity = identityOf(file);
        // A file still being copied in is measured once it has settled, not in part.
        if (identity && !m_settle.settled(file.absoluteFilePath(), *identity))
            continue;
        const QString path = file.absoluteFilePath();
        // An entry that says the file cannot be measured counts as known too, so a bad file is not
        // tried again until it changes.
        if (identity && !m_cache.find(path, *identity))
            enqueue(path, *identity);
    }
}

std::optional<double> LoudnessLeveler::gainFor(const QString &path)
{
    if (!m_target)
        return std::nullopt;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::optional<FileIdentity> identity = identityOf(absolute);
    if (!identity)
        return std::nullopt;
    const std::optional<LoudnessCache::Entry> entry = m_cache.find(absolute, *identity);
    if (!entry) {
        // Played before its new measurement is in (it changed moments ago): the old gain would be wrong.
        if (m_cache.knows(absolute) && !m_logged.contains(identityKey(absolute, *identity))) {
            m_logged.insert(identityKey(absolute, *identity));
            qCInfo(lcPlayback).noquote()
                << QString("%1 changed since it was measured and is not measured again yet: it plays as recorded")
                       .arg(QFileInfo(path).fileName());
        }
        // This does not wait for the file to settle. If it is still being written, the worker's
        // identity check marks the reading as out of date.
        enqueue(absolute, *identity);
        return std::nullopt;
    }
    if (!entry->reading)
        return std::nullopt;
    const LevelingGain gain = levelingGain(*entry->reading, *m_target);
    if (gain.limited && !m_logged.contains(identityKey(absolute, *identity))) {
        m_logged.insert(identityKey(absolute, *identity));
        qCInfo(lcPlayback).noquote() << QString("%1 is played at %2, not %3: its peak stays at or below %4 dBTP")
                                            .arg(QFileInfo(path).fileName(), decibels(gain.gainDb),
                                                 decibels(*m_target - entry->reading->integratedLufs))
                                            .arg(PeakCeilingDbtp, 0, 'f', 1);
    }
    return gain.gainDb;
}

// A path stays in m_queued until takeResults has its result, so repeated plays and scans make one
// job. Only the UI thread touches that set, so it needs no lock.
void LoudnessLeveler::enqueue(const QString &path, const FileIdentity &identity)
{
    if (m_queued.contains(path))
        return;
    m_queued.insert(path);
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({path, identity});
    }
    m_wake.notify_one();
}

// On Linux the nice value belongs to a single thread, so setpriority with gettid slows this one
// and not the program.
void LoudnessLeveler::measureJobs()
{
    // Beneath the sound server's thread and the UI: measuring is never urgent.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The lock is released while measuring, or enqueue would hold up the UI thread for a whole
        // file.
        lock.unlock();
        // The result carries the identity from when the job was queued. If the file no longer
        // matches it afterwards, the size becomes -1: find then rejects the entry, while knows
        // still reports the path as measured once.
        Result result{job.path, {job.identity, std::nullopt, {}}};
        result.entry.reading = m_measure(job.path, result.entry.why, m_cancel);
        // A file that changed while it was measured: the reading is of neither version.
        if (identityOf(job.path) != job.identity)
            result.entry.identity.size = -1;
        lock.lock();
        if (m_stopping)
            return; // a measurement broken off is no result
        m_results.push_back(std::move(result));
        QMetaObject::invokeMethod(this, &LoudnessLeveler::takeResults, Qt::QueuedConnection);
    }
}

void LoudnessLeveler::takeResults()
{
    std::vector<Result> results;
    {
        // Only the swap happens under the lock. A slot on measured may call gainFor and so
        // enqueue, which takes the same mutex and would deadlock if it were still held.
        const std::lock_guard lock(m_mutex);
        results.swap(m_results);
    }
    for (const Result &result : results) {
        // Taken out before the signal and any rescan, so that the path can be queued again.
        m_queued.remove(result.path);
        m_cache.store(result.path, result.entry);
        m_save.start();
        // Changed while it was measured, or since: measured again once it has settled.
        const bool current = identityOf(result.path) == result.entry.identity;
        // Also reached when the file is gone, and the rescan then simply does not find it. A
        // changed file outside the folder is queued again by its next gainFor.
        if (!current)
            m_rescan.start();
        const QString key = identityKey(result.path, result.entry.identity);
        if (current && !result.entry.reading && !m_logged.contains(key)) {
            m_logged.insert(key);
            qCInfo(lcPlayback).noquote() << QString("%1 cannot be evened out (%2): it plays as recorded")
                                                .arg(QFileInfo(result.path).fileName(), result.entry.why);
        }
        emit measured(result.path);
    }
}

} // namespace vx
