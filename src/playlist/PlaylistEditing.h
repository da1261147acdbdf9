#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace vx {

class CurrentPlaylist;
class FileList;
class MessageBoxes;
class frmAddFiles;
class frmDeleteFiles;
class frmDeletePlayList;
class frmOpen;
class frmSaveFiles;

// The main window's commands that build the playlist and keep the message library: Add To Playlist,
// Delete From Playlist, the playlist items of the File menu and the two file items of the Messages
// menu. Each dialog exists once: a command that finds it open brings it to the front.
class PlaylistEditing {
public:
    // `playbackRunning` tells whether playback runs (its StartFlag).
    PlaylistEditing(QWidget *owner, CurrentPlaylist &playlist, FileList &filAvailable, MessageBoxes &boxes,
                    std::function<bool()> playbackRunning);
    ~PlaylistEditing();

    // Also the double-click on "Messages Available".
    void cmdAddToPlaylistClick();
    void cmdDeleteFromPlaylistClick();
    void mnuNewPlaylistClick();
    void mnuSavePlaylistClick();
    void mnuOpenPlaylistClick();
    void mnuDeletePlaylistClick();
    void mnuAddMessagesClick();
    void mnuDeleteMessagesClick();

    // Set while a New Playlist waits for its save: the save dialog empties the playlist once it saved.
    bool ClearAfterSaveFlag = false;

private:
    QWidget *m_owner;
    CurrentPlaylist &m_playlist;
    FileList &m_filAvailable;
    MessageBoxes &m_boxes;
    std::function<bool()> m_playbackRunning;
    QPointer<frmOpen> m_open;
    QPointer<frmSaveFiles> m_save;
    QPointer<frmDeletePlayList> m_deletePlayList;
    QPointer<frmAddFiles> m_addFiles;
    QPointer<frmDeleteFiles> m_deleteFiles;
};

} // namespace vx
