#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QFile>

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

bool isStillBeingWritten(const FileIdentity &identity, qint64 nowMs)
{
    return msUntilSettled(identity, nowMs) > 0;
}

qint64 msUntilSettled(const FileIdentity &identity, qint64 nowMs)
{
    const qint64 age = nowMs - identity.modifiedMs;
    return age < FileSettleMs && age > -1000 ? FileSettleMs - age : 0;
}

} // namespace vx
