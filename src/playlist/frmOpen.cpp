/*
 * Lists the program folder's playlist files and loads the chosen one into the current playlist.
 * The button and a double-click share cmdOpenClick(), which hands the list both the name and the
 * entries.
 */
#include "playlist/frmOpen.h"

#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistFile.h"

#include <QPushButton>

namespace vx {

frmOpen::frmOpen(CurrentPlaylist &playlist, MessageBoxes &boxes, QWidget *owner)
    : DialogForm(owner, "frmOpen", "Select Playlist To Open", 3765, 2265)
    , m_playlist(playlist)
    , m_boxes(boxes)
{
    filOpen = addFileList("filOpen", twips(120, 120, 1935, 1650), false);
    cmdOpen = addButton("cmdOpen", "&Open", twips(2280, 240, 1335, 615));
    cmdCancel = addButton("cmdCancel", "&Cancel", twips(2280, 1320, 1335, 615));

    filOpen->setPattern("*.ply");
    filOpen->setPath(m_playlist.programFolder());

    connect(cmdOpen, &QPushButton::clicked, this, &frmOpen::cmdOpenClick);
    connect(filOpen, &FileList::itemDoubleClicked, this, &frmOpen::cmdOpenClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOpen::cmdCancelClick);
}

// The test is on whether the file could be read, not on its content: an empty file gives an empty
// list and is opened like any other.
void frmOpen::cmdOpenClick()
{
    const QString name = selectedName(filOpen);
    if (name.isEmpty())
        return;
    // Read whole before anything changes: a file that cannot be read leaves the playlist as it was.
    if (const std::optional<QStringList> entries = readPlaylistFile(m_playlist.programFolder() + name))
        m_playlist.openFile(name, *entries);
    else
        m_boxes.show(this, "File could not be opened!", BoxButtons::Ok, BoxIcon::Critical, "File Error");
    // Closes after a failed read as well; only a click with nothing selected keeps the dialog
    // open.
    unload();
}

void frmOpen::cmdCancelClick()
{
    unload();
}

} // namespace vx
