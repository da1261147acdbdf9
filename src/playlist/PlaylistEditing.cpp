/*
 * Turns the playlist and message commands of the main window into changes of the current playlist
 * or into modeless dialogs. Adding and deleting an entry act on the list at once; saving, opening
 * and the file commands hand over to a dialog and return while it is still up. New Playlist either
 * clears the list itself or leaves that to the save dialog through ClearAfterSaveFlag.
 */
#include "playlist/PlaylistEditing.h"

#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/frmAddFiles.h"
#include "playlist/frmDeleteFiles.h"
#include "playlist/frmDeletePlayList.h"
#include "playlist/frmOpen.h"
#include "playlist/frmSaveFiles.h"

namespace vx {

// playbackRunning is called anew at each deletion and must not be empty: calling an empty
// std::function throws.
PlaylistEditing::PlaylistEditing(QWidget *owner, CurrentPlaylist &playlist, FileList &filAvailable, MessageBoxes &boxes,
                                 std::function<bool()> playbackRunning)
    : m_owner(owner)
    , m_playlist(playlist)
    , m_filAvailable(filAvailable)
    , m_boxes(boxes)
    , m_playbackRunning(std::move(playbackRunning))
{
}

// The dialogs are given m_owner as owner, not this object, so they would otherwise stay until that
// window goes.
PlaylistEditing::~PlaylistEditing()
{
    // The dialogs work on what this object refers to; none may outlive it.
    delete m_open;
    delete m_save;
    delete m_deletePlayList;
    delete m_addFiles;
    delete m_deleteFiles;
}

void PlaylistEditing::cmdAddToPlaylistClick()
{
    // With no file selected, value(0) gives an empty string, so nothing is appended.
    const QString name = m_filAvailable.selectedFileNames().value(0);
    if (name.isEmpty())
        return;
    m_playlist.append(name);
}

void PlaylistEditing::cmdDeleteFromPlaylistClick()
{
    // Playback never loses its last message.
    if (m_playbackRunning() && m_playlist.count() == 1)
        return;
    // With two entries during playback one can go and row 0 becomes current; the next deletion is
    // refused above.
    if (!m_playlist.removeSelected())
        m_boxes.show(m_owner, "Nothing was selected!", BoxButtons::Ok, BoxIcon::None, "No Message Selected");
}

void PlaylistEditing::mnuNewPlaylistClick()
{
    if (m_playlist.count() > 0
        && m_boxes.show(m_owner, "Do you want to save the current playlist?", BoxButtons::YesNo, BoxIcon::None,
                        "Save Playlist?")
               == BoxAnswer::Yes) {
        // The save dialog empties the playlist once its save succeeds.
        ClearAfterSaveFlag = true;
        mnuSavePlaylistClick();
        // The save dialog is modeless, so clearing here would empty the list before it is saved.
        return;
    }
    m_playlist.clearUntitled();
}

void PlaylistEditing::mnuSavePlaylistClick()
{
    if (m_playlist.count() == 0) {
        m_boxes.show(m_owner, "There's nothing in the PlayList!", BoxButtons::Ok, BoxIcon::Critical, "Empty Playlist!");
        return;
    }
    // An untitled playlist offers no name to save under.
    if (m_playlist.isUntitled())
        m_playlist.setPlaylistFileName(QString());
    if (!m_save)
        m_save = new frmSaveFiles(m_playlist, m_boxes, ClearAfterSaveFlag, m_owner);
    // If no save follows, exitSave gives a list without a name Untitled.ply again.
    m_save->showModeless();
}

void PlaylistEditing::mnuOpenPlaylistClick()
{
    if (!m_open)
        m_open = new frmOpen(m_playlist, m_boxes, m_owner);
    m_open->showModeless();
}

void PlaylistEditing::mnuDeletePlaylistClick()
{
    if (!m_deletePlayList)
        m_deletePlayList = new frmDeletePlayList(m_playlist.programFolder(), m_boxes, m_owner);
    m_deletePlayList->showModeless();
}

void PlaylistEditing::mnuAddMessagesClick()
{
    if (!m_addFiles)
        m_addFiles = new frmAddFiles(m_playlist.programFolder(), m_boxes, m_filAvailable, m_owner);
    m_addFiles->showModeless();
}

void PlaylistEditing::mnuDeleteMessagesClick()
{
    if (!m_deleteFiles)
        m_deleteFiles = new frmDeleteFiles(m_playlist.programFolder(), m_boxes, m_filAvailable, m_owner);
    m_deleteFiles->showModeless();
}

} // namespace vx
