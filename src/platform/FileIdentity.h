#pragma once

#include <QFileInfo>
#include <QString>

#include <optional>

namespace vx {

// A file as the program last saw it: a changed file is another file.
struct FileIdentity {
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const FileIdentity &) const = default;
};
// Nothing when the file is not there.
std::optional<FileIdentity> identityOf(const QFileInfo &file);
inline std::optional<FileIdentity> identityOf(const QString &path)
{
    return identityOf(QFileInfo(path));
}

// The file system's number of the file at `path` (its inode): a file renamed over another gets a new
// one, a file rewritten in place keeps it. Nothing when the file is not there.
std::optional<quint64> fileNumberOf(const QString &path);

// How long a file must stand unchanged before it is taken as whole: a copy in progress (cp, scp, a
// network share writing in place) moves its modification time with every write.
inline constexpr qint64 FileSettleMs = 2000;
// How long from `nowMs` (milliseconds since the epoch) until the file at `path`, as `identity` shows it now
// and left as it is, stops being taken as still being written; 0 once it has settled: modified at least
// FileSettleMs before. A time ahead of the clock (a file server whose clock runs ahead, or this clock set
// back) says nothing of its age: such a file settles once it has been seen unchanged for FileSettleMs, so it
// is compared with itself, not with the clock.
qint64 msUntilSettled(const QString &path, const FileIdentity &identity, qint64 nowMs);
inline bool isStillBeingWritten(const QString &path, const FileIdentity &identity, qint64 nowMs)
{
    return msUntilSettled(path, identity, nowMs) > 0;
}

} // namespace vx
