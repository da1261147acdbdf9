#pragma once

#include "playlist/DialogForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class CurrentPlaylist;
class FileList;
class MessageBoxes;

// "Save Playlist": writes the current playlist to a playlist file of the program folder under the
// name typed or picked.
class frmSaveFiles : public DialogForm {
    Q_OBJECT
public:
    // `ClearAfterSaveFlag` is set while a New Playlist waits for this save: a save that succeeds then
    // empties the playlist.
    frmSaveFiles(CurrentPlaylist &playlist, MessageBoxes &boxes, bool &clearAfterSaveFlag, QWidget *owner);

    // Save: also Enter in the name box and a double-click on a file.
    void cmdSaveClick();
    void cmdCancelClick();
    void filSaveDblClick();

    // The name a save writes: the text, with ".ply" appended unless it already ends in exactly ".ply".
    static QString playlistName(const QString &text);

    QLabel *lblFiles;
    FileList *filSave;
    QLabel *lblFile;
    QLineEdit *txtSave;
    QPushButton *cmdSave;
    QPushButton *cmdCancel;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    CurrentPlaylist &m_playlist;
    MessageBoxes &m_boxes;
    bool &ClearAfterSaveFlag;
};

} // namespace vx
