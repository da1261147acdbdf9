/*
 * Drives timed playback in a loaded main window by hand and checks after each step what plays,
 * what the window shows and which timers run. Running builds the window with a playlist, and the
 * tests call its button and timer handlers directly, so a pause of 120 ticks takes no real time.
 * The usual path is Start, a message tick that plays, the message's end with a tick that begins
 * the pause, interval ticks until the next message is due, then a message tick again. Done
 * notifications are queued and must be delivered before the tick that reacts to them. The last
 * test waits on a real Timer instead.
 */
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "mixer/Ducking.h"
#include "platform/Timer.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>

using namespace vx;
using namespace vx::test;

namespace {

// A loaded main window with the playlist A, B, C (all playable) in Timed mode, seconds, pause 2.
struct Running {
    // The three pointers below stay null until the constructor body has loaded the window; p and c
    // are then taken from w.
    MainWindowFixture f;
    frmMain *w = nullptr;
    Playback *p = nullptr;
    const PlaybackControls *c = nullptr;

    // Files and settings are written before load(), so the window comes up with the playlist and
    // the pause already in place.
    explicit Running(const QStringList &entries = {"A.wav", "B.wav", "C.wav"}, int pause = 2)
    {
        for (const QString &entry : entries)
            f.addFile(entry);
        // Each entry ends in a carriage return and line feed, the last one too. An empty list
        // writes no playlist file at all, which is how a test gets a window with nothing to play.
        if (!entries.isEmpty())
            f.addFile("Default.ply", entries.join("\r\n").toLatin1() + "\r\n");
        f.setting(settings::ScrollPlayValue, QString::number(pause));
        w = &f.load();
        p = &w->playback();
        c = &w->playbackControls();
    }

    const PlaybackState &state() const { return p->state(); }
    FakeMediaDevice *wave() { return f.wave(); }
    // With a device that has played nothing the index is -1, and value() answers that with an
    // empty string instead of failing.
    QString lastPlayed() { return wave() ? wave()->played.value(wave()->played.size() - 1) : QString(); }
    int playCount() { return wave() ? int(wave()->played.size()) : 0; }
    QString file(const QString &entry) const { return f.folder + entry; }
    // Delivers Done notifications and other queued calls, without letting the real timers tick.
    static void deliverQueued() { QCoreApplication::sendPostedEvents(); }

    // A message plays to its end: Done comes, then the message timer notices.
    void endMessage()
    {
        // The order matters: finish() ends the message on the device, the queued Done is then
        // handed over, and the tick acts on it. Ticking first would find Done not yet received.
        // The device is used unchecked here, so a tick must have played something before.
        wave()->finish();
        deliverQueued();
        p->tmrMessagesTimer();
    }
    // Pause ticks until the next message is due.
    int ticksUntilDue()
    {
        // Returns the number of the tick that made the message due, so a pause of 2 seconds gives
        // 2 and a pause of 0 gives 1. The limit turns a pause that never ends into -1 instead of a
        // hang; the longest pause tested takes 120 ticks.
        for (int tick = 1; tick <= 10000; ++tick) {
            p->tmrIntervalTimer();
            if (state().PlayNextFlag)
                return tick;
        }
        return -1;
    }
    QString heading() const { return w->fraNowPlaying->title(); }
    QString shown() const { return w->lblNowPlaying->text(); }
    QColor shownColor() const { return w->lblNowPlaying->palette().color(QPalette::WindowText); }
};

} // namespace

// Each test builds its own window or timer, so nothing carries over from one to the next and they
// may run singly. A slot whose name ends in _data fills the rows for the test of the same name.
class TestTimedPlayback : public QObject {
    Q_OBJECT
private slots:
    // What playback reports of itself, and that it says so each time it changes: the operator's commands
    // and the run's own end, step by step.
    void theStateItReportsAndAnnounces_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("after"); // running, finish requested, can start: "r f s", '-' for false
        QTest::addColumn<int>("announced");
        QTest::newRow("loaded") << QStringList{} << "- - s" << 0;
        QTest::newRow("Start") << QStringList{"start"} << "r - -" << 1;
        // The second Start finds playback running and must be ignored without a further
        // announcement, so the count stays at 1.
        QTest::newRow("Start twice") << QStringList{"start", "start"} << "r - -" << 1;
        QTest::newRow("Finish asked") << QStringList{"start", "finish"} << "r f -" << 2;
        QTest::newRow("Finish taken back") << QStringList{"start", "finish", "finish"} << "r - -" << 3;
        QTest::newRow("Stop") << QStringList{"start", "stop"} << "- - s" << 2;
        // Start announces once and the tick that plays A does not; the finish request is the
        // second announcement and the stop at the message's end the third. The tick inside
        // endMessage comes after that stop and adds none.
        QTest::newRow("the run ends after Finish")
            << QStringList{"start", "tick", "finish", "message ends"} << "- - s" << 3;
        QTest::newRow("no sound card") << QStringList{"no card"} << "- - -" << 1;
        // The AutoPlay timer firing after a refused start must neither start playback nor announce
        // anything, hence still 1.
        QTest::newRow("no sound card, AutoPlay") << QStringList{"no card", "autoplay"} << "- - -" << 1;
        // Unlike Stop, the end leaves playback unable to start again, so the last place is '-'
        // where the Stop row has 's'.
        QTest::newRow("the end") << QStringList{"start", "end"} << "- - -" << 2;
    }
    void theStateItReportsAndAnnounces()
    {
        QFETCH(QStringList, steps);
        Running r;
        // The spy is attached after loading, so announcements made while the window loads are not
        // counted.
        QSignalSpy announced(r.p, &Playback::stateChanged);
        // The steps run in the order of the row. A name that matches no branch does nothing, so
        // the rows must spell the steps exactly as here.
        for (const QString &step : steps) {
            if (step == "start")
                r.p->cmdStartClick();
            else if (step == "stop")
                r.p->cmdStopClick();
            else if (step == "finish")
                r.p->cmdFinishClick();
            else if (step == "tick")
                r.p->tmrMessagesTimer();
            else if (step == "message ends")
                r.endMessage();
            else if (step == "no card")
                r.p->refuseStart();
            else if (step == "autoplay")
                r.p->tmrAutoPlayTimer();
            else if (step == "end")
                r.p->end();
        }
        // Builds the same form as the column: running with a finish request gives "r", " f" and "
        // -", together "r f -".
        const QString after = QString(r.p->running() ? "r" : "-") + (r.p->finishRequested() ? " f" : " -")
                              + (r.p->canStart() ? " s" : " -");
        QTEST(after, "after");
        QTEST(int(announced.size()), "announced");
        // What it reports is what the window offers (which no longer matters once the program ends).
        if (!steps.contains("end")) {
            QCOMPARE(r.w->cmdStart->isEnabled(), r.p->canStart());
            // The Finish button follows running() and not the request, because a second press must
            // still be possible to take the request back.
            QCOMPARE(r.w->cmdFinish->isEnabled(), r.p->running());
        }
    }

    void loadEndsStoppedInTimedMode()
    {
        Running r;
        QCOMPARE(r.shown(), QString("Playback Stopped"));
        QCOMPARE(r.shownColor(), QColor(128, 0, 0));
        QCOMPARE(r.heading(), QString());
        QVERIFY(r.c->mnuTimed->isChecked());
        QVERIFY(!r.c->mnuAlternate->isChecked());
        QCOMPARE(r.w->fraOptions->title(), QString("Time Between Messages"));
        QCOMPARE(r.w->scrPlay->maximum(), 99);
        // MinSecFlag is the number of ticks per unit of the scroll bar: 1 for seconds, 60 for
        // minutes.
        QCOMPARE(r.state().MinSecFlag, 1);
        QVERIFY(r.w->cmdStart->isEnabled());
        QVERIFY(!r.w->cmdStop->isEnabled());
        QVERIFY(!r.w->cmdFinish->isEnabled());
    }

    // Stop hands the focus from the buttons it disables to Start, not on to Exit, where one stray Space
    // would end the program.
    void startTakesTheFocusAfterStopOrFinish_data()
    {
        QTest::addColumn<bool>("finish");
        QTest::newRow("Stop") << false;
        QTest::newRow("Finish") << true;
    }
    void startTakesTheFocusAfterStopOrFinish()
    {
        QFETCH(bool, finish);
        Running r;
        r.w->show();
        r.w->activateWindow();
        // Qt reports a focus widget only for an active window, so the focus checks below need the
        // activation to have happened.
        QVERIFY(QTest::qWaitForWindowActive(r.w));
        r.w->cmdStart->setFocus();
        QTest::keyClick(r.w->cmdStart, Qt::Key_Space);
        QVERIFY(r.state().StartFlag);
        if (finish) {
            r.w->cmdFinish->setFocus();
            QTest::keyClick(r.w->cmdFinish, Qt::Key_Space);
            QVERIFY(r.state().Finish);
            r.p->tmrMessagesTimer(); // the finish request ends playback before the first message
        } else {
            // Start is disabled by its own press while it holds the focus; the focus is expected
            // to land on Stop, so that the next Space presses it.
            QCOMPARE(QApplication::focusWidget(), r.w->cmdStop);
            QTest::keyClick(r.w->cmdStop, Qt::Key_Space);
        }
        QVERIFY(!r.state().StartFlag);
        QCOMPARE(QApplication::focusWidget(), r.w->cmdStart);
    }

    void startWithNothingSelectedShowsABox()
    {
        // The empty list has to be passed, since leaving the argument out would give the three
        // default entries.
        Running r(QStringList{});
        r.p->cmdStartClick();
        QCOMPARE(r.f.boxes.shown.size(), 1);
        QCOMPARE(r.f.boxes.shown[0].text, QString("No message selected!"));
        QCOMPARE(r.f.boxes.shown[0].title, QString("Select or Add Message"));
        QVERIFY(r.f.boxes.shown[0].buttons == BoxButtons::Ok);
        QVERIFY(!r.state().StartFlag);
        QVERIFY(r.w->cmdStart->isEnabled());
        QVERIFY(!r.c->tmrMessages->isEnabled());
    }

    void startSetsControlsAndTheFirstTickPlays()
    {
        Running r;
        r.p->cmdStartClick();
        // PlayNextFlag is set from the start, so the first message is due at once, with no pause
        // before it.
        QVERIFY(r.state().StartFlag && r.state().PlayNextFlag);
        QVERIFY(!r.w->cmdStart->isEnabled());
        QVERIFY(r.w->cmdStop->isEnabled());
        QVERIFY(r.w->cmdFinish->isEnabled());
        QVERIFY(!r.w->mnuMessages->menuAction()->isEnabled());
        for (QAction *item : {r.w->mnuNewPlaylist, r.w->mnuSavePlaylist, r.w->mnuOpenPlaylist, r.w->mnuDeletePlaylist})
            QVERIFY(!item->isEnabled());
        QVERIFY(r.w->mnuSetup->isEnabled());
        QVERIFY(r.c->tmrMessages->isEnabled());
        QCOMPARE(r.playCount(), 0); // nothing plays before the first tick

        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("A.wav"));
        QCOMPARE(r.heading(), QString("Now Playing: "));
        QCOMPARE(r.shown(), QString("A.wav"));
        QCOMPARE(r.shownColor(), QColor(0, 0, 128));
        // Once the tick has started the message the due flag is down again; otherwise the next
        // tick would start a message over the one playing.
        QVERIFY(r.state().UpdateFlag);
        QVERIFY(!r.state().PlayNextFlag);

        r.p->tmrMessagesTimer(); // still playing: nothing changes
        QCOMPARE(r.playCount(), 1);
        QVERIFY(!r.c->tmrInterval->isEnabled());
    }

    // A playlist written on the old desktop names its messages in Windows-1252: they show and play by
    // their real names.
    void aPlaylistOfTheOldDesktopPlaysByRealNames()
    {
        // The fixture turns é into the single byte E9 and ü into FC, which Windows-1252 shares
        // with Latin-1. Reading the playlist as UTF-8 would not yield these names and the files
        // would not be found.
        Running r({"Café.wav", "Grüße.wav"}); // the playlist file in 8-bit text, the files named in UTF-8
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("Café.wav"));
        QCOMPARE(r.shown(), QString("Café.wav"));
    }

    void aMessageEndsThenThePauseRunsThenTheNextPlays()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.endMessage();
        QVERIFY(r.c->tmrInterval->isEnabled());
        // The list moves on to B when the message ends, not when the pause does. Stop during the
        // pause therefore leaves B selected for the next Start.
        QCOMPARE(r.w->lstPlaylist->currentRow(), 1);
        QCOMPARE(r.heading(), QString("Next to Play: "));
        QCOMPARE(r.shown(), QString("B.wav"));
        r.p->tmrMessagesTimer(); // a second tick of the pause does not advance again
        QCOMPARE(r.w->lstPlaylist->currentRow(), 1);

        QCOMPARE(r.ticksUntilDue(), 2);
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("B.wav"));
        QVERIFY(!r.c->tmrInterval->isEnabled());
        // The count is back at 0 once B plays, so the next pause is measured in full.
        QCOMPARE(r.state().TimedCount, 0);
    }

    void thePauseLength_data()
    {
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("ticks");
        // Even a pause of 0 takes one tick, because the message becomes due in the interval
        // timer's handler.
        QTest::newRow("0 seconds") << false << 0 << 1;
        QTest::newRow("2 seconds") << false << 2 << 2;
        QTest::newRow("99 seconds") << false << 99 << 99;
        QTest::newRow("0 minutes") << true << 0 << 1;
        // 2 minutes at 60 ticks each make 120.
        QTest::newRow("2 minutes") << true << 2 << 120;
    }
    void thePauseLength()
    {
        QFETCH(bool, minutes);
        QFETCH(int, value);
        QFETCH(int, ticks);
        Running r({"A.wav", "B.wav"}, value);
        (minutes ? r.w->optMinutes : r.w->optSeconds)->click();
        QCOMPARE(r.state().MinSecFlag, minutes ? 60 : 1);
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.endMessage();
        QCOMPARE(r.ticksUntilDue(), ticks);
    }

    // With a pause of 2 the window announces the next message as soon as one ends. With 0 the list
    // still moves on to B, but the label stays with A.
    void valueZeroKeepsShowingTheMessageJustEnded()
    {
        Running r({"A.wav", "B.wav"}, 0);
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.endMessage();
        QCOMPARE(r.heading(), QString("Now Playing: "));
        QCOMPARE(r.shown(), QString("A.wav"));
        QCOMPARE(r.w->lstPlaylist->currentRow(), 1);
    }

    void changingTheIntervalDuringAPauseActsAtTheNextTick()
    {
        Running r({"A.wav", "B.wav"}, 10);
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.endMessage();
        for (int i = 0; i < 5; ++i)
            r.p->tmrIntervalTimer();
        QVERIFY(!r.state().PlayNextFlag);
        // Five ticks of ten have passed when the pause drops to 3. The next tick brings the count
        // to 6, which must count as due: a check for exactly 3 would already have been missed, and
        // the pause would run on.
        r.w->scrPlay->setValue(3); // below the count already reached
        QCOMPARE(r.w->lblTime->text(), QString("3"));
        r.p->tmrIntervalTimer();
        QVERIFY(r.state().PlayNextFlag);
    }

    void stopAndStartReplayOrMoveOn()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        // Stop during a message leaves its entry selected, so the next Start plays A again. In the
        // second half Stop comes in the pause, when the list has already moved on, so B follows.
        r.p->cmdStopClick(); // while A plays
        QCOMPARE(r.shown(), QString("Playback Stopped"));
        QCOMPARE(r.wave()->mode(), mci::ModeNotReady);
        QVERIFY(!r.c->tmrMessages->isEnabled() && !r.c->tmrInterval->isEnabled());
        r.deliverQueued(); // the Done of the play that Stop cut short starts nothing
        QVERIFY(!r.state().StartFlag);
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("A.wav"));

        r.endMessage(); // pause before B
        r.p->cmdStopClick();
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("B.wav"));
    }

    // Stop, then Start, while the fade down of a message that has just started still runs: as after any
    // Stop during a message, that message plays again first.
    void stopAndStartDuringTheFadeReplayTheMessage()
    {
        Running r;
        int step = 0;
        // This hook is called while the fade runs inside the message tick, so Stop and Start both
        // happen before that tick returns. The third call makes the clicks; the counter only
        // grows, so they happen once.
        r.w->ducking().letEventsRun = [&] {
            if (++step == 3) {
                r.w->cmdStop->click();
                Running::deliverQueued(); // the Done of the play cut short comes before the next click
                r.w->cmdStart->click();
            }
            Running::deliverQueued();
        };
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        // Shows that the hook was called again after the clicks. With fewer than three calls they
        // would never have been made and the checks below would prove nothing.
        QVERIFY(step > 3);
        QVERIFY(r.state().StartFlag && r.state().PlayNextFlag);
        // The outer tick, on coming back from the fade, must not take the interrupted message for
        // an ended one: that would begin a pause and move the list on to B.
        QVERIFY(!r.c->tmrInterval->isEnabled());
        QCOMPARE(r.w->lstPlaylist->currentRow(), 0);
        r.p->tmrMessagesTimer();
        QCOMPARE(r.wave()->played, (QStringList{r.file("A.wav"), r.file("A.wav")}));
        QCOMPARE(r.wave()->mode(), mci::ModePlay);
        QCOMPARE(r.shown(), QString("A.wav"));
    }

    void selectingAnotherEntry()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        // The end of a message moves on from whatever entry is selected. From C, row 2 of three,
        // that wraps round to row 0, so A plays again.
        r.w->lstPlaylist->setCurrentRow(2); // while A plays: the entry after C comes next
        r.endMessage();
        r.ticksUntilDue();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("A.wav"));
        QCOMPARE(r.playCount(), 2);

        r.endMessage();
        // In the pause the move to the next entry has already been made, so the selection stands
        // as it is and C plays.
        r.w->lstPlaylist->setCurrentRow(2); // during the pause: C itself comes next
        r.ticksUntilDue();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("C.wav"));
    }

    void anUnplayableMessageIsPassedOverInOneTick()
    {
        Running r;
        // The file goes after loading, so the playlist still names A and playback finds out when
        // it tries to play it. The same tick must then move to B and begin the pause, without a
        // box that would hold up an unattended run.
        QFile::remove(r.file("A.wav"));
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.playCount(), 0);
        QVERIFY(r.f.boxes.shown.isEmpty());
        QVERIFY(r.c->tmrInterval->isEnabled());
        QCOMPARE(r.w->lstPlaylist->currentRow(), 1);
        QCOMPARE(r.shown(), QString("B.wav"));
        r.ticksUntilDue();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.lastPlayed(), r.file("B.wav"));
    }

    void aPlaylistOfOneEntryReplaysIt()
    {
        Running r({"A.wav"});
        r.p->cmdStartClick();
        for (int round = 0; round < 3; ++round) {
            r.p->tmrMessagesTimer();
            r.endMessage();
            r.ticksUntilDue();
        }
        // With one entry the step to the next wraps from row 0 to row 0; the expected list is the
        // same path three times.
        QCOMPARE(r.wave()->played, QStringList(3, r.file("A.wav")));
    }

    void finishWhileAMessagePlaysStopsAtItsEnd()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.p->cmdFinishClick();
        QVERIFY(r.state().Finish);
        QCOMPARE(r.w->cmdFinish->text(), QString());
        QVERIFY(r.c->tmrFinish->isEnabled());
        // The button blinks while the request stands: empty at the press, "Ending" after one tick,
        // empty after two.
        r.p->tmrFinishTimer();
        QCOMPARE(r.w->cmdFinish->text(), QString("Ending"));
        r.p->tmrFinishTimer();
        QCOMPARE(r.w->cmdFinish->text(), QString());
        QCOMPARE(r.wave()->mode(), mci::ModePlay); // the message goes on

        // endMessage is not used here because it would add a message tick. The stop has to come
        // from Done itself; the tick further down then shows that nothing more is played.
        r.wave()->finish();
        r.deliverQueued();
        QVERIFY(!r.state().StartFlag && !r.state().Finish);
        QCOMPARE(r.shown(), QString("Playback Stopped"));
        QCOMPARE(r.w->cmdFinish->text(), QString("Finish"));
        QVERIFY(!r.c->tmrFinish->isEnabled());
        r.p->tmrMessagesTimer();
        QCOMPARE(r.playCount(), 1);
    }

    void finishDuringAPauseStopsAtTheNextTick()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.endMessage();
        r.p->cmdFinishClick();
        // The pause is run out first, so the following tick would play B if the request were not
        // heeded. The play count staying at 1 shows that it was.
        r.ticksUntilDue();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.playCount(), 1);
        QVERIFY(!r.state().StartFlag && !r.state().Finish);
        QVERIFY(!r.c->tmrInterval->isEnabled());
        QCOMPARE(r.shown(), QString("Playback Stopped"));
    }

    void aSecondFinishWithdrawsTheRequest()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.p->cmdFinishClick();
        // One blink puts "Ending" on the button, so the withdrawal has to bring back the caption
        // as well as clear the request.
        r.p->tmrFinishTimer();
        r.p->cmdFinishClick();
        QVERIFY(!r.state().Finish);
        QCOMPARE(r.w->cmdFinish->text(), QString("Finish"));
        QVERIFY(!r.c->tmrFinish->isEnabled());
        r.endMessage();
        QVERIFY(r.state().StartFlag);
    }

    void finishStopStartRunsNormally()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->cmdFinishClick();
        // Stop must drop the finish request. If it lived on, the first tick after the second Start
        // would end the run before A played.
        r.p->cmdStopClick();
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        QCOMPARE(r.playCount(), 1);
        r.endMessage();
        QVERIFY(r.state().StartFlag);
    }

    void escapePressesFinishOnlyWhileItIsEnabled()
    {
        Running r;
        r.w->show();
        r.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(r.w));
        // Finish is disabled before Start, so this key must leave no request behind for the run
        // that follows.
        QTest::keyClick(r.w, Qt::Key_Escape);
        QVERIFY(!r.state().Finish);
        r.p->cmdStartClick();
        QTest::keyClick(r.w, Qt::Key_Escape);
        QVERIFY(r.state().Finish);
    }

    void stopWhileAPlayStartsLeavesPlaybackStopped()
    {
        Running r;
        r.p->cmdStartClick();
        bool stopped = false;
        // A first play comes before the hook is set, so that wave() has a device to hang it on.
        // Stop and Start then make A due again.
        r.p->tmrMessagesTimer();
        r.p->cmdStopClick();
        r.p->cmdStartClick();
        // The next play runs the operator's Stop while it starts, as an event handled mid-play would.
        r.wave()->duringPlay = [&] {
            if (!stopped) {
                stopped = true;
                r.p->cmdStopClick();
            }
        };
        r.p->tmrMessagesTimer();
        // Shows that the hook ran. Stop came in the middle of the play, and the tick that was
        // starting it must not switch the timers back on or write over the stopped display.
        QVERIFY(stopped);
        QVERIFY(!r.state().StartFlag);
        QVERIFY(!r.c->tmrMessages->isEnabled());
        QVERIFY(!r.c->tmrInterval->isEnabled());
        QCOMPARE(r.shown(), QString("Playback Stopped"));
        QCOMPARE(r.heading(), QString());
    }

    void aPlaylistEmptiedWhileRunningStopsPlayback()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.w->playlist().setEntries({});
        r.endMessage();
        // The result is not checked, so the test accepts a stop at the message's end as well as at
        // the tick that finds no entry to play.
        r.ticksUntilDue();
        r.p->tmrMessagesTimer();
        QVERIFY(!r.state().StartFlag);
        QCOMPARE(r.shown(), QString("Playback Stopped"));
        QVERIFY(!r.c->tmrInterval->isEnabled());
    }

    void autoPlayArmsAtTheFirstActivationOnly()
    {
        Running r;
        r.w->mnuAutoPlay->setChecked(true);
        r.p->formActivate();
        QVERIFY(r.c->tmrAutoPlay->isEnabled());
        QCOMPARE(r.c->tmrAutoPlay->interval(), 5000);
        // The firing switches its own timer off and starts playback, so one arming gives one
        // start.
        r.p->tmrAutoPlayTimer();
        QVERIFY(!r.c->tmrAutoPlay->isEnabled());
        QVERIFY(r.state().StartFlag);

        r.p->cmdStopClick();
        // A second activation must not arm the timer again, or playback the operator has stopped
        // would start by itself five seconds later.
        r.p->formActivate();
        QVERIFY(!r.c->tmrAutoPlay->isEnabled());
    }

    // Without a window manager the window is shown and never activated: its showing arms AutoPlay, and
    // neither an activation after it nor a later showing arms it again.
    void autoPlayArmsAtTheFirstShowingWithoutAnActivation()
    {
        Running r;
        r.w->mnuAutoPlay->setChecked(true);
        r.w->show(); // the show event comes at once, any activation only later through the event loop
        QVERIFY(r.c->tmrAutoPlay->isEnabled());
        QVERIFY(!r.state().FirstActivateFlag);
        r.p->tmrAutoPlayTimer();
        QVERIFY(r.state().StartFlag);
        r.p->cmdStopClick();

        // sendEvent delivers the activation at once, so this part does not depend on a window
        // manager giving one.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(r.w, &activate);
        r.w->hide();
        r.w->show();
        QVERIFY(!r.c->tmrAutoPlay->isEnabled());
    }

    void autoPlayNeedsALoadedPlaylist()
    {
        // The bare fixture has no playlist file, so AutoPlay is ticked but has nothing to start.
        MainWindowFixture f;
        frmMain &w = f.load();
        w.mnuAutoPlay->setChecked(true);
        w.playback().formActivate();
        QVERIFY(!w.playbackControls().tmrAutoPlay->isEnabled());
    }

    void autoPlayFiringWhileRunningChangesNothing()
    {
        Running r;
        r.w->mnuAutoPlay->setChecked(true);
        r.p->formActivate();
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        r.p->tmrAutoPlayTimer();
        QVERIFY(r.state().StartFlag);
        // Were the message made due again here, the next tick would start another play while A
        // still runs.
        QVERIFY(!r.state().PlayNextFlag);
        QCOMPARE(r.playCount(), 1);
        QCOMPARE(r.wave()->mode(), mci::ModePlay);
        QVERIFY(r.f.boxes.shown.isEmpty());
    }

    void timedCommandStopsPlaybackAndResetsTheScrollBar()
    {
        Running r;
        r.p->cmdStartClick();
        r.p->tmrMessagesTimer();
        // Hidden by hand so that the check below can tell whether the command shows it again.
        r.w->optSeconds->hide();
        r.w->mnuTimed->trigger();
        QVERIFY(r.w->mnuTimed->isChecked()); // a click never takes the mark away
        QVERIFY(!r.state().StartFlag);
        // isHidden is asked because the window itself is not shown in this test: isVisible would
        // be false for a child whatever the command did.
        QVERIFY(!r.w->optSeconds->isHidden());
        QCOMPARE(r.w->scrPlay->minimum(), 0);
        QCOMPARE(r.w->scrPlay->maximum(), 99);
        QCOMPARE(r.w->scrPlay->pageStep(), 10);
    }

    void timerEnablingKeepsARunningPeriod()
    {
        Timer timer(1000);
        int ticks = 0;
        timer.onTimer = [&] { ++ticks; };
        timer.setEnabled(true);
        QTest::qWait(600);
        timer.setEnabled(true); // a restart here would push the tick to 1600 ms
        // The first enabling makes the tick due at 1000 ms, 400 ms from here. Waiting at most 900
        // ms ends at about 1500, before the 1600 at which a restarted period would tick, so the
        // two cases cannot be confused.
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 900);
        timer.setEnabled(false);
        QVERIFY(!timer.isEnabled());
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output is included below, after
// the class it refers to.
VX_TEST_MAIN(TestTimedPlayback)
#include "test_timed_playback.moc"
