#pragma once

#include "platform/FileIdentity.h"
#include "platform/FolderWatch.h"
#include "platform/SettleTimer.h"
#include "platform/wave/LoudnessMeter.h"

#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vx {

// The loudest a message is played: its true peak after the gain stays at or below this.
inline constexpr double PeakCeilingDbtp = -1.0;

struct LevelingGain {
    double gainDb = 0;
    bool limited = false; // the peak ceiling held it below what the target asked
};
// The gain that brings `reading` to `targetLufs`, limited by the peak ceiling.
LevelingGain levelingGain(const LoudnessReading &reading, double targetLufs);

// What was measured of each file, kept between runs under $XDG_CACHE_HOME/Vantorix (or ~/.cache).
class LoudnessCache {
public:
    struct Entry {
        FileIdentity identity;
        std::optional<LoudnessReading> reading; // nothing: it cannot be measured
        QString why;
    };

    explicit LoudnessCache(QString path = defaultPath());
    static QString defaultPath();

    // The entry of the file as it is now; nothing when the file is unknown or has changed since.
    std::optional<Entry> find(const QString &path, const FileIdentity &identity) const;
    // Whether a version of the file, this one or an earlier, was measured.
    bool knows(const QString &path) const;
    void store(const QString &path, const Entry &entry);
    // Writes the file whole or not at all, leaving out files that are gone; the reason when it could not.
    std::optional<QString> save() const;

private:
    QString m_path;
    QHash<QString, Entry> m_entries; // by absolute path
};

// Evens out the loudness of messages: measures each file once, off the UI thread, and gives each play the
// gain that brings it to the target. A file of the folder that comes or changes (also rewritten in place)
// is measured once it has settled, before its next play as a rule. A message not measured as it is now
// plays as recorded, never with the gain of what it was, and is measured for its next play. Off (no
// target), it measures nothing and every message plays as recorded.
class LoudnessLeveler : public QObject {
    Q_OBJECT
public:
    // Measures a file; `cancel` is set when the leveler goes, so that the program's end never waits long.
    using Measure = std::function<std::optional<LoudnessReading>(const QString &path, QString &why,
                                                                 const std::atomic<bool> &cancel)>;
    explicit LoudnessLeveler(QString cachePath = LoudnessCache::defaultPath(), Measure measure = measureFile,
                             QObject *parent = nullptr);
    static std::optional<LoudnessReading> measureFile(const QString &path, QString &why,
                                                      const std::atomic<bool> &cancel);
    ~LoudnessLeveler() override;

    // The target in LUFS, or nothing: off. Turned on, the folder's messages are measured.
    void setTarget(std::optional<double> targetLufs);
    std::optional<double> target() const { return m_target; }
    // The program folder, watched: its messages are measured as they come (while a target is set).
    void setFolder(const QString &folder);
    // Measures every message of the folder that is not known as it is now.
    void measureFolder();
    // The gain for a play of `path` that starts now; nothing while off or before it was measured as it is.
    std::optional<double> gainFor(const QString &path);

    // Whether measurements are still to come.
    bool busy() const { return !m_queued.isEmpty(); }

signals:
    // A file was measured, or found unmeasurable.
    void measured(const QString &path);

private:
    struct Job {
        QString path;
        FileIdentity identity;
    };
    struct Result {
        QString path;
        LoudnessCache::Entry entry;
    };

    void enqueue(const QString &path, const FileIdentity &identity);
    // The measuring thread: one job after the other until the leveler goes.
    void measureJobs();
    // UI thread: the results handed over so far.
    void takeResults();

    Measure m_measure;
    // Jobs and results change hands under the mutex alone, so every hand-over is ordered.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<Result> m_results;
    bool m_stopping = false;
    std::atomic<bool> m_cancel = false;
    std::thread m_thread;

    LoudnessCache m_cache;
    std::optional<double> m_target;
    QString m_folder;
    QSet<QString> m_queued;
    QSet<QString> m_logged; // "path size modified" of files whose fault or limit was logged
    QTimer m_save;
    QTimer m_rescan;
    SettleTimer m_settle; // measures again once files being copied in have settled
    FolderWatch m_watch;
};

} // namespace vx
