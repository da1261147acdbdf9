#pragma once

#include "playlist/DialogForm.h"

#include <QHash>

class QLabel;
class QPushButton;

namespace vx {

class DirList;
class DriveList;
class FileList;
class MessageBoxes;

// "Select Files": copies wave files from any drive and folder into the program folder.
class frmAddFiles : public DialogForm {
    Q_OBJECT
public:
    // `filAvailable` is the main window's list of messages, read again after a copy.
    frmAddFiles(const QString &programFolder, MessageBoxes &boxes, FileList &filAvailable, QWidget *owner);

    void drvListChange();
    void dirListChange();
    // Copy: every file selected, then the dialog closes.
    void cmdOKClick();
    void cmdCancelClick();

    QLabel *lblFiles;
    FileList *filList;
    QLabel *lblDirectoryList;
    DirList *dirList;
    QLabel *lblDrive;
    DriveList *drvList;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

    // The drive the dialog showed when it was created.
    QString InitialDrive;

private:
    // Points the folder and file lists at the drive's last folder (its top folder at first); false
    // when the drive is not ready.
    bool pointAtDrive(const QString &drive);

    QString m_programFolder;
    MessageBoxes &m_boxes;
    FileList &m_filAvailable;
    QHash<QString, QString> m_folderOnDrive;
    QString m_shownDrive;
    bool m_returningToDrive = false;
};

} // namespace vx
