/*
 * Turns a change of the playlist file on disk into an offer to the list, a copy beside the file or
 * just a log line. The folder watch and the settle timer both lead into look(), which compares the
 * file's identity with the one the list knows and the one dealt with last, and returns early when
 * nothing is new. m_seenName and m_seen carry that memory from one look to the next.
 */
#include "playlist/PlaylistFollower.h"

#include "platform/Log.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/MessageFiles.h"
#include "playlist/PlaylistFile.h"

#include <QDateTime>

namespace vx {

PlaylistFollower::PlaylistFollower(CurrentPlaylist &playlist, std::function<bool()> playbackRunning, QObject *parent)
    : QObject(parent)
    , m_playlist(playlist)
    , m_playbackRunning(std::move(playbackRunning))
{
    connect(&m_settle, &SettleTimer::timeout, this, &PlaylistFollower::look);
    connect(&m_watch, &FolderWatch::changed, this, &PlaylistFollower::look);
    // The operator's edit came first: what waited is kept beside the list instead.
    connect(&m_playlist, &CurrentPlaylist::incomingDropped, this, [this] {
        const QString path = pathOf(m_playlist.PlaylistFileName());
        if (QFileInfo::exists(path))
            keepBeside(path);
    });
    // Comes after the connections, so that no change is signalled before look() listens.
    m_watch.setFolder(m_playlist.programFolder());
}

QString PlaylistFollower::pathOf(const QString &name) const
{
    return m_playlist.programFolder() + name;
}

void PlaylistFollower::look()
{
    const QString name = m_playlist.PlaylistFileName();
    // The name is appended to the program folder, so an empty name or one such as "../Shop.ply" is
    // not followed.
    if (!isPlainFileName(name))
        return;
    const QString path = pathOf(name);
    const std::optional<FileIdentity> identity = identityOf(path);
    // Gone, as the list knows it, or dealt with already.
    if (!identity || identity == m_playlist.fileOnDisk() || (name == m_seenName && identity == m_seen))
        return;
    // Written in place (a copy by hand, a share): read once it has stood still.
    if (!m_settle.settled(path, *identity))
        return;
    // Marked before the reading, so that a version that is unreadable, empty or in conflict is
    // logged once and not at each look. The name belongs to the mark because the list may have
    // moved to another file in between.
    m_seenName = name;
    m_seen = identity;
    const std::optional<QStringList> entries = readPlaylistFile(path);
    if (!entries) {
        qCWarning(lcFiles).noquote() << QString("The playlist %1 changed on disk but cannot be read: the list "
                                                "plays on as it was")
                                            .arg(name);
        return;
    }
    // The same entries need no action, unless a version still waits: that one was read earlier
    // than what the file holds now.
    if (*entries == m_playlist.entries() && !m_playlist.hasIncoming())
        return;
    if (m_playlist.changedByOperator()) {
        keepBeside(path);
        return;
    }
    // An empty file would end the run; a list that plays is worth more than none.
    if (entries->isEmpty()) {
        qCWarning(lcFiles).noquote()
            << QString("The playlist %1 was emptied on disk: the list plays on as it was").arg(name);
        return;
    }
    m_playlist.offerIncoming(*entries, *identity);
    // Without a callback, playback counts as stopped and the offer is taken at once.
    if (!m_playbackRunning || !m_playbackRunning())
        m_playlist.takeIncoming();
    qCInfo(lcFiles).noquote() << QString("The playlist %1 changed on disk: %2")
                                     .arg(name, m_playlist.hasIncoming() ? "it is taken at the next message"
                                                                         : "it was taken");
}

void PlaylistFollower::keepBeside(const QString &path)
{
    // "Shop.ply" becomes "Shop.ply.incoming-" and the local time, which no longer fits the "*.ply"
    // pattern of the playlist dialogs.
    const QString kept = path + ".incoming-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    if (const std::optional<QString> failed = copyFileSafely(path, kept)) {
        qCWarning(lcFiles).noquote()
            << QString("The playlist %1 changed on disk while the operator had changed the list, and could not be "
                       "kept beside it: %2")
                   .arg(QFileInfo(path).fileName(), *failed);
        return;
    }
    qCWarning(lcFiles).noquote() << QString("The playlist %1 changed on disk while the operator had changed the "
                                            "list: the operator's list stands, the file's version is kept as %2")
                                        .arg(QFileInfo(path).fileName(), QFileInfo(kept).fileName());
}

} // namespace vx
