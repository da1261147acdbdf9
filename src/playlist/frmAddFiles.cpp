/*
 * Lets the user walk through drives and folders and copies the selected wave files into the
 * program folder. A drive change goes through pointAtDrive() to the folder list, whose change
 * signal reaches dirListChange(), and that fills the file list and remembers the folder for the
 * drive. m_shownDrive ties these steps together: it has to name the new drive before the folder
 * list moves. The copy reads the selection, reports progress by bytes and closes the dialog at its
 * end.
 */
#include "playlist/frmAddFiles.h"

#include "platform/settings/SettingsStore.h"
#include "platform/ui/DirList.h"
#include "platform/ui/DriveList.h"
#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/MessageFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vx {

namespace {

// The hourglass for as long as it lives.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack. A copy's destructor would pop one more than was
    // pushed, so copying is ruled out.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

frmAddFiles::frmAddFiles(const QString &programFolder, MessageBoxes &boxes, FileList &filAvailable, QWidget *owner)
    : DialogForm(owner, "frmAddFiles", "Select Files", 6345, 3345)
    , m_programFolder(programFolder)
    , m_boxes(boxes)
    , m_filAvailable(filAvailable)
{
    lblFiles = addLabel("lblFiles", "Files:", twips(360, 120, 735, 375));
    filList = addFileList("filList", twips(240, 360, 1935, 1845), true);
    lblDirectoryList = addLabel("lblDirectoryList", "Directory:", twips(2760, 120, 975, 375));
    dirList = new DirList(this);
    dirList->setObjectName("dirList");
    dirList->setGeometry(twips(2760, 360, 3375, 2055));
    lblDrive = addLabel("lblDrive", "Drive:", twips(120, 2760, 615, 255));
    drvList = new DriveList(this);
    drvList->setObjectName("drvList");
    drvList->setGeometry(twips(960, 2760, 1215, 315));
    cmdOK = addButton("cmdOK", "&OK", twips(3120, 2640, 1215, 495));
    cmdCancel = addButton("cmdCancel", "&Cancel", twips(4680, 2640, 1215, 495));

    // The lists start at the process's current folder and its drive.
    filList->setPattern("*.wav");
    const QString start = QDir::currentPath();
    InitialDrive = drvList->driveOf(start);
    drvList->blockSignals(true);
    drvList->setDrive(InitialDrive);
    drvList->blockSignals(false);
    // Set before the connection below, since dirListChange() files each folder under m_shownDrive.
    m_shownDrive = InitialDrive;
    m_folderOnDrive[InitialDrive] = start;
    connect(dirList, &DirList::changed, this, &frmAddFiles::dirListChange);
    dirList->setRoot(InitialDrive.isEmpty() ? QString("/") : InitialDrive);
    // Connected by now, so this first path also fills the file list through dirListChange().
    dirList->setPath(start);

    connect(drvList, &DriveList::driveChanged, this, &frmAddFiles::drvListChange);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddFiles::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddFiles::cmdCancelClick);
}

bool frmAddFiles::pointAtDrive(const QString &drive)
{
    if (drive.isEmpty() || !DriveList::isReady(drive))
        return false;
    const QString previous = m_shownDrive;
    // Has to change before the folder list does: its signal would otherwise store the new drive's
    // folder under the old drive.
    m_shownDrive = drive;
    dirList->setRoot(drive);
    // The folder last shown on this drive comes first, or the drive itself when none is stored. If
    // a remembered folder cannot be shown any more, the top of the drive is tried.
    if (dirList->setPath(m_folderOnDrive.value(drive, drive)) || dirList->setPath(drive))
        return true;
    m_shownDrive = previous;
    dirList->setRoot(previous);
    return false;
}

void frmAddFiles::drvListChange()
{
    if (m_returningToDrive || pointAtDrive(drvList->drive()))
        return;
    m_boxes.show(this, "OOPS, drive is not ready..Please check media!", BoxButtons::Ok, BoxIcon::None, AppName);
    // Back to the drive of the start; should that one have gone too, the lists stay where they are.
    const QString back = pointAtDrive(InitialDrive) ? InitialDrive : m_shownDrive;
    // Setting the drive back can signal drvListChange() again. The flag makes that call return at
    // once, as the lists already stand where they should, and the rollback clears it on leaving.
    QScopedValueRollback quiet(m_returningToDrive, true);
    drvList->setDrive(back);
}

void frmAddFiles::dirListChange()
{
    m_folderOnDrive[m_shownDrive] = dirList->path();
    filList->setPath(dirList->path());
}

void frmAddFiles::cmdOKClick()
{
    const QString folder = dirList->path();
    const QStringList names = filList->selectedFileNames();
    QStringList failures;
    {
        // Lives in a block of its own, so that the hourglass and the progress dialog are gone
        // before a message box opens.
        WaitCursor hourglass;
        // The sizes are added up first, so that the bar runs once over the whole selection and not
        // once per file.
        qint64 total = 0;
        for (const QString &name : names)
            total += QFileInfo(pathInFolder(folder, name)).size();
        // Shown only for a copy that takes more than a few seconds; while shown, it keeps the program
        // (and playback) running between blocks, and nothing else takes input.
        QProgressDialog progress("Copying messages...", "&Cancel", 0, 1000, this);
        progress.setWindowTitle(AppName);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(2000);
        progress.setValue(0);
        qint64 before = 0;
        for (const QString &name : names) {
            const QString source = pathInFolder(folder, name);
            progress.setLabelText("Copying " + name);
            // The callback returns false to ask for a stop. With 4000 bytes in total, 1000 from
            // earlier files and 1000 of this one, the bar stands at 2000 * 1000 / 4000 = 500. It
            // is held at 999 because QProgressDialog resets itself on reaching its maximum, and a
            // total of 0 skips the division.
            const std::optional<QString> failed = copyFileSafely(source, m_programFolder + name, [&](qint64 copied) {
                if (total > 0)
                    progress.setValue(int(qMin<qint64>(999, (before + copied) * 1000 / total)));
                return !progress.wasCanceled();
            });
            // Tested before the result, so that a copy the user cancelled is not listed as a
            // failure. Files copied earlier stay.
            if (progress.wasCanceled())
                break;
            if (failed)
                failures << name + ": " + *failed;
            // Counted for a failed file too, which keeps the bar in step with the total.
            before += QFileInfo(source).size();
        }
    }
    // Also needed after a cancel or a failure, as some files may have arrived.
    m_filAvailable.refresh();
    if (!failures.isEmpty())
        m_boxes.show(this, failureText("File could not be copied!", failures), BoxButtons::Ok, BoxIcon::Critical,
                     "File Copy Error");
    unload();
}

void frmAddFiles::cmdCancelClick()
{
    unload();
}

} // namespace vx
