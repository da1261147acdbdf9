#pragma once

#include "playlist/DialogForm.h"

class QLabel;
class QPushButton;

namespace vx {

class FileList;
class MessageBoxes;

// "Select Files To Delete": deletes message files from the program folder. Playlist entries that name
// a deleted message stay in the playlist.
class frmDeleteFiles : public DialogForm {
    Q_OBJECT
public:
    // `filAvailable` is the main window's list of messages, read again after a deletion.
    frmDeleteFiles(const QString &programFolder, MessageBoxes &boxes, FileList &filAvailable, QWidget *owner);

    void cmdOKClick();
    void cmdCancelClick();

    QLabel *lblFiles;
    FileList *filList;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

private:
    QString m_programFolder;
    MessageBoxes &m_boxes;
    FileList &m_filAvailable;
};

} // namespace vx
