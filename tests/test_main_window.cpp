/*
 * Builds the main window against a prepared folder and settings store, then checks its look, its
 * state and what it leaves on disk. Apart from the splash test, each test makes its own
 * MainWindowFixture, puts in files and settings, and then calls load(), since the window picks
 * them up at that point. Later steps act on the returned window through its widgets, its playlist
 * or its playback object. Tests of saving end with an exit, a close or unload(), and only then
 * read the playlist file and the stored settings back. Timer handlers are called directly where
 * waiting for a real tick would slow the test.
 */
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "app/Startup.h"
#include "app/frmSplash.h"
#include "platform/Timer.h"
#include "platform/Twips.h"
#include "platform/Version.h"
#include "platform/ui/FileList.h"
#include "platform/ui/WindowFrame.h"
#include "playback/Playback.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>

#include "playlist/CurrentPlaylist.h"

using namespace vx;
using namespace vx::test;

namespace {

// Reads the rows from the list widget and not from the playlist object, so a comparison covers
// what the operator sees, order included.
QStringList entries(const frmMain &w)
{
    QStringList result;
    for (int i = 0; i < w.lstPlaylist->count(); ++i)
        result << w.lstPlaylist->item(i)->text();
    return result;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name without that ending then runs once for each row, so the two names must
// stay in step.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // No setting is stored here, so the values below are the defaults. The later tests rely on the
    // same ones: position 1000, size 6500, interval 5 and seconds as the unit.
    void firstRun()
    {
        MainWindowFixture f;
        f.addFile("Welcome.wav");
        f.addFile("closing.WAV");
        f.addFile("notes.txt");
        // The playlist names the files in the opposite order to the sorted folder list, so the two
        // lists checked below cannot be mixed up unnoticed.
        f.addFile("Default.ply", "Welcome.wav\r\nclosing.WAV\r\n");
        frmMain &w = f.load();
        const double dpi = w.logicalDpiX();
        QCOMPARE(w.windowTitle(), "Vantorix V." + QString::number(VersionMajor));
        // Positions and sizes are kept in twips, 1440 to the inch, so the pixel values depend on
        // the screen's dpi. At 96 dpi one pixel is 15 twips. The expected values use the window's
        // own dpi for this reason.
        QCOMPARE(w.pos(), QPoint(twipsToPixels(1000, dpi), twipsToPixels(1000, dpi)));
        QCOMPARE(outerSize(&w), QSize(twipsToPixels(6500, dpi), twipsToPixels(6500, dpi)));
        QCOMPARE(w.minimumSize(), w.maximumSize()); // the operator cannot resize it
        QCOMPARE(w.scrPlay->value(), 5);
        QCOMPARE(w.lblTime->text(), QString("5"));
        QVERIFY(w.optSeconds->isChecked());
        QCOMPARE(w.playback().state().MinSecFlag, 1);
        QVERIFY(w.mnuTimed->isChecked() && !w.mnuAlternate->isChecked() && !w.mnuAutoPlay->isChecked());
        QCOMPARE(w.ProgramFolder(), f.folder);
        // The folder list leaves out notes.txt and Default.ply, accepts the extension in either
        // case and sorts without regard to case. A plain byte order would put Welcome.wav first,
        // because a capital W comes before a small c.
        QCOMPARE(w.filAvailable->fileNames(), (QStringList{"closing.WAV", "Welcome.wav"}));
        // The playlist keeps the order of its file, with no sorting.
        QCOMPARE(entries(w), (QStringList{"Welcome.wav", "closing.WAV"}));
        QCOMPARE(w.fraPlaylist->title(), QString("Playlist: Default"));
        QCOMPARE(w.lstPlaylist->currentRow(), 0);
        QCOMPARE(w.lblNowPlaying->text(), QString("Playback Stopped"));
        // Loading alone must not use up the first activation. The flag has to be still set here,
        // because AutoPlay depends on the first activation that follows.
        QVERIFY(w.playback().state().FirstActivateFlag);
    }

    // With no Default.ply in the folder the list stays empty, and the title has no colon or name
    // after it. The file name stays empty too, which is how an unnamed list is told apart when the
    // window unloads.
    void firstRunWithoutAPlaylist()
    {
        MainWindowFixture f;
        frmMain &w = f.load();
        QCOMPARE(w.lstPlaylist->count(), 0);
        QCOMPARE(w.fraPlaylist->title(), QString("Playlist"));
        QCOMPARE(w.playlist().PlaylistFileName(), QString());
    }

    void programFolderGetsOneSlash()
    {
        MainWindowFixture f;
        // Takes off the closing slash that the fixture's folder has, so load() has to add one. The
        // second fixture keeps its slash and must not end up with two.
        f.folder.chop(1);
        QCOMPARE(f.load().ProgramFolder(), f.folder + "/");
        MainWindowFixture g;
        QCOMPARE(g.load().ProgramFolder(), g.folder);
    }

    void controlsAreLaidOutInTwips_data()
    {
        QTest::addColumn<QString>("name");
        // Holds x, y, width and height in twips, measured from the control's parent. The cmdStart
        // row, 120, 5160, 975, 495, is 8, 344, 65, 33 pixels at 96 dpi.
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("fraPlaylist") << "fraPlaylist" << QRect(120, 240, 2415, 2775) << "Playlist"
                                     << "";
        QTest::newRow("lstPlaylist") << "lstPlaylist" << QRect(120, 360, 2175, 1815) << ""
                                     << "This is the list of messages to be played, in the order they will be played.";
        QTest::newRow("cmdDeleteFromPlaylist")
            << "cmdDeleteFromPlaylist" << QRect(120, 2280, 2175, 375) << "Delete From Playlist"
            << "Removes the currently selected message from the playlist,";
        QTest::newRow("fraAvailable") << "fraAvailable" << QRect(2760, 240, 2415, 2775) << "Messages Available"
                                      << "";
        QTest::newRow("filAvailable") << "filAvailable" << QRect(120, 360, 2175, 1845) << ""
                                      << "These are the messages that may be added to the Playlist";
        // This button is placed on the window and not in the frame it appears in. Its x of 2880 is
        // past the frame's width of 2415, but in window terms it falls inside the frame, which
        // runs from 2760 to 5175. Moving it into the frame would need new coordinates.
        QTest::newRow("cmdAddToPlaylist") << "cmdAddToPlaylist" << QRect(2880, 2520, 2175, 375) << "Add To Playlist"
                                          << "Adds the currently selected message to the playlist.";
        QTest::newRow("fraOptions") << "fraOptions" << QRect(480, 3120, 4335, 1095) << "Time Between Messages"
                                    << "";
        QTest::newRow("lblTime") << "lblTime" << QRect(240, 360, 615, 495) << "5"
                                 << "";
        QTest::newRow("scrPlay") << "scrPlay" << QRect(840, 360, 1935, 495) << ""
                                 << "";
        // The option button has no caption of its own. The label in the next row carries the word,
        // and both have the same tip, so the hint appears over either one.
        QTest::newRow("optSeconds") << "optSeconds" << QRect(2880, 360, 255, 255) << ""
                                    << "Selects seconds as the interval between messages.";
        QTest::newRow("lblSeconds") << "lblSeconds" << QRect(3120, 360, 975, 255) << "Seconds"
                                    << "Selects seconds as the interval between messages.";
        QTest::newRow("optMinutes") << "optMinutes" << QRect(2880, 600, 255, 255) << ""
                                    << "Selects minutes as the interval between messages.";
        QTest::newRow("lblMinutes") << "lblMinutes" << QRect(3120, 600, 1095, 255) << "Minutes"
                                    << "Selects minutes as the interval between messages.";
        QTest::newRow("fraNowPlaying") << "fraNowPlaying" << QRect(120, 4200, 5055, 735) << ""
                                       << "";
        QTest::newRow("lblNowPlaying") << "lblNowPlaying" << QRect(240, 240, 4575, 375) << "Playback Stopped"
                                       << "This is the current or next event to play.";
        QTest::newRow("cmdStart") << "cmdStart" << QRect(120, 5160, 975, 495) << "Start"
                                  << "Begins playback of messages and/or CD tracks.";
        QTest::newRow("cmdFinish") << "cmdFinish" << QRect(1560, 5160, 975, 495) << "Finish"
                                   << "Ends playback after currently playing event ends.";
        QTest::newRow("cmdStop") << "cmdStop" << QRect(2640, 5160, 975, 495) << "Stop"
                                 << "Stops playback of currently running elements immediately.";
        QTest::newRow("cmdExit") << "cmdExit" << QRect(4080, 5160, 975, 495) << "Exit"
                                 << "Stops playback and ends program.";
    }
    void controlsAreLaidOutInTwips()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        MainWindowFixture f;
        frmMain &w = f.load();
        // Controls are found by object name, so renaming one in the window breaks its row here.
        // The QVERIFY leaves the test before a null pointer could be used.
        auto *control = w.findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), twipsRect(twips.x(), twips.y(), twips.width(), twips.height(), w.logicalDpiX()));
        QCOMPARE(control->toolTip(), tip);
        // The caption is read in a different way for each kind of widget. Lists and the scroll bar
        // match none of the branches, so the text column is not compared for them.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), text);
        else if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), text);
        else if (auto *frame = qobject_cast<QGroupBox *>(control))
            QCOMPARE(frame->title(), text);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("checked");
        QTest::newRow("new") << "mnuNewPlaylist"
                             << "&New Playlist"
                             << "Ctrl+N" << false;
        QTest::newRow("open") << "mnuOpenPlaylist"
                              << "&Open Playlist"
                              << "Ctrl+O" << false;
        QTest::newRow("delete") << "mnuDeletePlaylist"
                                << "&Delete Playlist"
                                << "" << false;
        QTest::newRow("save") << "mnuSavePlaylist"
                              << "&Save Playlist"
                              << "Ctrl+S" << false;
        QTest::newRow("exit") << "mnuFileExit"
                              << "E&xit"
                              << "" << false;
        QTest::newRow("add") << "mnuAddMessages"
                             << "&Add Messages"
                             << "" << false;
        QTest::newRow("delete messages") << "mnuDeleteMessages"
                                         << "&Delete Messages"
                                         << "" << false;
        QTest::newRow("timed") << "mnuTimed"
                               << "Timed"
                               << "" << true;
        // The caption ends in a space, and the comparison is exact, so trimming it in the window
        // or here makes the row fail.
        QTest::newRow("alternate") << "mnuAlternate"
                                   << "Alternate With CD Tracks "
                                   << "" << false;
        QTest::newRow("autoplay") << "mnuAutoPlay"
                                  << "AutoPlay"
                                  << "" << false;
        QTest::newRow("mixer") << "mnuSetup"
                               << "&Mixer"
                               << "" << false;
        QTest::newRow("schedule") << "mnuSchedule"
                                  << "Sch&edule..."
                                  << "" << false;
        QTest::newRow("contents") << "mnuHelpContents"
                                  << "&Contents"
                                  << "" << false;
        QTest::newRow("search") << "mnuHelpSearch"
                                << "&Search For Help On..."
                                << "" << false;
        QTest::newRow("about") << "mnuHelpAbout"
                               << "&About Vantorix..."
                               << "" << false;
    }
    void menus()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, checked);
        MainWindowFixture f;
        frmMain &w = f.load();
        auto *item = w.findChild<QAction *>(name);
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->shortcut(), QKeySequence(shortcut));
        // An action that cannot be checked reports false, so one column serves both plain commands
        // and mode marks. Timed is the one mode that starts out marked.
        QCOMPARE(item->isChecked(), checked);
        QVERIFY(item->isEnabled());
    }

    void menuBarOrder()
    {
        MainWindowFixture f;
        frmMain &w = f.load();
        QStringList captions;
        // The menu bar's own actions are just the top level. The commands inside the menus are
        // reached below through findChildren, which searches the whole tree.
        for (QAction *action : w.menuBar()->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{"&File", "&Messages", "&Mixer", "Sch&edule...", "&Help"}));
        // The schedule's mnemonic is its own among every command of the window.
        QStringList others;
        for (QAction *action : w.findChildren<QAction *>())
            if (action != w.mnuSchedule)
                others << action->text().toLower();
        for (QPushButton *button : w.findChildren<QPushButton *>())
            others << button->text().toLower();
        // The texts were lowered first, so a capital mnemonic is caught as well: "&Exit" would
        // become "&exit" and fail, while "E&xit" becomes "e&xit" and passes. On failure the
        // message shows the text that clashes.
        for (const QString &text : others)
            QVERIFY2(!text.contains("&e"), qPrintable(text));
    }

    void storedSettingsAreApplied()
    {
        MainWindowFixture f;
        f.setting("mainleft", "2000"); // key names in any case
        f.setting(settings::MainTop, "1500");
        f.setting(settings::MainWidth, "7000");
        f.setting(settings::MainHeight, "6000");
        f.setting(settings::ScrollPlayValue, "12");
        f.setting(settings::LabelTimeCaption, "12");
        // The settings below use several spellings of a truth value. "-1" and "TRUE" both count as
        // true, and "false" is accepted in small letters although the window itself writes
        // "False".
        f.setting(settings::OptSeconds, "false");
        f.setting(settings::OptMinutes, "-1");
        f.setting(settings::AutoPlay, "TRUE");
        f.setting("PLAYLISTNAME", "Shop.ply");
        f.addFile("Shop.ply", "a.wav\r\n");
        frmMain &w = f.load();
        const double dpi = w.logicalDpiX();
        QCOMPARE(w.pos(), QPoint(twipsToPixels(2000, dpi), twipsToPixels(1500, dpi)));
        QCOMPARE(outerSize(&w), QSize(twipsToPixels(7000, dpi), twipsToPixels(6000, dpi)));
        QCOMPARE(w.scrPlay->value(), 12);
        QVERIFY(w.optMinutes->isChecked());
        // The flag is 60 for minutes and 1 for seconds, the number of seconds in the chosen unit.
        QCOMPARE(w.playback().state().MinSecFlag, 60);
        QVERIFY(w.mnuAutoPlay->isChecked());
        // The title shows the stored name without its .ply extension.
        QCOMPARE(w.fraPlaylist->title(), QString("Playlist: Shop"));
    }

    void unreadableSettingsGiveDefaults()
    {
        MainWindowFixture f;
        f.setting(settings::MainLeft, "left");
        // This parses as a number but is far too large for a width, so being numeric is not enough
        // and the default of 6500 is used.
        f.setting(settings::MainWidth, "1e30");
        // A value outside the accepted range gives the default of 5. It is not pulled back to the
        // nearest end of the range.
        f.setting(settings::ScrollPlayValue, "500");
        f.setting(settings::OptSeconds, "maybe");
        f.setting(settings::MenuTimed, "");
        frmMain &w = f.load();
        const double dpi = w.logicalDpiX();
        QCOMPARE(w.pos().x(), twipsToPixels(1000, dpi));
        QCOMPARE(outerSize(&w).width(), twipsToPixels(6500, dpi));
        QCOMPARE(w.scrPlay->value(), 5);
        QVERIFY(w.optSeconds->isChecked());
        QVERIFY(w.mnuTimed->isChecked());
    }

    void unloadWritesSettingsAndThePlaylist()
    {
        MainWindowFixture f;
        f.addFile("Default.ply", "a.wav\r\nb.wav\r\n");
        f.setting(settings::MainLeft, "1000");
        frmMain &w = f.load();
        // A comma and quotes in a file name must reach the playlist file unchanged. Each line is
        // the bare name followed by CR LF, with no quoting or escaping.
        w.playlist().append("c, \"d\".wav");
        w.scrPlay->setValue(7);
        // The click goes through the radio button, which also clears the seconds option, so both
        // stored options change.
        w.optMinutes->click();
        w.mnuAutoPlay->setChecked(true);
        w.cmdExitClick();
        QCOMPARE(readBytes(f.folder + "Default.ply"), QByteArray("a.wav\r\nb.wav\r\nc, \"d\".wav\r\n"));
        // Going through pixels would lose this value. At 96 dpi 1000 twips is 66.67 pixels, and
        // the whole pixels on either side convert back to 990 or 1005.
        QCOMPARE(f.stored(settings::MainLeft), QString("1000")); // an unmoved window writes back what it read
        QCOMPARE(f.stored(settings::MainTop), QString("1000"));
        QCOMPARE(f.stored(settings::MainWidth), QString("6500"));
        QCOMPARE(f.stored(settings::ScrollPlayValue), QString("7"));
        QCOMPARE(f.stored(settings::LabelTimeCaption), QString("7"));
        QCOMPARE(f.stored(settings::OptSeconds), QString("False"));
        QCOMPARE(f.stored(settings::OptMinutes), QString("True"));
        QCOMPARE(f.stored(settings::MenuTimed), QString("True"));
        QCOMPARE(f.stored(settings::MenuAlternate), QString("False"));
        QCOMPARE(f.stored(settings::AutoPlay), QString("True"));
        QCOMPARE(f.stored(settings::PlaylistName), QString("Default.ply"));
        // One spelling of the playlist key only: the write replaced any other.
        QSettings ini(f.settings.filePath(), QSettings::IniFormat);
        ini.beginGroup(SettingsSection);
        QVERIFY(ini.childKeys().contains("PlayListName"));
        // The filter ignores case, so a second spelling of the key left in the file would raise
        // the count to 2.
        QCOMPARE(ini.childKeys().filter("playlistname", Qt::CaseInsensitive).size(), 1);
    }

    // The stored size is the outer one, title bar and borders included: the inside is that much smaller,
    // by the frame the window manager reports once the window is shown (the offscreen platform reports
    // 2 px all round), before that by a classic frame of 19 px title bar and 3 px borders at 96 dpi. An
    // unmoved window writes back exactly what it read, framed either way.
    void theStoredSizeIsTheOuterOne_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("not shown: a classic frame") << false;
        QTest::newRow("shown: the frame reported") << true;
    }
    void theStoredSizeIsTheOuterOne()
    {
        QFETCH(bool, shown);
        MainWindowFixture f;
        // None of these four numbers is a multiple of 15, so at 96 dpi none is a whole number of
        // pixels. Saving a value worked out from the window's pixels would therefore change it,
        // and the exact comparisons at the end would show it.
        f.setting(settings::MainLeft, "1234");
        f.setting(settings::MainTop, "987");
        f.setting(settings::MainWidth, "7013");
        f.setting(settings::MainHeight, "6498");
        frmMain &w = f.load();
        const double dpi = w.logicalDpiX();
        const QSize outer(twipsToPixels(7013, dpi), twipsToPixels(6498, dpi));
        if (shown) {
            w.show();
            // The frame is not known until the window is really on screen, so the sizes are read
            // after this wait. The next check confirms that a frame is reported at all.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.frameGeometry() != w.geometry());
            QCOMPARE(w.frameGeometry().size(), outer);
            // Two pixels on each side take 4 from the width and 4 from the height.
            QCOMPARE(w.size(), outer - QSize(4, 4));
        } else {
            const int border = qRound(3 * dpi / 96), title = qRound(19 * dpi / 96);
            // At 96 dpi this takes 6 from the width and 25 from the height: two borders of 3, and
            // for the height the title bar of 19 as well.
            QCOMPARE(w.size(), outer - QSize(2 * border, 2 * border + title));
        }
        QCOMPARE(w.pos(), QPoint(twipsToPixels(1234, dpi), twipsToPixels(987, dpi)));
        w.unload();
        QCOMPARE(f.stored(settings::MainLeft), QString("1234"));
        QCOMPARE(f.stored(settings::MainTop), QString("987"));
        QCOMPARE(f.stored(settings::MainWidth), QString("7013"));
        QCOMPARE(f.stored(settings::MainHeight), QString("6498"));
    }

    void aMovedWindowIsStoredInTwips()
    {
        MainWindowFixture f;
        frmMain &w = f.load();
        w.move(200, 100);
        w.unload();
        // Once the window has moved, the pixel position is converted and replaces the value that
        // was read. At 96 dpi 200 pixels gives 3000 and 100 gives 1500.
        QCOMPARE(f.stored(settings::MainLeft), QString::number(pixelsToTwips(200, w.logicalDpiX())));
        QCOMPARE(f.stored(settings::MainTop), QString::number(pixelsToTwips(100, w.logicalDpiX())));
    }

    void unloadWhileMinimizedKeepsTheGeometry()
    {
        MainWindowFixture f;
        f.setting(settings::MainLeft, "3000");
        frmMain &w = f.load();
        // The move comes before minimizing so that a position saved by mistake would differ from
        // 3000. At 96 dpi it would be 150.
        w.move(10, 10);
        w.showMinimized();
        QVERIFY(w.isMinimized());
        w.unload();
        QCOMPARE(f.stored(settings::MainLeft), QString("3000"));
        // The width was never stored and must not appear now. The interval on the next line is
        // still written, so being minimized holds back the geometry alone and not the whole save.
        QCOMPARE(f.stored(settings::MainWidth), QString("<absent>"));
        QCOMPARE(f.stored(settings::ScrollPlayValue), QString("5"));
    }

    void exitWithAnEmptyPlaylistKeepsTheStoredName()
    {
        MainWindowFixture f;
        // The named file does not exist, so the list loads empty. Exiting must neither forget the
        // name nor create a file for the empty list, so the playlist is found again if its file
        // comes back.
        f.setting(settings::PlaylistName, "Gone.ply");
        frmMain &w = f.load();
        w.cmdExitClick();
        QCOMPARE(f.stored(settings::PlaylistName), QString("Gone.ply"));
        QVERIFY(!QFile::exists(f.folder + "Untitled.ply"));
    }

    void exitWithAnUnnamedListWritesUntitled()
    {
        MainWindowFixture f;
        frmMain &w = f.load();
        // The list has an entry but no file name, as there is no Default.ply. That is the case in
        // which unloading picks the name Untitled.ply and stores it for the next start.
        w.playlist().append("a.wav");
        w.mnuFileExit->trigger();
        QCOMPARE(readBytes(f.folder + "Untitled.ply"), QByteArray("a.wav\r\n"));
        QCOMPARE(f.stored(settings::PlaylistName), QString("Untitled.ply"));

        MainWindowFixture next; // the next start shows it
        next.folder = f.folder;
        // A second fixture has its own settings, so the stored name is passed on by hand along
        // with the folder.
        next.setting(settings::PlaylistName, "Untitled.ply");
        QCOMPARE(next.load().fraPlaylist->title(), QString("Playlist: Untitled"));
    }

    void exitDuringPlaybackStopsTheDevicesFirst()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("Default.ply", "a.wav\r\n");
        frmMain &w = f.load();
        w.playback().cmdStartClick();
        // Starting does not open the device by itself in this test. Running the message timer's
        // handler once makes the first message play without waiting for the interval.
        w.playback().tmrMessagesTimer();
        QCOMPARE(f.wave()->mode(), mci::ModePlay);
        w.cmdExit->click();
        // Not ready is the mode of a device that is no longer open, so exit has to close the wave
        // device and not merely stop or pause it.
        QCOMPARE(f.wave()->mode(), mci::ModeNotReady);
        QCOMPARE(f.stored(settings::PlaylistName), QString("Default.ply"));
    }

    void unloadRunsOnceWhenTheWindowCloses()
    {
        MainWindowFixture f;
        frmMain &w = f.load();
        w.playlist().append("a.wav");
        w.show();
        w.close();
        QCOMPARE(readBytes(f.folder + "Untitled.ply"), QByteArray("a.wav\r\n"));
        // Removing the file makes a second save visible. If the later unload() ran its work again,
        // the file would come back.
        QFile::remove(f.folder + "Untitled.ply");
        w.unload();
        QVERIFY(!QFile::exists(f.folder + "Untitled.ply"));
    }

    void autoPlayWorksAcrossARestart()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("Default.ply", "a.wav\r\n");
        frmMain &first = f.load();
        first.playback().formActivate(); // shown and activated before the operator can reach the menu
        first.mnuAutoPlay->trigger();
        first.playback().formActivate();
        QVERIFY(!first.playbackControls().tmrAutoPlay->isEnabled()); // the mark acts at the next start
        first.cmdExitClick();

        // Loading again from the same fixture keeps its folder and settings, so the AutoPlay mark
        // saved by the exit above is read here.
        frmMain &second = f.load();
        QVERIFY(second.mnuAutoPlay->isChecked());
        second.show();
        second.activateWindow();
        // This time the activation comes from the window system and not from a direct call, which
        // also checks that the window passes it on to playback.
        QVERIFY(QTest::qWaitForWindowActive(&second));
        QVERIFY(second.playbackControls().tmrAutoPlay->isEnabled());
        // The handler is called directly to save waiting for the delay. It is this step, not the
        // activation, that starts playback.
        second.playback().tmrAutoPlayTimer();
        QVERIFY(second.playback().state().StartFlag);
    }

    void noSoundCard()
    {
        MainWindowFixture f;
        f.waveOutDevices = 0;
        frmMain &w = f.load();
        Services services;
        services.boxes = &f.boxes;
        services.waveOutDeviceCount = [] { return 0; };
        // The check is a separate call after load(). Exactly one box is expected afterwards, so
        // loading must not report the missing card itself.
        checkForSoundCard(w, services, nullptr);
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].text, QString("No sound card was detected.  Vantorix will not be able to play "
                                                "messages, CDs, or control background music."));
        QCOMPARE(f.boxes.shown[0].title, QString("Missing Sound Card"));
        QVERIFY(!w.cmdStart->isEnabled());
        QVERIFY(!w.mnuSetup->isEnabled());
        // Commands that need no sound stay usable, so the operator can still exit or open the
        // About box.
        QVERIFY(w.mnuFileExit->isEnabled() && w.mnuHelpAbout->isEnabled());
        w.mnuTimed->trigger(); // choosing a mode enables Start again, never the mixer
        QVERIFY(w.cmdStart->isEnabled());
        QVERIFY(!w.mnuSetup->isEnabled());

        services.waveOutDeviceCount = [] { return 2; };
        MainWindowFixture g;
        frmMain &v = g.load();
        checkForSoundCard(v, services, nullptr);
        QVERIFY(g.boxes.shown.isEmpty());
        QVERIFY(v.cmdStart->isEnabled());
    }

    void splashTexts()
    {
        frmSplash splash;
        QCOMPARE(splash.lblProductName->text(), QString("Vantorix"));
        QCOMPARE(splash.lblVersion->text(),
                 QString("Version %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision));
        QCOMPARE(splash.lblPlatform->text(), QString("Windows '95, '98"));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        // The splash window has no frame, so its size is the full stored size with nothing taken
        // off, unlike the main window. At 96 dpi 7455 by 3945 twips is exactly 497 by 263 pixels.
        QCOMPARE(splash.size(),
                 QSize(twipsToPixels(7455, splash.logicalDpiX()), twipsToPixels(3945, splash.logicalDpiX())));
    }
};

// The test class is declared in a source file and not in a header, so the moc output is included
// after it. Without that include its meta-object would be undefined when linking.
VX_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
