#pragma once

#include "playlist/DialogForm.h"

class QLabel;
class QPushButton;

namespace vx {

class FileList;
class MessageBoxes;

// "Select Playlist to Delete": deletes playlist files of the program folder, one at a time, without a
// question. The current playlist is not touched.
class frmDeletePlayList : public DialogForm {
    Q_OBJECT
public:
    frmDeletePlayList(const QString &programFolder, MessageBoxes &boxes, QWidget *owner);

    void cmdDeleteClick();
    void cmdCancelClick();

    QLabel *lblDeletePlaylist;
    FileList *filDeletePlayList;
    QPushButton *cmdDelete;
    QPushButton *cmdCancel;

private:
    QString m_programFolder;
    MessageBoxes &m_boxes;
};

} // namespace vx
