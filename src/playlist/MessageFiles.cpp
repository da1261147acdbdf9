#include "playlist/MessageFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace vx {

namespace {

bool isSameFile(const QString &a, const QString &b)
{
    struct stat first {
    }, second{};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

} // namespace

std::optional<QString> copyFileSafely(const QString &source, const QString &target,
                                      const std::function<bool(qint64)> &onProgress)
{
    if (isSameFile(source, target))
        return std::nullopt;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(target);
    // Unbuffered, so that a short write (a full disk) is seen at once and the copy is abandoned.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return out.errorString();
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0) {
            out.cancelWriting();
            return in.errorString();
        }
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return reason;
        }
        copied += read;
        if (onProgress && !onProgress(copied)) {
            out.cancelWriting();
            return QString("Cancelled");
        }
    }
    if (!out.commit())
        return out.errorString();
    // The copy keeps the original's time, as a file manager's copy does: a file that just arrived whole
    // must not look like one still being written (which is not played until it has stood for a while).
    QFile copy(target);
    if (copy.open(QIODevice::ReadOnly))
        copy.setFileTime(QFileInfo(in).lastModified(), QFileDevice::FileModificationTime);
    return std::nullopt;
}

std::optional<QString> deleteFile(const QString &path)
{
    QFile file(path);
    if (file.remove())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    return file.errorString();
}

QString pathInFolder(const QString &folder, const QString &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString failureText(const QString &headline, const QStringList &failures)
{
    return headline + "\n\n" + failures.join('\n');
}

} // namespace vx
