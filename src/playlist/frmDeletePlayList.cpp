/*
 * Lists the program folder's playlist files and deletes the selected one at a click, then reads
 * the list again. The dialog stays open, so several files can be removed one after another.
 */
#include "playlist/frmDeletePlayList.h"

#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/MessageFiles.h"

#include <QLabel>
#include <QPushButton>

namespace vx {

frmDeletePlayList::frmDeletePlayList(const QString &programFolder, MessageBoxes &boxes, QWidget *owner)
    : DialogForm(owner, "frmDeletePlayList", "Select Playlist to Delete", 3720, 2385)
    , m_programFolder(programFolder)
    , m_boxes(boxes)
{
    lblDeletePlaylist = addLabel("lblDeletePlaylist", "Playlists:", twips(120, 120, 975, 255));
    filDeletePlayList = addFileList("filDeletePlayList", twips(120, 360, 1815, 1650), false);
    cmdDelete = addButton("cmdDelete", "&Delete", twips(2160, 360, 1215, 615));
    cmdCancel = addButton("cmdCancel", "&Cancel", twips(2160, 1440, 1215, 615));

    filDeletePlayList->setPattern("*.ply");
    filDeletePlayList->setPath(m_programFolder);

    connect(cmdDelete, &QPushButton::clicked, this, &frmDeletePlayList::cmdDeleteClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDeletePlayList::cmdCancelClick);
}

void frmDeletePlayList::cmdDeleteClick()
{
    const QString name = selectedName(filDeletePlayList);
    // Nothing is selected, so the click has no effect.
    if (name.isEmpty())
        return;
    // The result is held until the list has been read again, so the error box appears over the
    // folder's present state. The name is joined on directly, which needs a separator at the end
    // of m_programFolder.
    const std::optional<QString> failed = deleteFile(m_programFolder + name);
    filDeletePlayList->refresh();
    if (failed)
        m_boxes.show(this, failureText("File could not be deleted!", {name + ": " + *failed}), BoxButtons::Ok,
                     BoxIcon::Critical, "File Delete Error");
}

void frmDeletePlayList::cmdCancelClick()
{
    unload();
}

} // namespace vx
