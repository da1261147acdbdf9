#pragma once

#include "playlist/DialogForm.h"

class QPushButton;

namespace vx {

class CurrentPlaylist;
class FileList;
class MessageBoxes;

// "Select Playlist To Open": replaces the current playlist by a playlist file of the program folder.
class frmOpen : public DialogForm {
    Q_OBJECT
public:
    frmOpen(CurrentPlaylist &playlist, MessageBoxes &boxes, QWidget *owner);

    // Open: also the double-click on a file.
    void cmdOpenClick();
    void cmdCancelClick();

    FileList *filOpen;
    QPushButton *cmdOpen;
    QPushButton *cmdCancel;

private:
    CurrentPlaylist &m_playlist;
    MessageBoxes &m_boxes;
};

} // namespace vx
