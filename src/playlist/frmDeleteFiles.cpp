/*
 * Shows the program folder's wave files and deletes the selected ones after a confirmation.
 * Failures are collected and shown in one message at the end, and the dialog stays open for
 * further deletions until it is cancelled or closed.
 */
#include "playlist/frmDeleteFiles.h"

#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/MessageFiles.h"

#include <QLabel>
#include <QPushButton>

namespace vx {

frmDeleteFiles::frmDeleteFiles(const QString &programFolder, MessageBoxes &boxes, FileList &filAvailable,
                               QWidget *owner)
    : DialogForm(owner, "frmDeleteFiles", "Select Files To Delete", 3750, 2310)
    , m_programFolder(programFolder)
    , m_boxes(boxes)
    , m_filAvailable(filAvailable)
{
    lblFiles = addLabel("lblFiles", "Files:", twips(120, 120, 735, 255));
    filList = addFileList("filList", twips(120, 360, 1935, 1650), true);
    cmdOK = addButton("cmdOK", "&Delete", twips(2280, 360, 1215, 615));
    cmdCancel = addButton("cmdCancel", "&Cancel", twips(2280, 1320, 1215, 615));

    filList->setPattern("*.wav");
    filList->setPath(m_programFolder);

    connect(cmdOK, &QPushButton::clicked, this, &frmDeleteFiles::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDeleteFiles::cmdCancelClick);
}

void frmDeleteFiles::cmdOKClick()
{
    const QStringList names = filList->selectedFileNames();
    if (names.isEmpty()) {
        m_boxes.show(this, "No files selected", BoxButtons::Ok, BoxIcon::Exclamation, "Nothing Selected!");
        return;
    }
    // Anything but an explicit Yes, such as closing the box, leaves the files alone.
    if (m_boxes.show(this, "Are you sure you want to delete?", BoxButtons::YesNo, BoxIcon::Critical, "Delete File")
        != BoxAnswer::Yes)
        return;
    QStringList failures;
    // One failure does not stop the rest. The name is joined on directly, so m_programFolder has
    // to end with a separator.
    for (const QString &name : names)
        if (const std::optional<QString> failed = deleteFile(m_programFolder + name))
            failures << name + ": " + *failed;
    // This list and the main window's are separate views of the folder, so both are read again,
    // even if only some deletions succeeded.
    filList->refresh();
    m_filAvailable.refresh();
    if (!failures.isEmpty())
        m_boxes.show(this, failureText("File could not be deleted!", failures), BoxButtons::Ok, BoxIcon::Critical,
                     "File Delete Error");
}

void frmDeleteFiles::cmdCancelClick()
{
    unload();
}

} // namespace vx
