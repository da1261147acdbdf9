/*
 * Exercises playlist editing through a loaded main window: adding and removing entries, then
 * starting, saving, opening and deleting playlist files. A test puts files and settings in the
 * fixture's folder, loads the window, triggers the same menus and buttons an operator would use,
 * and then compares the list, caption, playlist name, recorded message boxes and bytes on disk.
 * Message boxes are faked, so an answer has to be queued before the action that asks for it. The
 * dialogs are found as children of the main window, and closed ones must be flushed out before
 * they are looked up again. Player timers are called by hand, which spares the tests any waiting
 * for playback.
 */
#include "support/Dialogs.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "platform/Twips.h"
#include "platform/ui/FileList.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistEditing.h"
#include "playlist/PlaylistFile.h"
#include "playlist/frmDeletePlayList.h"
#include "playlist/frmOpen.h"
#include "playlist/frmSaveFiles.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <unistd.h>

using namespace vx;
using namespace vx::test;

namespace {

// A loaded main window; the program folder holds A.wav, B.wav, C.wav and Default.ply listing `entries`.
struct Editor {
    // Holds the program folder, settings, fake message boxes and fake wave device. It has to
    // outlive any use of `w`, which points at the window that load() returned.
    MainWindowFixture f;
    // Null only until the constructor's last statement; the helpers below dereference it
    // unchecked.
    frmMain *w = nullptr;

    // Files and settings are written before load(), so the window finds them as it starts. C.wav
    // is on disk but not in the default playlist, which gives tests something to add. Names in
    // `entries` need no file behind them: the deletion tests list 1.wav to 5.wav, which are not
    // created.
    explicit Editor(const QStringList &entries = {"A.wav", "B.wav"})
    {
        for (const char *name : {"A.wav", "B.wav", "C.wav"})
            f.addFile(name);
        f.addFile("Default.ply", encodePlaylist(entries));
        f.setting(settings::ScrollPlayValue, "1");
        w = &f.load();
    }

    // Reads the playlist object, whereas row() reads the list widget. Checking both shows when the
    // data and the screen have drifted apart.
    QStringList entries() const { return w->playlist().entries(); }
    QString caption() const { return w->fraPlaylist->title(); }
    QString name() const { return w->playlist().PlaylistFileName(); }
    int row() const { return w->lstPlaylist->currentRow(); }
    // Joins without adding a separator, so `f.folder` must already end in one.
    QString file(const QString &name) const { return f.folder + name; }
    PlaylistEditing &editing() { return w->playlistEditing(); }
    // Searches the window's descendants by type and gives null if there is none. A dialog that was
    // closed but is still awaiting deletion can be found too, which matters when one is opened
    // twice in a test.
    template<class Dialog> Dialog *dialog() const { return w->findChild<Dialog *>(); }
    // Pending deletions are delivered first, so a dialog on its way out is not taken for an open
    // one. A missing dialog and a hidden one both count as closed.
    template<class Dialog> bool isOpen() const
    {
        deliverDeletes();
        const Dialog *d = dialog<Dialog>();
        return d && d->isVisible();
    }

    // The result is null if the command declined to create a dialog, as it does for an empty
    // playlist, so callers need at least one entry in the list.
    frmSaveFiles *openSave()
    {
        w->mnuSavePlaylist->trigger();
        return dialog<frmSaveFiles>();
    }
    // Triggering a disabled action does nothing in Qt, so this has to be called before playback
    // starts, while the menu is still enabled.
    frmOpen *openOpen()
    {
        w->mnuOpenPlaylist->trigger();
        return dialog<frmOpen>();
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no fields: a test builds its own window and folder, so the
// order of tests does not matter.
class TestPlaylistEditing : public QObject {
    Q_OBJECT
private slots:
    // Both routes run against the same expectations, so the button and the double-click cannot
    // come to behave differently unnoticed.
    void addAppendsTheSelectedMessageAndSelectsIt_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("button") << false;
        QTest::newRow("double-click") << true;
    }
    // Adds the same message twice from a single pick. This shows that duplicates are allowed and
    // that adding does not disturb the selection in the list of available messages.
    void addAppendsTheSelectedMessageAndSelectsIt()
    {
        QFETCH(bool, byDoubleClick);
        Editor e;
        QVERIFY(pick(e.w->filAvailable, "C.wav"));
        for (int i = 0; i < 2; ++i) {
            // The signal is emitted directly with the current item, so the test does not depend on
            // the position of the row on screen.
            if (byDoubleClick)
                emit e.w->filAvailable->itemDoubleClicked(e.w->filAvailable->currentItem());
            else
                e.w->cmdAddToPlaylist->click();
        }
        // Two entries plus two additions make four, so the newest one sits at row 3, counting from
        // zero.
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav", "C.wav", "C.wav"}));
        QCOMPARE(e.row(), 3);
        QVERIFY(e.f.boxes.shown.isEmpty());
    }

    void addWithNothingSelectedDoesNothing()
    {
        Editor e;
        // In Qt this drops the highlight but leaves the current item alone, so the Add button must
        // go by the selection and not by the current item.
        e.w->filAvailable->clearSelection();
        e.w->cmdAddToPlaylist->click();
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QVERIFY(e.f.boxes.shown.isEmpty());
    }

    // A row of -1 stands for no current entry, both before and after the click. `complains` says
    // whether the "nothing selected" box is expected.
    void deleteFromPlaylist_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("complains");
        const QStringList five{"1.wav", "2.wav", "3.wav", "4.wav", "5.wav"};
        // Removing index 2 takes out 3.wav, and the selection then goes to row 0, not to the
        // neighbour of the removed entry.
        QTest::newRow("third of five") << five << 2 << false << QStringList{"1.wav", "2.wav", "4.wav", "5.wav"} << 0
                                       << false;
        QTest::newRow("the last entry") << QStringList{"1.wav"} << 0 << false << QStringList{} << -1 << false;
        // With no current row the list must stay whole and the operator is told. An empty playlist
        // gets the same message, not one of its own.
        QTest::newRow("nothing selected") << five << -1 << false << five << -1 << true;
        QTest::newRow("empty playlist") << QStringList{} << -1 << false << QStringList{} << -1 << true;
        // While playback runs, the sole remaining entry is kept, and silently: no box appears. The
        // next row shows the limit from the other side, where two entries may still shrink to one.
        QTest::newRow("running, one entry") << QStringList{"1.wav"} << 0 << true << QStringList{"1.wav"} << 0 << false;
        QTest::newRow("running, two entries")
            << QStringList{"1.wav", "2.wav"} << 1 << true << QStringList{"1.wav"} << 0 << false;
    }
    // The row is chosen before Start and the deletion comes after it, so the running rows test
    // removal from a list that playback is already using.
    void deleteFromPlaylist()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(bool, running);
        Editor e(entries);
        // A value of -1 clears the current row, which is how the "nothing selected" rows are set
        // up.
        e.w->lstPlaylist->setCurrentRow(selected);
        if (running)
            e.w->playback().cmdStartClick();
        e.w->cmdDeleteFromPlaylist->click();
        QTEST(e.entries(), "remaining");
        QTEST(e.row(), "selectedAfter");
        QFETCH(bool, complains);
        const QStringList expected{
            FakeMessageBoxes::line("Nothing was selected!", BoxButtons::Ok, BoxIcon::None, "No Message Selected")};
        // Compares the complete record of boxes, so an unexpected extra box fails as surely as a
        // missing one.
        QCOMPARE(e.f.boxes.lines(), complains ? expected : QStringList{});
    }

    // The highlighted entry and the focused one are one, whatever the operator does to the box: Start
    // plays that entry and Delete removes it.
    void theSelectionIsTheFocusedEntry_data()
    {
        // Row 1 has the focus beforehand. An expected 1 therefore means the action changed
        // nothing, and only the Ctrl+click on row 2 may move the selection.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("highlighted");
        QTest::newRow("Ctrl+click on the focused entry") << "ctrl-click 1" << 1;
        QTest::newRow("Ctrl+click on another entry") << "ctrl-click 2" << 2;
        QTest::newRow("click below the entries") << "click below" << 1;
        QTest::newRow("Ctrl+Space") << "ctrl-space" << 1;
    }
    // In a single-selection Qt list, Ctrl+click on the highlighted row normally drops the
    // highlight while the focus stays. Start and Delete would then act on an entry that does not
    // look chosen, so the test follows the selection through to both commands.
    void theSelectionIsTheFocusedEntry()
    {
        QFETCH(QString, action);
        QFETCH(int, highlighted);
        const QStringList three{"A.wav", "B.wav", "C.wav"};
        Editor e(three);
        e.w->show();
        // Mouse and key events are aimed at actual item positions, so the window has to be on
        // screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(e.w));
        QListWidget *list = e.w->lstPlaylist;
        list->setFocus();
        list->setCurrentRow(1);
        // The last character of the action is the row to click: "ctrl-click 2" gives digit 2,
        // hence the third item, C.wav.
        if (action.startsWith("ctrl-click"))
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->item(action.back().digitValue())).center());
        else if (action == "click below")
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
        else
            QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);

        // Focus and highlight are checked separately, because a toggled selection would leave
        // currentRow() right and selectedItems() empty.
        QCOMPARE(list->currentRow(), highlighted);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(highlighted)});
        e.w->playback().cmdStartClick();
        // Start alone is not enough here: the message timer's handler is called by hand so that
        // the first message is played without waiting for the timer.
        e.w->playback().tmrMessagesTimer();
        QCOMPARE(e.f.wave()->played, QStringList{e.file(three[highlighted])});
        // Stops first, so the deletion below is not subject to the rule for a running playlist.
        e.w->playback().cmdStopClick();
        e.w->cmdDeleteFromPlaylist->click();
        QStringList remaining = three;
        // The expected list is derived from the same index: 1 leaves A.wav and C.wav, 2 leaves
        // A.wav and B.wav.
        remaining.removeAt(highlighted);
        QCOMPARE(e.entries(), remaining);
        QVERIFY(e.f.boxes.lines().isEmpty());
    }

    void newPlaylist_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<BoxAnswer>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("cleared");
        // The queued Yes should go unused. Were the question asked by mistake, Yes would open the
        // save dialog and the `cleared` checks would fail.
        QTest::newRow("empty: no question") << QStringList{} << BoxAnswer::Yes << false << true;
        QTest::newRow("answered No") << QStringList{"A.wav"} << BoxAnswer::No << true << true;
        QTest::newRow("answered Yes") << QStringList{"A.wav"} << BoxAnswer::Yes << true << false;
    }
    // No discards the list at once, while Yes only opens the save dialog and puts the clearing
    // off. The two branches below check these two states.
    void newPlaylist()
    {
        QFETCH(QStringList, entries);
        QFETCH(BoxAnswer, answer);
        QFETCH(bool, asks);
        QFETCH(bool, cleared);
        Editor e(entries);
        // Queued before the trigger because the question is asked and answered while trigger() is
        // still running.
        e.f.boxes.answers.push_back(answer);
        e.w->mnuNewPlaylist->trigger();
        const QStringList question{FakeMessageBoxes::line("Do you want to save the current playlist?",
                                                          BoxButtons::YesNo, BoxIcon::None, "Save Playlist?")};
        QCOMPARE(e.f.boxes.lines(), asks ? question : QStringList{});
        if (cleared) {
            QCOMPARE(e.entries(), QStringList{});
            // The spelling is compared exactly: a new list is announced with "PlayList", a loaded
            // one with "Playlist".
            QCOMPARE(e.caption(), QString("PlayList: Untitled"));
            QCOMPARE(e.name(), QString("Untitled.ply"));
            QVERIFY(!e.isOpen<frmSaveFiles>());
        } else {
            // The list stays until the save dialog has saved it.
            QCOMPARE(e.entries(), entries);
            QCOMPARE(e.caption(), QString("Playlist: Default"));
            // This flag carries the postponed clearing from the question to the save that follows.
            QVERIFY(e.editing().ClearAfterSaveFlag);
            QVERIFY(e.isOpen<frmSaveFiles>());
            // The dialog offers the full file name, although the caption shows the name without
            // its extension.
            QCOMPARE(e.dialog<frmSaveFiles>()->txtSave->text(), QString("Default.ply"));
        }
        // Neither answer writes to disk by itself. Clearing the list must not empty the file it
        // came from.
        QCOMPARE(readBytes(e.file("Default.ply")), encodePlaylist(entries));
    }

    // Follows the Yes answer to its end: the old list is written under the new name, then the
    // list, caption and name are reset as they are after No.
    void newPlaylistSavedThenEmptied()
    {
        Editor e;
        e.f.boxes.answers.push_back(BoxAnswer::Yes);
        e.w->mnuNewPlaylist->trigger();
        frmSaveFiles *save = e.dialog<frmSaveFiles>();
        save->txtSave->setText("Shop");
        save->cmdSave->click();
        QCOMPARE(readBytes(e.file("Shop.ply")), QByteArray("A.wav\r\nB.wav\r\n"));
        QCOMPARE(e.entries(), QStringList{});
        QCOMPARE(e.caption(), QString("PlayList: Untitled"));
        QCOMPARE(e.name(), QString("Untitled.ply"));
        // If the flag stayed set, the next ordinary save would empty the list as well.
        QVERIFY(!e.editing().ClearAfterSaveFlag);
        QVERIFY(!e.isOpen<frmSaveFiles>());
        // The next list goes to Untitled.ply at exit, not over the file just saved.
        QVERIFY(pick(e.w->filAvailable, "C.wav"));
        e.w->cmdAddToPlaylist->click();
        // exitSave() reports the name it wrote to, so the test can tell where the new list went
        // before reading the file.
        QCOMPARE(e.w->playlist().exitSave(), std::optional<QString>("Untitled.ply"));
        QCOMPARE(readBytes(e.file("Untitled.ply")), QByteArray("C.wav\r\n"));
        QCOMPARE(readBytes(e.file("Shop.ply")), QByteArray("A.wav\r\nB.wav\r\n"));
    }

    // Both ways out of the dialog must drop the postponed clearing. The close box reaches the
    // dialog through close(), not through the Cancel button.
    void cancellingTheSaveOfNewPlaylistKeepsTheList_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    // After cancelling, the list and caption are as if New Playlist had not been chosen, and the
    // second half proves it by saving again under another name.
    void cancellingTheSaveOfNewPlaylistKeepsTheList()
    {
        QFETCH(bool, byCloseBox);
        Editor e;
        e.f.boxes.answers.push_back(BoxAnswer::Yes);
        e.w->mnuNewPlaylist->trigger();
        frmSaveFiles *save = e.dialog<frmSaveFiles>();
        if (byCloseBox)
            save->close();
        else
            save->cmdCancel->click();
        QVERIFY(!e.isOpen<frmSaveFiles>());
        // Cancelling must reset the flag, or the save of "Other" further down would wipe the list.
        QVERIFY(!e.editing().ClearAfterSaveFlag);
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QCOMPARE(e.caption(), QString("Playlist: Default"));
        // A later save is an ordinary save: it keeps the list.
        e.openSave()->txtSave->setText("Other");
        e.dialog<frmSaveFiles>()->cmdSave->click();
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QCOMPARE(e.caption(), QString("Playlist: Other.ply"));
    }

    // The refusal comes before the dialog: the box is shown and no save dialog is left open behind
    // it.
    void saveOfAnEmptyPlaylistComplains()
    {
        // The empty list is passed explicitly because the default argument would load two entries.
        Editor e(QStringList{});
        e.w->mnuSavePlaylist->trigger();
        QCOMPARE(e.f.boxes.lines(),
                 QStringList{FakeMessageBoxes::line("There's nothing in the PlayList!", BoxButtons::Ok,
                                                    BoxIcon::Critical, "Empty Playlist!")});
        QVERIFY(!e.isOpen<frmSaveFiles>());
    }

    // What counts is whether the list has a name yet, not what the name says. A file that is
    // really called Untitled.ply is offered, while a list started by New Playlist gets an empty
    // box although its internal name is also Untitled.ply.
    void saveOffersTheNameUnlessUntitled_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<bool>("afterNew");
        QTest::addColumn<QString>("offered");
        QTest::newRow("loaded Default.ply") << "Default.ply" << false << "Default.ply";
        QTest::newRow("loaded Untitled.ply") << "Untitled.ply" << false << "Untitled.ply";
        QTest::newRow("after New Playlist") << "Default.ply" << true << "";
    }
    void saveOffersTheNameUnlessUntitled()
    {
        QFETCH(QString, loaded);
        QFETCH(bool, afterNew);
        // Uses the bare fixture instead of Editor, since the playlist file here varies and its
        // name has to be stored in the settings before the window loads.
        MainWindowFixture f;
        f.addFile("A.wav");
        f.addFile(loaded, "A.wav\r\n");
        f.setting(settings::PlaylistName, loaded);
        frmMain &w = f.load();
        // New Playlist leaves an empty list, which Save would refuse, so one message is added to
        // get as far as the dialog.
        if (afterNew) {
            f.boxes.answers.push_back(BoxAnswer::No);
            w.mnuNewPlaylist->trigger();
            QVERIFY(pick(w.filAvailable, "A.wav"));
            w.cmdAddToPlaylist->click();
        }
        w.mnuSavePlaylist->trigger();
        auto *save = w.findChild<frmSaveFiles *>();
        QVERIFY(save && save->isVisible());
        QTEST(save->txtSave->text(), "offered");
        // The cursor is in the name box from the start, so the operator can type at once.
        QCOMPARE(save->focusWidget(), save->txtSave);
    }

    // Opening and saving are the two ways for an untitled list to gain a name, after which Save
    // offers it.
    void aNewListIsUntitledUntilItGetsAName_data()
    {
        QTest::addColumn<bool>("byOpen");
        QTest::addColumn<QString>("offered");
        QTest::newRow("opened") << true << "Default.ply";
        QTest::newRow("saved") << false << "Shop.ply";
    }
    // Starts from a list made by New Playlist, gives it a name by one route, and opens the save
    // dialog again to see what is offered.
    void aNewListIsUntitledUntilItGetsAName()
    {
        QFETCH(bool, byOpen);
        Editor e;
        e.f.boxes.answers.push_back(BoxAnswer::No);
        e.w->mnuNewPlaylist->trigger();
        QVERIFY(pick(e.w->filAvailable, "C.wav"));
        e.w->cmdAddToPlaylist->click();
        if (byOpen) {
            frmOpen *open = e.openOpen();
            QVERIFY(pick(open->filOpen, "Default.ply"));
            open->cmdOpen->click();
        } else {
            frmSaveFiles *save = e.openSave();
            QCOMPARE(save->txtSave->text(), QString()); // untitled: no name offered
            save->txtSave->setText("Shop");
            save->cmdSave->click();
        }
        // The dialog just used may still await deletion. Without this the lookup in openSave()
        // could return the old one and the test would read its text.
        deliverDeletes();
        QTEST(e.openSave()->txtSave->text(), "offered");
    }

    // The extension is added unless the typed name already ends in lower-case ".ply". The test is
    // case-sensitive, so "Shop.PLY" is written as "Shop.PLY.ply".
    void saveWritesTheNameWithPly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("Shop") << "Shop"
                              << "Shop.ply";
        QTest::newRow("Shop.ply") << "Shop.ply"
                                  << "Shop.ply";
        QTest::newRow("Shop.PLY") << "Shop.PLY"
                                  << "Shop.PLY.ply";
        QTest::newRow("blanks are a name") << "  "
                                           << "  .ply";
        // Dots are part of a name; only a slash, a backslash or a NUL would leave the program folder.
        QTest::newRow("Shop.") << "Shop."
                               << "Shop..ply";
        QTest::newRow("A..B") << "A..B"
                              << "A..B.ply";
        // Two dots alone look like the parent folder, but with the extension added they become the
        // plain file name "...ply" inside the program folder.
        QTest::newRow("dot dot") << ".."
                                 << "...ply";
    }
    // The typed text becomes the file name, the playlist's name and the caption. All three must
    // agree on the form with the extension, and an ordinary save leaves the entries in place.
    void saveWritesTheNameWithPly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Editor e;
        frmSaveFiles *save = e.openSave();
        save->txtSave->setText(typed);
        save->cmdSave->click();
        QCOMPARE(readBytes(e.file(written)), QByteArray("A.wav\r\nB.wav\r\n"));
        QCOMPARE(e.name(), written);
        QCOMPARE(e.caption(), "Playlist: " + written);
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QVERIFY(!e.isOpen<frmSaveFiles>());
        QVERIFY(e.f.boxes.shown.isEmpty());
        QCOMPARE(e.f.stored(settings::PlaylistName), QString("<absent>")); // only the exit save records a name
    }

    // The two blocks each build their own Editor, so the first window and folder are gone before
    // the second case starts.
    void enterAndDoubleClickSave()
    {
        {
            Editor e;
            frmSaveFiles *save = e.openSave();
            save->txtSave->setText("Shop");
            QTest::keyClick(save->txtSave, Qt::Key_Return);
            QCOMPARE(readBytes(e.file("Shop.ply")), QByteArray("A.wav\r\nB.wav\r\n"));
            QVERIFY(!e.isOpen<frmSaveFiles>());
        }
        {
            // A double-click on a listed playlist replaces it at once.
            Editor e;
            e.f.addFile("Old.ply", "X.wav\r\n");
            frmSaveFiles *save = e.openSave();
            // Old.ply was added after the window loaded, so the folder is read again to make sure
            // the file is there to be picked.
            save->filSave->refresh();
            QVERIFY(pick(save->filSave, "Old.ply"));
            emit save->filSave->itemDoubleClicked(save->filSave->currentItem());
            QCOMPARE(readBytes(e.file("Old.ply")), QByteArray("A.wav\r\nB.wav\r\n"));
            QCOMPARE(e.caption(), QString("Playlist: Old.ply"));
            QVERIFY(!e.isOpen<frmSaveFiles>());
        }
    }

    // A double-click on the dialog's bare surface copies the selected file name into the name box,
    // and with no selection it empties the box. Unlike a double-click on the list, it neither
    // saves nor closes.
    void doubleClickOnTheDialogOnlyCopiesTheName()
    {
        Editor e;
        e.f.addFile("Old.ply", "X.wav\r\n");
        frmSaveFiles *save = e.openSave();
        save->filSave->refresh();
        const QPoint surface(2, 2);
        // Makes sure the chosen point is bare dialog surface, not part of a control that would
        // receive an operator's click instead.
        QVERIFY(!save->childAt(surface));
        QVERIFY(pick(save->filSave, "Old.ply"));
        QTest::mouseDClick(save, Qt::LeftButton, {}, surface);
        QCOMPARE(save->txtSave->text(), QString("Old.ply"));
        save->filSave->clearSelection();
        QTest::mouseDClick(save, Qt::LeftButton, {}, surface);
        QCOMPARE(save->txtSave->text(), QString());
        QCOMPARE(readBytes(e.file("Old.ply")), QByteArray("X.wav\r\n"));
        QVERIFY(e.isOpen<frmSaveFiles>());
    }

    // An empty name gets a message of its own; the other rows share the general save failure.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << ""
                               << "No playlist name was entered"
                               << "Playlist Name Required";
        QTest::newRow("parent folder") << "../Escaped"
                                       << "File could not be saved!"
                                       << "File Save Error";
        QTest::newRow("absolute") << "/tmp/Escaped"
                                  << "File could not be saved!"
                                  << "File Save Error";
        // The folder "sub" is created by the test, so this refusal is due to the slash and not to
        // a missing folder.
        QTest::newRow("sub folder") << "sub/Escaped"
                                    << "File could not be saved!"
                                    << "File Save Error";
        // The name already ends in ".ply" and is used as typed, so the save runs into a folder of
        // exactly that name.
        QTest::newRow("a folder's name") << "Folder.ply"
                                         << "File could not be saved!"
                                         << "File Save Error";
    }
    // A refused save must change nothing: the dialog stays open with the typed text and the focus
    // in it, ready for correction, and the list, name, caption and postponed clearing are kept.
    void saveRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, title);
        Editor e;
        QDir(e.f.folder).mkpath("sub");
        QDir(e.f.folder).mkpath("Folder.ply");
        e.f.boxes.answers.push_back(BoxAnswer::Yes);
        e.w->mnuNewPlaylist->trigger(); // a pending New Playlist must survive the refusal too
        frmSaveFiles *save = e.dialog<frmSaveFiles>();
        // Taken after the two folders are made, so any difference later comes from the save. It
        // lists one level only, which is why "sub" is checked separately at the end.
        const QStringList before = QDir(e.f.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        save->txtSave->setText(typed);
        // Drops the record of the New Playlist question, leaving only what the save itself
        // reports.
        e.f.boxes.shown.clear();
        save->cmdSave->click();
        QCOMPARE(e.f.boxes.lines(),
                 QStringList{FakeMessageBoxes::line(text, BoxButtons::Ok, BoxIcon::Critical, title)});
        QVERIFY(e.isOpen<frmSaveFiles>());
        QCOMPARE(save->txtSave->text(), typed);
        QCOMPARE(save->focusWidget(), save->txtSave);
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QCOMPARE(e.name(), QString("Default.ply"));
        QCOMPARE(e.caption(), QString("Playlist: Default"));
        QVERIFY(e.editing().ClearAfterSaveFlag);
        QCOMPARE(QDir(e.f.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QDir(e.f.folder + "sub").isEmpty());
        // The check uses the name with the extension, because that is what a save of
        // "/tmp/Escaped" would have produced.
        QVERIFY(!QFile::exists("/tmp/Escaped.ply"));
    }

    void interruptedSaveKeepsTheOldFile()
    {
        // Each line is 23 characters plus a carriage return and line feed, so 40 entries make 1000
        // bytes, far beyond the limit of 64 set below.
        Editor e(QStringList(40, "A long message name.wav"));
        e.f.addFile("Shop.ply", "Old.wav\r\n");
        frmSaveFiles *save = e.openSave();
        save->txtSave->setText("Shop.ply");
        // A file-size limit makes the write fail half-way, for root too: a full disk in miniature.
        {
            // Lives only inside these braces, so the limit covers the save and is gone before the
            // checks read files again.
            const FileSizeLimit limit(64);
            QVERIFY(limit.active());
            save->cmdSave->click();
        }
        QCOMPARE(e.f.boxes.shown.size(), 1);
        QCOMPARE(e.f.boxes.shown[0].text, QString("File could not be saved!"));
        QCOMPARE(readBytes(e.file("Shop.ply")), QByteArray("Old.wav\r\n"));
        QCOMPARE(e.name(), QString("Default.ply"));
        // The pattern and the Hidden filter would also catch a partial or temporary file left
        // beside the target, so the folder must hold the old file and nothing else of that name.
        QCOMPARE(QDir(e.f.folder).entryList({"Shop*"}, QDir::Files | QDir::Hidden), QStringList{"Shop.ply"});
    }

    // Opening selects the first entry, or none (-1) if the file is empty. A file of zero bytes is
    // a valid empty playlist, not an error.
    void openReplacesThePlaylist_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("byDoubleClick");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::newRow("button") << QByteArray("C.wav\r\nA.wav\r\n") << false << QStringList{"C.wav", "A.wav"} << 0;
        QTest::newRow("double-click") << QByteArray("C.wav\r\n") << true << QStringList{"C.wav"} << 0;
        QTest::newRow("zero bytes") << QByteArray() << false << QStringList{} << -1;
    }
    // The opened file replaces the old entries instead of adding to them: A.wav and B.wav are gone
    // unless the file lists them.
    void openReplacesThePlaylist()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, byDoubleClick);
        Editor e;
        e.f.addFile("Shop.ply", content);
        // Moves the selection off the first row, so the expected 0 afterwards shows that opening
        // reset it.
        e.w->lstPlaylist->setCurrentRow(1);
        frmOpen *open = e.openOpen();
        QVERIFY(pick(open->filOpen, "Shop.ply"));
        if (byDoubleClick)
            emit open->filOpen->itemDoubleClicked(open->filOpen->currentItem());
        else
            open->cmdOpen->click();
        QTEST(e.entries(), "entries");
        QTEST(e.row(), "selected");
        QCOMPARE(e.name(), QString("Shop.ply"));
        QCOMPARE(e.caption(), QString("Playlist: Shop")); // Open drops the extension, Save does not
        QVERIFY(!e.isOpen<frmOpen>());
        QVERIFY(e.f.boxes.shown.isEmpty());
    }

    // Open without a choice is ignored in silence and the dialog stays, whereas deleting from the
    // playlist with nothing selected shows a message.
    void openWithNothingSelectedStaysOpen()
    {
        Editor e;
        frmOpen *open = e.openOpen();
        open->filOpen->clearSelection();
        open->cmdOpen->click();
        QVERIFY(e.isOpen<frmOpen>());
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QVERIFY(e.f.boxes.shown.isEmpty());
    }

    // Covers a file that is missing and one that exists but cannot be read; the operator sees the
    // same message for both.
    void openFailureKeepsThePlaylist_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("deleted after it was listed") << false;
        QTest::newRow("unreadable") << true;
    }
    // The file is picked while it is still intact and spoiled only afterwards, so the dialog holds
    // a name that was valid when listed. The old list must survive, which means it may not be
    // cleared before the new file has been read.
    void openFailureKeepsThePlaylist()
    {
        QFETCH(bool, unreadable);
        Editor e;
        e.f.addFile("Shop.ply", "C.wav\r\n");
        frmOpen *open = e.openOpen();
        QVERIFY(pick(open->filOpen, "Shop.ply"));
        QFile::remove(e.file("Shop.ply"));
        // On Linux the link opens, but reading it from the start fails, even for root, whom file
        // permissions would not stop.
        if (unreadable)
            QVERIFY(QFile::link("/proc/self/mem", e.file("Shop.ply")));
        open->cmdOpen->click();
        QCOMPARE(e.f.boxes.lines(), QStringList{FakeMessageBoxes::line("File could not be opened!", BoxButtons::Ok,
                                                                       BoxIcon::Critical, "File Error")});
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QCOMPARE(e.name(), QString("Default.ply"));
        QCOMPARE(e.caption(), QString("Playlist: Default"));
        // A failed open closes its dialog, while a failed save keeps its dialog open.
        QVERIFY(!e.isOpen<frmOpen>());
    }

    // A playlist that could not be read at startup leaves an empty list. Once the same file has
    // been opened successfully, exitSave() must accept it as its target again.
    void openingTheUnreadablePlaylistOnceReadableLetsExitSaveIt()
    {
        MainWindowFixture f;
        QVERIFY(QFile::link("/proc/self/mem", f.folder + "Default.ply"));
        frmMain &w = f.load();
        QCOMPARE(w.lstPlaylist->count(), 0);
        // The file is mended by hand while the program runs, then opened.
        QFile::remove(f.folder + "Default.ply");
        // Removing the link first matters: it takes away the link and not its target, so this
        // writes an ordinary file in its place.
        f.addFile("Default.ply", "A.wav\r\n");
        w.mnuOpenPlaylist->trigger();
        auto *open = w.findChild<frmOpen *>();
        QVERIFY(pick(open->filOpen, "Default.ply"));
        open->cmdOpen->click();
        // Makes the list differ from the file, so the bytes compared below can only come from the
        // exit save.
        w.playlist().append("B.wav");
        QCOMPARE(w.playlist().exitSave(), std::optional<QString>("Default.ply"));
        QCOMPARE(readBytes(f.folder + "Default.ply"), QByteArray("A.wav\r\nB.wav\r\n"));
    }

    // Deletes the file of the loaded playlist without touching the list in memory. The exit save
    // then writes that list back, so the file reappears with the same content.
    void deletePlaylistFile()
    {
        Editor e;
        e.f.addFile("Shop.ply", "C.wav\r\n");
        e.w->mnuDeletePlaylist->trigger();
        auto *del = e.dialog<frmDeletePlayList>();
        del->filDeletePlayList->clearSelection();
        del->cmdDelete->click(); // nothing selected: nothing happens
        QCOMPARE(del->filDeletePlayList->fileNames(), (QStringList{"Default.ply", "Shop.ply"}));
        // The loaded playlist's own file: the playlist on screen stays as it is.
        QVERIFY(pick(del->filDeletePlayList, "Default.ply"));
        del->cmdDelete->click();
        QVERIFY(!QFile::exists(e.file("Default.ply")));
        QCOMPARE(del->filDeletePlayList->fileNames(), QStringList{"Shop.ply"});
        // The dialog stays open after a deletion with its list brought up to date, so several
        // files can be removed in a row.
        QVERIFY(e.isOpen<frmDeletePlayList>());
        QVERIFY(e.f.boxes.shown.isEmpty());
        QCOMPARE(e.entries(), (QStringList{"A.wav", "B.wav"}));
        QCOMPARE(e.name(), QString("Default.ply"));
        QCOMPARE(e.caption(), QString("Playlist: Default"));
        QCOMPARE(e.w->playlist().exitSave(), std::optional<QString>("Default.ply"));
        QCOMPARE(readBytes(e.file("Default.ply")), QByteArray("A.wav\r\nB.wav\r\n"));
    }

    // A failed deletion is reported with the file's name, and the dialog remains open.
    void deletePlaylistThatCannotBeDeleted()
    {
        Editor e;
        e.f.addFile("Shop.ply", "C.wav\r\n");
        e.w->mnuDeletePlaylist->trigger();
        auto *del = e.dialog<frmDeletePlayList>();
        QVERIFY(pick(del->filDeletePlayList, "Shop.ply"));
        // Something else put a folder of that name in its place after the list was read.
        QFile::remove(e.file("Shop.ply"));
        // The inner folder keeps Shop.ply from being empty, so even a call that can remove empty
        // folders would fail on it.
        QVERIFY(QDir(e.f.folder).mkpath("Shop.ply/inside"));
        del->cmdDelete->click();
        QCOMPARE(e.f.boxes.shown.size(), 1);
        // Only the beginning and the file name are fixed here; the wording in between is left
        // open.
        QVERIFY(e.f.boxes.shown[0].text.startsWith("File could not be deleted!"));
        QVERIFY(e.f.boxes.shown[0].text.contains("Shop.ply"));
        QCOMPARE(e.f.boxes.shown[0].title, QString("File Delete Error"));
        QCOMPARE(e.f.boxes.shown[0].icon, BoxIcon::Critical);
        QVERIFY(QFileInfo(e.file("Shop.ply")).isDir());
        QVERIFY(e.isOpen<frmDeletePlayList>());
    }

    // The aim, that the file be gone, is already met, so there is no message and the stale row
    // simply disappears from the list.
    void deletingAPlaylistAlreadyGoneIsNoFailure()
    {
        Editor e;
        e.f.addFile("Shop.ply", "C.wav\r\n");
        e.w->mnuDeletePlaylist->trigger();
        auto *del = e.dialog<frmDeletePlayList>();
        QVERIFY(pick(del->filDeletePlayList, "Shop.ply"));
        QFile::remove(e.file("Shop.ply"));
        del->cmdDelete->click();
        QVERIFY(e.f.boxes.shown.isEmpty());
        QCOMPARE(del->filDeletePlayList->fileNames(), QStringList{"Default.ply"});
    }

    // Sizes are in twips, 1440 to the inch. The last column holds pairs of control name and text,
    // with "&" marking the shortcut letter as Qt writes it.
    void dialogsAreModelessCentredAndNamed_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("twips");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("open") << "mnuOpenPlaylist"
                              << "frmOpen"
                              << "Select Playlist To Open" << QSize(3765, 2265)
                              << QStringList{"cmdOpen=&Open", "cmdCancel=&Cancel"};
        QTest::newRow("save") << "mnuSavePlaylist"
                              << "frmSaveFiles"
                              << "Save Playlist" << QSize(4605, 2970)
                              << QStringList{"cmdSave=&Save", "cmdCancel=&Cancel",
                                             "lblFiles=Current Playlists:", "lblFile=Save Playlist As:"};
        QTest::newRow("delete") << "mnuDeletePlaylist"
                                << "frmDeletePlayList"
                                << "Select Playlist to Delete" << QSize(3720, 2385)
                                << QStringList{"cmdDelete=&Delete", "cmdCancel=&Cancel",
                                               "lblDeletePlaylist=Playlists:"};
    }
    // Runs the same checks on the three dialogs, finding them by object name instead of type so
    // that one body serves them all.
    void dialogsAreModelessCentredAndNamed()
    {
        QFETCH(QString, menu);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QSize, twips);
        QFETCH(QStringList, buttons);
        Editor e;
        e.w->findChild<QAction *>(menu)->trigger();
        auto *dialog = e.w->findChild<QWidget *>(name);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), caption);
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        const double dpi = dialog->logicalDpiX();
        // At 96 dpi a twip is a fifteenth of a pixel, so the Open dialog's 3765 by 2265 twips come
        // to 251 by 151 pixels.
        const QSize size(twipsToPixels(twips.width(), dpi), twipsToPixels(twips.height(), dpi));
        QCOMPARE(dialog->frameGeometry().size(), size); // its outer size, title bar and borders included
        // Equal minimum and maximum sizes mean the operator cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        // Centred on the full screen, not on the area left by a taskbar. For 251 by 151 pixels on
        // a 1920 by 1080 screen starting at the origin, integer division gives x = 834 and y =
        // 464.
        const QRect screen = dialog->screen()->geometry();
        QCOMPARE(dialog->pos(), QPoint(screen.x() + (screen.width() - size.width()) / 2,
                                       screen.y() + (screen.height() - size.height()) / 2));
        for (const QString &pair : buttons) {
            // Splits at the first equals sign: "cmdOpen=&Open" gives the control "cmdOpen" and the
            // text "&Open".
            const QString control = pair.section('=', 0, 0);
            const QString text = pair.section('=', 1);
            auto *widget = dialog->findChild<QWidget *>(control);
            QVERIFY2(widget, qPrintable(control));
            // The text is read from a push button or else from a label, so the names listed in the
            // data rows must belong to one of these two types.
            const QString shown = qobject_cast<QPushButton *>(widget) ? qobject_cast<QPushButton *>(widget)->text()
                                                                      : qobject_cast<QLabel *>(widget)->text();
            QCOMPARE(shown, text);
        }
        auto *files = dialog->findChild<FileList *>();
        QCOMPARE(files->pattern(), QString("*.ply"));
        QCOMPARE(files->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(files->fileNames(), QStringList{"Default.ply"});
        // The main window stays usable, and the command again brings the same dialog forward.
        QVERIFY(!QApplication::activeModalWidget());
        e.w->findChild<QAction *>(menu)->trigger();
        // Triggering the command twice must not stack a second dialog of the same name under the
        // main window.
        QCOMPARE(e.w->findChildren<QWidget *>(name).size(), 1);
        // Cancel closes it.
        dialog->findChild<QPushButton *>("cmdCancel")->click();
        // Delivers the deletion first, so the lookup below proves that Cancel destroys the dialog
        // and does not merely hide it.
        deliverDeletes();
        QVERIFY(!e.w->findChild<QWidget *>(name));
    }

    // The list can still become empty during playback through a dialog that was open before Start.
    // These are the two routes.
    void playlistEmptiedWhilePlaying_data()
    {
        QTest::addColumn<bool>("bySave");
        QTest::newRow("open of an empty playlist") << false;
        QTest::newRow("the save New Playlist asked for") << true;
    }
    // Emptying the list must neither cut off the message being played nor leave the player running
    // with nothing to play. It has to reach the stopped state by itself and enable the menus
    // again.
    void playlistEmptiedWhilePlaying()
    {
        QFETCH(bool, bySave);
        Editor e;
        e.f.addFile("Empty.ply", "");
        // The dialog is opened before Start; Start disables the menus, not the dialog.
        if (bySave) {
            e.f.boxes.answers.push_back(BoxAnswer::Yes);
            e.w->mnuNewPlaylist->trigger();
        } else {
            e.openOpen();
        }
        e.w->cmdStart->click();
        QVERIFY(!e.w->mnuOpenPlaylist->isEnabled());
        Playback &p = e.w->playback();
        // Called by hand to begin the first message, so the list is emptied in the middle of
        // playback and not before it.
        p.tmrMessagesTimer();
        QVERIFY(p.isPlaying());
        if (bySave) {
            frmSaveFiles *save = e.dialog<frmSaveFiles>();
            save->txtSave->setText("Shop");
            save->cmdSave->click();
        } else {
            frmOpen *open = e.dialog<frmOpen>();
            QVERIFY(pick(open->filOpen, "Empty.ply"));
            open->cmdOpen->click();
        }
        QCOMPARE(e.w->lstPlaylist->count(), 0);
        // The message plays to its end; the pause runs out; nothing is left to play.
        e.f.wave()->finish();
        // Delivers whatever the end of the message queued, so the player has taken note of it
        // before the timers are called.
        QCoreApplication::sendPostedEvents();
        p.tmrMessagesTimer();
        // Alternates the two timer handlers until the player stops. The limit of five rounds turns
        // a player that does not stop into a failed check below instead of an endless loop.
        for (int tick = 0; tick < 5 && p.state().StartFlag; ++tick) {
            p.tmrIntervalTimer();
            p.tmrMessagesTimer();
        }
        QVERIFY(!p.state().StartFlag);
        QCOMPARE(e.w->lblNowPlaying->text(), QString("Playback Stopped"));
        QVERIFY(e.w->mnuOpenPlaylist->isEnabled());
        // One message was played in total: nothing was started again from the emptied list.
        QCOMPARE(e.f.wave()->played.size(), 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc code is included
// below; without it the class's meta-object would be undefined at link time.
VX_TEST_MAIN(TestPlaylistEditing)
#include "test_playlist_editing.moc"
