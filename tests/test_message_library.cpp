/*
 * Drives the dialogs that copy messages into the program folder and delete them from it, and
 * checks the result on disk, in the file lists and in the message boxes shown. The dialog tests
 * build a Library, open a dialog through its menu action, pick rows in its file list and click a
 * button. The work is done within that click, so results are read straight after it, and an answer
 * to a question box has to be queued before it. Two further groups of tests need no main window:
 * joining a folder with a file name, and walking through the folder list.
 */
#include "support/Dialogs.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "platform/Twips.h"
#include "platform/ui/DirList.h"
#include "platform/ui/DriveList.h"
#include "platform/ui/FileList.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/MessageFiles.h"
#include "playlist/frmAddFiles.h"
#include "playlist/frmDeleteFiles.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

using namespace vx;
using namespace vx::test;

namespace {

// Hidden and system entries and sub-folders are listed too, so a temporary file left behind by a
// copy makes a comparison fail. Sorting by name lets the result be compared with a literal list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A loaded main window with the program folder, and a folder elsewhere holding new messages.
struct Library {
    // Declared first and so destroyed last: w points into what this fixture loaded and is valid
    // only as long as it lives.
    MainWindowFixture f;
    QTemporaryDir source;
    frmMain *w = nullptr;

    // Each file has its own content, so a test can tell from the bytes which source reached the
    // program folder.
    Library()
    {
        writeBytes(source.filePath("One.wav"), "RIFF one");
        writeBytes(source.filePath("Two.wav"), "RIFF two");
        // The upper-case extension checks that the "*.wav" pattern of the lists ignores case.
        writeBytes(source.filePath("Three.WAV"), "RIFF three");
        writeBytes(source.filePath("Four.wav"), "RIFF four");
        // Must never show up in a file list, as the pattern leaves it out.
        writeBytes(source.filePath("notes.txt"), "not a message");
        // Has to exist before load(), so that the window's list of available messages already
        // holds it.
        f.addFile("Old.wav", "RIFF old");
        w = &f.load();
    }

    // Adds no separator, so it relies on f.folder ending in one.
    QString program(const QString &name) const { return f.folder + name; }

    // Returns the dialog found among the main window's children, or null if the menu action opened
    // none. The folder is set on the directory list alone; the file list has to follow by itself.
    frmAddFiles *openAdd(const QString &folder)
    {
        w->mnuAddMessages->trigger();
        auto *add = w->findChild<frmAddFiles *>();
        if (add)
            add->dirList->setPath(folder);
        return add;
    }
    frmDeleteFiles *openDelete()
    {
        w->mnuDeleteMessages->trigger();
        return w->findChild<frmDeleteFiles *>();
    }
    // Pending deletions are delivered first, because a closed dialog that is deleted later would
    // still be found as a child until then.
    bool addIsOpen() const
    {
        deliverDeletes();
        return w->findChild<frmAddFiles *>() != nullptr;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that touch files make their own folders, so none depends on what
// another left there.
class TestMessageLibrary : public QObject {
    Q_OBJECT
private slots:
    void copiesTheSelectedFiles()
    {
        Library l;
        frmAddFiles *add = l.openAdd(l.source.path());
        // Shows that the directory list passed its new path on to the file list.
        QCOMPARE(add->filList->path(), l.source.path());
        QCOMPARE(add->filList->fileNames(), (QStringList{"Four.wav", "One.wav", "Three.WAV", "Two.wav"}));
        QVERIFY(pickAll(add->filList, {"One.wav", "Three.WAV", "Two.wav"}));
        add->cmdOK->click();
        QCOMPARE(readBytes(l.program("One.wav")), QByteArray("RIFF one"));
        QCOMPARE(readBytes(l.program("Two.wav")), QByteArray("RIFF two"));
        QCOMPARE(readBytes(l.program("Three.WAV")), QByteArray("RIFF three"));
        // Four.wav was listed but not picked, so it must stay behind.
        QVERIFY(!QFile::exists(l.program("Four.wav")));
        // The main window's list has to show the new messages without the test refreshing it.
        QCOMPARE(l.w->filAvailable->fileNames(), (QStringList{"Old.wav", "One.wav", "Three.WAV", "Two.wav"}));
        QCOMPARE(filesIn(l.f.folder), (QStringList{"Old.wav", "One.wav", "Three.WAV", "Two.wav"}));
        QVERIFY(l.f.boxes.shown.isEmpty());
        QVERIFY(!l.addIsOpen());
        QVERIFY(!QApplication::overrideCursor()); // the hourglass is gone again
    }

    void copyReplacesAnExistingMessageWithoutAQuestion()
    {
        Library l;
        // Same name as the message in the program folder but other content, so the bytes tell
        // which of the two survived.
        writeBytes(l.source.filePath("Old.wav"), "RIFF new");
        frmAddFiles *add = l.openAdd(l.source.path());
        QVERIFY(pickAll(add->filList, {"Old.wav"}));
        add->cmdOK->click();
        QCOMPARE(readBytes(l.program("Old.wav")), QByteArray("RIFF new"));
        QVERIFY(l.f.boxes.shown.isEmpty());
        QCOMPARE(filesIn(l.f.folder), QStringList{"Old.wav"});
    }

    // Unlike the delete dialog, which answers an empty selection with a box and stays open, this
    // one closes without a word.
    void okWithNothingSelectedClosesAndCopiesNothing()
    {
        Library l;
        frmAddFiles *add = l.openAdd(l.source.path());
        add->cmdOK->click();
        QCOMPARE(filesIn(l.f.folder), QStringList{"Old.wav"});
        QVERIFY(l.f.boxes.shown.isEmpty());
        QVERIFY(!l.addIsOpen());
    }

    void cancelCopiesNothing()
    {
        Library l;
        frmAddFiles *add = l.openAdd(l.source.path());
        QVERIFY(pickAll(add->filList, {"One.wav"}));
        add->cmdCancel->click();
        QCOMPARE(filesIn(l.f.folder), QStringList{"Old.wav"});
        QVERIFY(!l.addIsOpen());
    }

    void aFailedCopyIsReportedAndTheOthersGoOn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("destination is a folder") << "folder";
        QTest::newRow("source cannot be read") << "unreadable";
    }
    void aFailedCopyIsReportedAndTheOthersGoOn()
    {
        QFETCH(QString, how);
        Library l;
        if (how == "folder") {
            // A folder already holding the name keeps the copied file from taking its place.
            QVERIFY(QDir(l.f.folder).mkpath("Two.wav"));
        } else {
            QFile::remove(l.source.filePath("Two.wav"));
            // Opening the link works, but reading from its start fails, since nothing is mapped at
            // address zero. Taking away the read permission would not do, as root can read such a
            // file all the same.
            QVERIFY(QFile::link("/proc/self/mem", l.source.filePath("Two.wav")));
        }
        frmAddFiles *add = l.openAdd(l.source.path());
        QVERIFY(pickAll(add->filList, {"One.wav", "Three.WAV", "Two.wav"}));
        add->cmdOK->click();
        QCOMPARE(l.f.boxes.shown.size(), 1);
        const FakeMessageBoxes::Box failure = l.f.boxes.shown[0];
        // Only the start is compared, because the reason after the file name comes from the system
        // and differs between the two rows.
        QVERIFY2(failure.text.startsWith("File could not be copied!\n\nTwo.wav: "), qPrintable(failure.text));
        QVERIFY(!failure.text.contains("One.wav") && !failure.text.contains("Three.WAV"));
        QCOMPARE(failure.title, QString("File Copy Error"));
        QCOMPARE(failure.icon, BoxIcon::Critical);
        QCOMPARE(readBytes(l.program("One.wav")), QByteArray("RIFF one"));
        QCOMPARE(readBytes(l.program("Three.WAV")), QByteArray("RIFF three"));
        // In the folder row the obstacle must still be there as a folder; in the other row the
        // name must not have become one.
        QCOMPARE(QFileInfo(l.program("Two.wav")).isDir(), how == "folder");
        // Two.wav is missing in both rows: the list shows files only, so the folder of that name
        // does not count.
        QCOMPARE(l.w->filAvailable->fileNames(), (QStringList{"Old.wav", "One.wav", "Three.WAV"}));
        QVERIFY(!l.addIsOpen());
        // The hourglass has to go on the failure path as well.
        QVERIFY(!QApplication::overrideCursor());
    }

    void aCopyCutShortByAFullDiskKeepsTheOldMessage()
    {
        Library l;
        // 4096 bytes against a limit of 1000, so the write starts and then breaks off.
        writeBytes(l.source.filePath("Old.wav"), QByteArray(4096, 'n'));
        frmAddFiles *add = l.openAdd(l.source.path());
        QVERIFY(pickAll(add->filList, {"Old.wav"}));
        // A file-size limit makes the write fail half-way, for root too.
        {
            // The block ends the limit's lifetime right after the copy, before the checks run.
            const FileSizeLimit limit(1000);
            // Without a working limit the copy would succeed, and the checks below would fail for
            // a misleading reason.
            QVERIFY(limit.active());
            add->cmdOK->click();
        }
        QCOMPARE(l.f.boxes.shown.size(), 1);
        QVERIFY(l.f.boxes.shown[0].text.contains("Old.wav"));
        // The old bytes can only survive if the existing message is left alone until the new copy
        // is complete.
        QCOMPARE(readBytes(l.program("Old.wav")), QByteArray("RIFF old"));
        QCOMPARE(filesIn(l.f.folder), QStringList{"Old.wav"}); // no half-written copy left behind
    }

    // Writing a file onto itself can empty it before it has been read. Through the link the two
    // paths differ as text yet name the same file, so comparing the path strings would not be
    // enough to notice it.
    void aSourceThatIsTheDestinationStaysWhole_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the program folder itself") << false;
        QTest::newRow("a link to the program folder") << true;
    }
    void aSourceThatIsTheDestinationStaysWhole()
    {
        QFETCH(bool, throughLink);
        Library l;
        QString folder = l.f.folder;
        if (throughLink) {
            folder = l.source.filePath("link");
            // cleanPath drops the trailing separator of the program folder.
            QVERIFY(QFile::link(QDir::cleanPath(l.f.folder), folder));
        }
        frmAddFiles *add = l.openAdd(folder);
        QVERIFY(pickAll(add->filList, {"Old.wav"}));
        add->cmdOK->click();
        QCOMPARE(readBytes(l.program("Old.wav")), QByteArray("RIFF old"));
        QCOMPARE(filesIn(l.f.folder), QStringList{"Old.wav"});
        QVERIFY(l.f.boxes.shown.isEmpty());
    }

    void sourcePathJoinsFolderAndName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        // The root already ends in a slash, and the joined path must not get a second one.
        QTest::newRow("the root of the drive") << "/"
                                               << "/A.wav";
        QTest::newRow("a folder") << "/media/usb/msgs"
                                  << "/media/usb/msgs/A.wav";
    }
    void sourcePathJoinsFolderAndName()
    {
        QFETCH(QString, folder);
        QTEST(pathInFolder(folder, "A.wav"), "path");
    }

    void folderListShowsThePathAndSubFolders()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("msgs/old");
        QDir(dir.path()).mkpath("msgs/New");
        DirList list;
        // Makes the temporary folder the top row, so the row numbers do not depend on how deep it
        // lies in the file system.
        list.setRoot(dir.path());
        QVERIFY(list.setPath(dir.filePath("msgs")));
        // Row 0 is the root, row 1 the current folder msgs, and rows 2 and 3 its sub-folders New
        // and old.
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.folderAt(0), dir.path());
        QCOMPARE(list.folderAt(1), dir.filePath("msgs"));
        QCOMPARE(list.currentRow(), 1);
        QCOMPARE(list.folderAt(2), dir.filePath("msgs/New"));
        QCOMPARE(list.folderAt(3), dir.filePath("msgs/old"));
        // Enter (or a double-click) on a row goes there; a folder that has gone leaves the list where it was.
        int changes = 0;
        // Connected after the first setPath(), so only the moves that follow are counted.
        QObject::connect(&list, &DirList::changed, [&] { ++changes; });
        list.setCurrentRow(3);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(list.path(), dir.filePath("msgs/old"));
        QCOMPARE(changes, 1);
        // Row 0 is the root, which makes this the second change. The list now shows the root with
        // msgs below it in row 1.
        emit list.itemActivated(list.item(0));
        QCOMPARE(list.path(), dir.path());
        QDir(dir.path()).rmdir("msgs/New");
        QDir(dir.path()).rename("msgs", "moved");
        // Row 1 still stands for msgs, which is now called moved. The move fails, the path stays
        // at the root, and the list is read again, so row 1 becomes moved.
        emit list.itemActivated(list.item(1));
        QCOMPARE(list.path(), dir.path());
        QCOMPARE(list.folderAt(1), dir.filePath("moved"));
        QVERIFY(!list.setPath(dir.filePath("missing")));
        // Still the two successful moves: neither the vanished folder nor the missing path may
        // announce a change.
        QCOMPARE(changes, 2);
    }

    void aDriveThatIsNotReadyReturnsToTheInitialDrive()
    {
        // A second mounted volume to choose; a tmpfs on /dev/shm is the common one.
        const QString other = "/dev/shm";
        if (!DriveList::isReady(other))
            QSKIP("needs a ready volume mounted on /dev/shm");
        QTemporaryDir start;
        const QString previous = QDir::currentPath();
        // The current directory is switched only while the window and dialog are made, so that the
        // dialog's initial drive is that of the temporary folder. It is put back straight after,
        // since it applies to the whole process.
        QDir::setCurrent(start.path());
        Library l;
        frmAddFiles *add = l.openAdd(start.path());
        QDir::setCurrent(previous);
        const QString initial = add->InitialDrive;
        QCOMPARE(initial, add->drvList->driveOf(start.path()));
        // With both on one drive, returning to the initial drive could not be told from staying on
        // the chosen one.
        if (initial == other)
            QSKIP("the temporary folder is on /dev/shm itself");
        const QString missing = "/vantorix-no-such-drive";
        // Replaces the real drives with three known ones, the last of which does not exist; the
        // selected drive has to stay selected.
        add->drvList->setDrives({initial, other, missing});
        QCOMPARE(add->drvList->drive(), initial);

        add->drvList->setDrive(other); // a ready drive: the lists follow it
        QCOMPARE(add->dirList->path(), other);
        QCOMPARE(add->filList->path(), other);
        QVERIFY(l.f.boxes.shown.isEmpty());

        // The selection goes from initial to other to missing, so falling back to the previous
        // drive would end on other and fail below.
        add->drvList->setDrive(missing);
        QCOMPARE(l.f.boxes.lines(), QStringList{FakeMessageBoxes::line("OOPS, drive is not ready..Please check media!",
                                                                       BoxButtons::Ok, BoxIcon::None, "Vantorix")});
        // Back to the drive of the start, not the one chosen last, and to its folder.
        QCOMPARE(add->drvList->drive(), initial);
        QCOMPARE(add->dirList->path(), start.path());
        QCOMPARE(add->filList->path(), start.path());
    }

    void deleteAsksAndDeletesTheSelectedFiles_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<BoxAnswer>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("remaining");
        const QString none =
            FakeMessageBoxes::line("No files selected", BoxButtons::Ok, BoxIcon::Exclamation, "Nothing Selected!");
        const QString sure = FakeMessageBoxes::line("Are you sure you want to delete?", BoxButtons::YesNo,
                                                    BoxIcon::Critical, "Delete File");
        const QStringList all{"A.wav", "B.wav", "C.wav", "Old.wav"};
        // The answer in this row is queued but not asked for: the only box expected is the notice
        // that nothing is selected.
        QTest::newRow("nothing selected") << QStringList{} << BoxAnswer::Yes << QStringList{none} << all;
        QTest::newRow("answered No") << QStringList{"A.wav", "C.wav"} << BoxAnswer::No << QStringList{sure} << all;
        QTest::newRow("answered Yes") << QStringList{"A.wav", "C.wav"} << BoxAnswer::Yes << QStringList{sure}
                                      << QStringList{"B.wav", "Old.wav"};
    }
    void deleteAsksAndDeletesTheSelectedFiles()
    {
        QFETCH(QStringList, selected);
        QFETCH(BoxAnswer, answer);
        QFETCH(QStringList, remaining);
        Library l;
        for (const char *name : {"A.wav", "B.wav", "C.wav"})
            l.f.addFile(name);
        // The files were added after the window had loaded, so its list has to be read again.
        l.w->filAvailable->refresh();
        // A is in the playlist; deleting its file leaves the entry.
        l.w->playlist().setEntries({"A.wav", "B.wav"});
        frmDeleteFiles *del = l.openDelete();
        QVERIFY(pickAll(del->filList, selected));
        // Queued ahead of the click, because the question is asked and answered while the click is
        // being handled.
        l.f.boxes.answers.push_back(answer);
        del->cmdOK->click();
        QTEST(l.f.boxes.lines(), "boxes");
        QCOMPARE(filesIn(l.f.folder), remaining);
        // The dialog's own list, the main window's list and the folder must agree after the
        // deletion.
        QCOMPARE(del->filList->fileNames(), remaining);
        QCOMPARE(l.w->filAvailable->fileNames(), remaining);
        QCOMPARE(l.w->playlist().entries(), (QStringList{"A.wav", "B.wav"}));
        deliverDeletes();
        QVERIFY(l.w->findChild<frmDeleteFiles *>()); // stays open for further deletions
    }

    void aFailedDeleteIsReportedAndTheOthersGoOn()
    {
        Library l;
        for (const char *name : {"A.wav", "B.wav", "C.wav"})
            l.f.addFile(name);
        frmDeleteFiles *del = l.openDelete();
        QVERIFY(pickAll(del->filList, {"A.wav", "B.wav", "C.wav"}));
        // Something else put a folder of that name in place of B after the list was read.
        QFile::remove(l.program("B.wav"));
        // A file cannot be deleted where a folder stands, and the sub-folder keeps it from being
        // removed as an empty folder too.
        QVERIFY(QDir(l.f.folder).mkpath("B.wav/inside"));
        l.f.boxes.answers.push_back(BoxAnswer::Yes);
        del->cmdOK->click();
        QCOMPARE(l.f.boxes.shown.size(), 2);
        // Box 0 is the question whether to delete, box 1 the report about B.wav.
        const FakeMessageBoxes::Box failure = l.f.boxes.shown[1];
        QVERIFY2(failure.text.startsWith("File could not be deleted!\n\nB.wav: "), qPrintable(failure.text));
        QCOMPARE(failure.title, QString("File Delete Error"));
        QCOMPARE(failure.icon, BoxIcon::Critical);
        // C.wav comes after B.wav in the selection and is gone all the same, so the failure did
        // not end the run.
        QCOMPARE(filesIn(l.f.folder), (QStringList{"B.wav", "Old.wav"}));
        QCOMPARE(l.w->filAvailable->fileNames(), QStringList{"Old.wav"});
    }

    void dialogsAreModelessCentredAndNamed_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("twips");
        QTest::addColumn<QStringList>("captions");
        // The size is in twips, 1440 to the inch. At 96 dpi that is 15 to a pixel, so 6345 by 3345
        // twips make 423 by 223 pixels.
        QTest::newRow("add") << "mnuAddMessages"
                             << "frmAddFiles"
                             << "Select Files" << QSize(6345, 3345)
                             << QStringList{"cmdOK=&OK", "cmdCancel=&Cancel",
                                            "lblFiles=Files:", "lblDirectoryList=Directory:", "lblDrive=Drive:"};
        QTest::newRow("delete") << "mnuDeleteMessages"
                                << "frmDeleteFiles"
                                << "Select Files To Delete" << QSize(3750, 2310)
                                << QStringList{"cmdOK=&Delete", "cmdCancel=&Cancel", "lblFiles=Files:"};
    }
    void dialogsAreModelessCentredAndNamed()
    {
        QFETCH(QString, menu);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QSize, twips);
        QFETCH(QStringList, captions);
        Library l;
        // The action is looked up by its object name, so renaming it in the window breaks the row
        // that names it.
        l.w->findChild<QAction *>(menu)->trigger();
        auto *dialog = l.w->findChild<QWidget *>(name);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        const double dpi = dialog->logicalDpiX();
        const QSize size(twipsToPixels(twips.width(), dpi), twipsToPixels(twips.height(), dpi));
        QCOMPARE(dialog->frameGeometry().size(), size); // its outer size, title bar and borders included
        const QRect screen = dialog->screen()->geometry();
        // Centred on the whole screen, not on the part that panels leave free. On a 1920 by 1080
        // screen a dialog of 423 by 223 pixels goes to 748, 428, as the halves are rounded down.
        QCOMPARE(dialog->pos(), QPoint(screen.x() + (screen.width() - size.width()) / 2,
                                       screen.y() + (screen.height() - size.height()) / 2));
        // Each entry is an object name and its text, split at the first equals sign: "cmdOK=&OK"
        // gives cmdOK and &OK, the ampersand marking the shortcut key.
        for (const QString &pair : captions) {
            auto *widget = dialog->findChild<QWidget *>(pair.section('=', 0, 0));
            QVERIFY2(widget, qPrintable(pair));
            const auto *button = qobject_cast<QPushButton *>(widget);
            // A widget that is not a button has to be a label, since its text is read as one.
            QCOMPARE(button ? button->text() : qobject_cast<QLabel *>(widget)->text(), pair.section('=', 1));
        }
        auto *files = dialog->findChild<FileList *>("filList");
        QCOMPARE(files->pattern(), QString("*.wav"));
        // In this mode a plain click adds or removes a single row, so several files can be picked
        // without holding a key.
        QCOMPARE(files->selectionMode(), QAbstractItemView::MultiSelection);
    }
};

VX_TEST_MAIN(TestMessageLibrary)
#include "test_message_library.moc"
