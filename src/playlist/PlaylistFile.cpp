#include "playlist/PlaylistFile.h"

#include "platform/Log.h"
#include "platform/SystemEncoding.h"

#include <QFile>
#include <QSaveFile>

namespace vx {

QByteArray encodePlaylist(const QStringList &entries)
{
    QByteArray bytes;
    for (const QString &entry : entries) {
        bytes += toSystemEncoding(entry);
        bytes += "\r\n";
    }
    return bytes;
}

QStringList decodePlaylist(const QByteArray &bytes)
{
    QStringList entries;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        entries << fromSystemEncoding(bytes.mid(start, end - start));
        if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return entries;
}

std::optional<QStringList> readPlaylistFile(const QString &path, bool *isText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (isText)
        *isText = isSystemText(bytes);
    return decodePlaylist(bytes);
}

bool writePlaylistFile(const QString &path, const QStringList &entries)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) is seen here: a buffered flush can lose it and
    // let commit() replace the old file with a cut-off one.
    const QByteArray bytes = encodePlaylist(entries);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    qCWarning(lcFiles).noquote() << "the playlist" << path << "could not be written:" << file.errorString();
    file.cancelWriting();
    return false;
}

bool isPlainFileName(const QString &name)
{
    // Only these leave the program folder; dots elsewhere ("Shop..ply", "A..B.ply") are a name like any other.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\')
           && !name.contains(QChar(0));
}

} // namespace vx
