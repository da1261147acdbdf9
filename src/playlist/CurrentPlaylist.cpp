#include "playlist/CurrentPlaylist.h"

#include "playlist/PlaylistFile.h"

#include <QFileInfo>

#include <utility>

namespace vx {

QStringList CurrentPlaylist::entries() const
{
    return m_entries;
}

void CurrentPlaylist::setEntries(const QStringList &entries)
{
    m_entries = entries;
    m_current = -1;
    m_currentPlayed = false;
    emit entriesReset();
}

int CurrentPlaylist::count() const
{
    return int(m_entries.size());
}

bool CurrentPlaylist::hasCurrentEntry() const
{
    return m_current >= 0;
}

QString CurrentPlaylist::selectedEntry() const
{
    return m_entries.value(m_current);
}

void CurrentPlaylist::setCurrentRow(int row)
{
    if (row < 0 || row >= count())
        row = -1;
    if (row == m_current)
        return;
    m_current = row;
    m_currentPlayed = false;
    emit currentRowChanged(row);
}

void CurrentPlaylist::selectNext()
{
    if (count() == 0)
        return;
    setCurrentRow(m_current == count() - 1 ? 0 : m_current + 1);
}

void CurrentPlaylist::append(const QString &entry)
{
    operatorChanged();
    m_entries.append(entry);
    emit entryAppended(entry);
    setCurrentRow(count() - 1);
}

bool CurrentPlaylist::removeSelected()
{
    if (m_current < 0)
        return false;
    operatorChanged();
    const int row = m_current;
    m_entries.removeAt(row);
    m_current = -1;
    emit entryRemoved(row);
    setCurrentRow(count() > 0 ? 0 : -1);
    return true;
}

void CurrentPlaylist::clearUntitled()
{
    operatorChanged();
    setEntries({});
    setCaption("PlayList: Untitled");
    setFileName("Untitled.ply");
    m_untitled = true;
    m_fileOnDisk.reset();
}

void CurrentPlaylist::setFileName(const QString &name)
{
    m_fileName = name;
}

void CurrentPlaylist::operatorChanged()
{
    m_changedByOperator = true;
    if (m_incoming) {
        m_incoming.reset();
        emit incomingDropped();
    }
}

void CurrentPlaylist::recordFileOnDisk()
{
    m_fileOnDisk = identityOf(m_programFolder + m_fileName);
    m_changedByOperator = false;
    m_incoming.reset();
}

void CurrentPlaylist::offerIncoming(const QStringList &entries, const FileIdentity &identity)
{
    m_incoming = Incoming{entries, identity, m_currentPlayed ? selectedEntry() : QString(), m_current};
}

bool CurrentPlaylist::takeIncoming()
{
    if (!m_incoming)
        return false;
    const Incoming incoming = *std::exchange(m_incoming, std::nullopt);
    const QString name = selectedEntry();
    const int from = qMax(0, m_current);
    setEntries(incoming.entries);
    m_fileOnDisk = incoming.identity;
    const auto find = [this](const QString &entry, int oldRow) {
        const qsizetype at = entry.isEmpty() ? -1 : m_entries.indexOf(entry, qMax(0, oldRow));
        return at >= 0 ? at : entry.isEmpty() ? -1 : m_entries.indexOf(entry);
    };
    // Came while an entry played (or as it began): the new order goes on after it, so that it does not
    // come again at once.
    if (const qsizetype played = find(incoming.after, incoming.afterRow); played >= 0) {
        setCurrentRow(int(played));
        selectNext();
        return true;
    }
    // Else the entry that came next stays next where it still is.
    const qsizetype same = find(name, from);
    setCurrentRow(same >= 0 ? int(same) : 0);
    return true;
}

void CurrentPlaylist::showName(const QString &caption)
{
    setCaption(caption);
    m_untitled = false;
}

void CurrentPlaylist::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

void CurrentPlaylist::selectFirst()
{
    if (count() > 0)
        setCurrentRow(0);
}

void CurrentPlaylist::openFile(const QString &name, const QStringList &entries)
{
    setEntries(entries);
    belongTo(name);
    recordFileOnDisk();
    showName(loadedCaption(name));
    selectFirst();
}

void CurrentPlaylist::savedAs(const QString &name)
{
    belongTo(name);
    recordFileOnDisk();
    showName("Playlist: " + name);
}

void CurrentPlaylist::belongTo(const QString &name)
{
    setFileName(name);
    // The file now holds what the list holds (read whole, or written by the operator's own save), so
    // the exit save may replace it again.
    if (name == m_protectedFileName)
        m_protectedFileName.clear();
}

QString CurrentPlaylist::loadedCaption(const QString &fileName)
{
    return "Playlist: " + fileName.left(qMax<qsizetype>(0, fileName.size() - 4));
}

void CurrentPlaylist::startupLoad(const QString &storedName)
{
    if (!isPlainFileName(storedName))
        return;
    const QFileInfo info(m_programFolder + storedName);
    if (!info.exists() || !info.isFile() || info.isHidden())
        return;
    // Taken before the read: a file that changes during it is seen as changed afterwards, and read again.
    const std::optional<FileIdentity> identity = identityOf(info);
    const std::optional<QStringList> read = readPlaylistFile(info.filePath());
    if (!read) {
        m_protectedFileName = storedName;
        return;
    }
    setFileName(storedName);
    m_fileOnDisk = identity;
    m_changedByOperator = false;
    setEntries(*read);
    showName(loadedCaption(m_fileName));
    selectFirst();
}

bool CurrentPlaylist::SavePlaylistFile()
{
    if (!isPlainFileName(m_fileName))
        return false;
    // File names compare as the file system does: exactly.
    if (!m_protectedFileName.isEmpty() && m_fileName == m_protectedFileName)
        return false;
    const QString path = m_programFolder + m_fileName;
    const QStringList list = entries();
    // A file that holds the list in bytes of its own (lines of the old desktop in Windows-1252) is left
    // as it is: written again it would change, though the operator changed nothing.
    bool isText = true;
    if (readPlaylistFile(path, &isText) == list && !isText)
        return true;
    return writePlaylistFile(path, list);
}

std::optional<QString> CurrentPlaylist::exitSave()
{
    if (m_fileName.isEmpty())
        setFileName("Untitled.ply");
    if (m_entries.isEmpty())
        return std::nullopt;
    // Written again only when the operator changed it, or its file is gone.
    if (!m_changedByOperator && m_fileOnDisk && QFileInfo::exists(m_programFolder + m_fileName))
        return m_fileName;
    if (!SavePlaylistFile())
        return std::nullopt;
    return m_fileName;
}

} // namespace vx
