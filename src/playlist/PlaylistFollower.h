#pragma once

#include "platform/FileIdentity.h"
#include "platform/FolderWatch.h"
#include "platform/SettleTimer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vx {

class CurrentPlaylist;

// Follows the current playlist's file on disk, where a synced folder (head office's playlist arriving)
// or an edit by hand may replace it while the program runs. A new version the operator's list does not
// stand against is offered to the list, and taken at once while playback is stopped (playback takes it
// at its next message). When the operator has changed the list, the operator's list stands and is
// written at exit; the file's version is kept beside it as NAME.ply.incoming-YYYYMMDD-HHMMSS, and the
// conflict is logged once.
class PlaylistFollower : public QObject {
    Q_OBJECT
public:
    // `playbackRunning` tells whether playback runs (then the list waits for the next message).
    PlaylistFollower(CurrentPlaylist &playlist, std::function<bool()> playbackRunning, QObject *parent = nullptr);

    // Looks at the file now (the watch does so by itself within a second of a change).
    void look();

    FolderWatch &watch() { return m_watch; }

private:
    void keepBeside(const QString &path);
    QString pathOf(const QString &name) const;

    CurrentPlaylist &m_playlist;
    std::function<bool()> m_playbackRunning;
    FolderWatch m_watch;
    SettleTimer m_settle;               // looks again once a file being written has settled
    std::optional<FileIdentity> m_seen; // the file's last version dealt with
    QString m_seenName;
};

} // namespace vx
