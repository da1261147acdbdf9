#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace vx {

std::optional<FileIdentity> identityOf(const QFileInfo &file)
{
    if (!file.isFile())
        return std::nullopt;
    return FileIdentity{file.size(), file.lastModified().toMSecsSinceEpoch()};
}

std::optional<quint64> fileNumberOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return quint64(status.st_ino);
}

namespace {

// Files whose time could not tell their age: how each looked when first seen so, on the monotonic clock.
struct Sighting {
    FileIdentity identity;
    qint64 sinceMs = 0;
};

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

qint64 msUntilSettled(const QString &path, const FileIdentity &identity, qint64 nowMs)
{
    static QMutex mutex;
    static QHash<QString, Sighting> sightings;
    const QMutexLocker lock(&mutex);
    const qint64 age = nowMs - identity.modifiedMs;
    if (age >= FileSettleMs) {
        sightings.remove(path);
        return 0;
    }
    if (age >= 0)
        return FileSettleMs - age;
    // Dated ahead of this clock: whole once it has not changed for the settle time.
    const qint64 seenAt = monotonicMs();
    const auto seen = sightings.constFind(path);
    if (seen == sightings.constEnd() || seen->identity != identity) {
        sightings.insert(path, {identity, seenAt});
        return FileSettleMs;
    }
    return qMax<qint64>(0, FileSettleMs - (seenAt - seen->sinceMs));
}

} // namespace vx
