#include "playlist/frmSaveFiles.h"

#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistFile.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace vx {

frmSaveFiles::frmSaveFiles(CurrentPlaylist &playlist, MessageBoxes &boxes, bool &clearAfterSaveFlag, QWidget *owner)
    : DialogForm(owner, "frmSaveFiles", "Save Playlist", 4605, 2970)
    , m_playlist(playlist)
    , m_boxes(boxes)
    , ClearAfterSaveFlag(clearAfterSaveFlag)
{
    lblFiles = addLabel("lblFiles", "Current Playlists:", twips(240, 240, 2175, 255));
    filSave = addFileList("filSave", twips(240, 600, 2175, 1845), false);
    lblFile = addLabel("lblFile", "Save Playlist As:", twips(2640, 240, 2175, 255));
    txtSave = new QLineEdit(this);
    txtSave->setObjectName("txtSave");
    txtSave->setGeometry(twips(2640, 600, 1815, 375));
    cmdSave = addButton("cmdSave", "&Save", twips(2640, 1080, 1575, 735));
    cmdCancel = addButton("cmdCancel", "&Cancel", twips(2640, 1920, 1575, 735));

    txtSave->setText(m_playlist.PlaylistFileName());
    filSave->setPattern("*.ply");
    filSave->setPath(m_playlist.programFolder());
    txtSave->setFocus();

    connect(cmdSave, &QPushButton::clicked, this, &frmSaveFiles::cmdSaveClick);
    connect(txtSave, &QLineEdit::returnPressed, this, &frmSaveFiles::cmdSaveClick);
    connect(filSave, &FileList::itemDoubleClicked, this, &frmSaveFiles::filSaveDblClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSaveFiles::cmdCancelClick);
}

QString frmSaveFiles::playlistName(const QString &text)
{
    return text.right(4) == ".ply" ? text : text + ".ply";
}

void frmSaveFiles::cmdSaveClick()
{
    if (txtSave->text().isEmpty()) {
        m_boxes.show(this, "No playlist name was entered", BoxButtons::Ok, BoxIcon::Critical, "Playlist Name Required");
        txtSave->setFocus();
        return;
    }
    const QString name = playlistName(txtSave->text());
    // A name that would lead out of the program folder is refused like a name the file system refuses.
    // The file is replaced as a whole, so a failed save leaves the old one intact.
    if (!isPlainFileName(name) || !writePlaylistFile(m_playlist.programFolder() + name, m_playlist.entries())) {
        m_boxes.show(this, "File could not be saved!", BoxButtons::Ok, BoxIcon::Critical, "File Save Error");
        return;
    }
    m_playlist.savedAs(name);
    if (ClearAfterSaveFlag) {
        m_playlist.clearUntitled();
        ClearAfterSaveFlag = false;
    }
    unload();
}

void frmSaveFiles::cmdCancelClick()
{
    unload();
}

void frmSaveFiles::filSaveDblClick()
{
    txtSave->setText(selectedName(filSave));
    cmdSaveClick();
}

void frmSaveFiles::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The dialog's own surface only, not its labels.
    if (!childAt(event->position().toPoint()))
        txtSave->setText(selectedName(filSave));
    DialogForm::mouseDoubleClickEvent(event);
}

void frmSaveFiles::closeEvent(QCloseEvent *event)
{
    // Closing without a save abandons a New Playlist that waits for it: the playlist stays as it is,
    // and no later save empties it by surprise.
    ClearAfterSaveFlag = false;
    DialogForm::closeEvent(event);
}

} // namespace vx
