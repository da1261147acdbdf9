// Playback on its own, with no window and no Qt Gui: the two modes' cycles driven step by step against fake
// devices, and what it announces on the way.
#include "support/FakeMediaDevice.h"
#include "support/FakeMessageBoxes.h"
#include "support/FakeMixer.h"
#include "support/Files.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Timer.h"
#include "playback/AsRunLog.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "schedule/ScheduleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vx;
using namespace vx::test;

namespace {

// Playback over a program folder with the messages A, B and C of its playlist and the announcements Noon and
// Eve, in the given mode, on a wall clock of the test's own; the CD has 3 tracks.
struct Core {
    QTemporaryDir folder;
    FakeDevices devices;
    FakeMessageBoxes boxes;
    FakeMixer mixer;
    MixerLines lines{&mixer, boxes, nullptr};
    Ducking ducking{lines};
    CurrentPlaylist playlist;
    QTemporaryDir asRunFolder;
    std::shared_ptr<AsRunLog> asRun = std::make_shared<AsRunLog>(folder.path() + "/", asRunFolder.path());
    Playback playback{
        [this](DeviceType type) { return devices.make(type); }, asRun, playlist, boxes, ducking, lines.state()};
    // Today, so that the rows the devices write (on the machine's clock) and those of announcements given up
    // (on this one) go to one day's file.
    QDateTime wall = QDateTime(QDate::currentDate(), QTime(10, 0));
    int endGraceMs = 0; // as limitEnds() set it

    explicit Core(PlaybackMode mode, int interval)
    {
        devices.cdTracks = 3;
        for (const char *name : {"A.wav", "B.wav", "C.wav", "Noon.wav", "Eve.wav"})
            test::writeBytes(folder.filePath(name), "RIFF");
        playlist.setProgramFolder(folder.path() + "/");
        playlist.openFile("Shop.ply", {"A.wav", "B.wav", "C.wav"});
        playback.loadMode(mode == PlaybackMode::Alternate);
        playback.optSecondsClick();
        playback.setInterval(interval);
        playback.setWallClock([this] { return wall; });
        // The load's disc test, and its notice (delivered before anything else, as the program's loop does).
        QCoreApplication::sendPostedEvents();
        devices.log.clear();
    }

    // "due FILE RULE": FILE's time is now, with its Late rule ("now", "wait 5", "skip 5").
    void due(const QString &file, const QString &rule)
    {
        Announcement announcement;
        announcement.file = file;
        announcement.times = {wall.time()};
        announcement.late = *parseLateRule(rule);
        playback.announcementDue(announcement, {0, wall.time(), wall});
    }

    // The as-run rows: "item result detail".
    QStringList rows() const
    {
        QList<AsRunEntry> entries;
        for (const QFileInfo &day : QDir(asRunFolder.path()).entryInfoList({"*.csv"}, QDir::Files)) {
            QFile file(day.filePath());
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray &line : file.readAll().split('\n').mid(1))
                    if (const std::optional<AsRunEntry> entry = asRun::parseEntry(QString::fromUtf8(line).trimmed()))
                        entries << *entry;
        }
        QStringList result;
        for (const AsRunEntry &entry : entries)
            result << entry.item + " " + entry.result + " " + entry.detail;
        return result;
    }

    // Every message and track lasts `lengthMs` by its device's account, and both controls give one up
    // `graceMs` after that.
    void limitEnds(qint64 lengthMs, int graceMs)
    {
        devices.lengthMs = lengthMs;
        endGraceMs = graceMs;
        if (cd())
            cd()->lengthMs = lengthMs;
        playback.mmcontrol1->setEndGraceMsForTests(graceMs);
        playback.MMControl2->setEndGraceMsForTests(graceMs);
    }

    // The item that plays now (it started at the step before) is given up in its own time, not earlier; the
    // wait ends with it, before the next item is due.
    void waitForGivingUp()
    {
        MMControl *control = playback.mmcontrol1->playing() ? playback.mmcontrol1 : playback.MMControl2;
        QVERIFY(control->playing() && control->playing()->lengthMs);
        const qint64 limit = *control->playing()->lengthMs + endGraceMs;
        QElapsedTimer clock;
        clock.start();
        QSignalSpy done(control, &MMControl::Done);
        QVERIFY(done.wait(5000));
        QVERIFY2(clock.elapsed() >= limit * 9 / 10, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!control->playing());
    }

    FakeMediaDevice *wave() const { return devices.latest("WaveAudio"); }
    FakeMediaDevice *cd() const { return devices.latest("CDAudio"); }

    void step(const QString &name)
    {
        if (name == "start")
            playback.cmdStartClick();
        else if (name == "stop")
            playback.cmdStopClick();
        else if (name == "finish")
            playback.cmdFinishClick();
        else if (name == "tick")
            playback.tmrMessagesTimer();
        else if (name == "second")
            playback.tmrIntervalTimer();
        else if (name == "message ends")
            wave()->finish();
        else if (name == "track ends")
            cd()->finish();
        else if (name.startsWith("due "))
            due(name.section(' ', 1, 1), name.section(' ', 2));
        else if (name.startsWith("clock +"))
            wall = wall.addSecs(name.mid(7).toInt());
        else if (name == "look")
            playback.serveAnnouncements();
        else if (name.startsWith("soon ")) // during the fade of the step that follows
            QTimer::singleShot(15, &playback, [this, rest = name.mid(5)] { step(rest); });
        else if (name.startsWith("offer "))
            playlist.offerIncoming(name.mid(6).split(','), {});
        else if (name == "wait")
            QTest::qWait(500); // well past the limits of limitEnds(100, 100)
        else if (name == "given up")
            waitForGivingUp();
        else
            QFAIL(qPrintable("no such step: " + name));
        QCoreApplication::sendPostedEvents(); // the devices' Done notifications
    }

    // Timed mode: the message ends, the pause runs out, the next one plays; its name.
    QString nextMessage()
    {
        for (const char *name : {"message ends", "tick", "second", "tick"})
            step(name);
        return QFileInfo(wave()->played.last()).fileName();
    }

    // Fades that take about 70 ms each, as a real mixer's do, letting events run between their steps.
    void slowFades()
    {
        lines.state().MinVolSetting = 20;
        lines.state().MaxVolSetting = 100;
        lines.state().DuckLineDevice = int(mixerline::Auxiliary) - 4096;
        lines.state().DuckLineComponentType = int(mixerline::Auxiliary);
        mixer.stepInterval = std::chrono::microseconds(400);
    }

    // Where the ducked line turned, in percent: {100, 20, 100} is one duck.
    QList<int> musicTurns() const
    {
        QList<int> turns;
        int direction = 0;
        int previous = -1;
        for (const quint32 value : mixer.setsOn(mixerline::Auxiliary)) {
            const int percent = int(qRound(value * 100.0 / mixerline::FullScale));
            if (previous < 0) {
                turns << percent;
            } else if (percent != previous) {
                const int now = percent > previous ? 1 : -1;
                if (direction != 0 && now != direction)
                    turns << previous;
                direction = now;
            }
            previous = percent;
        }
        if (previous >= 0 && (turns.isEmpty() || turns.last() != previous))
            turns << previous;
        return turns;
    }

    // "phase | heading | text", as the window would show it.
    QString shown() const
    {
        static const char *const phases[] = {"stopped", "message due", "message", "pause", "track"};
        const NowPlaying &now = playback.nowPlaying();
        return QString("%1 | %2 | %3").arg(phases[int(playback.phase())], now.heading, now.text);
    }
};

} // namespace

class TestPlaybackCore : public QObject {
    Q_OBJECT
private slots:
    void modesCycleAsTheirTablesSay_data()
    {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("played"); // every play of either device, in order

        const auto timed = PlaybackMode::Timed;
        const auto cd = PlaybackMode::Alternate;
        QTest::newRow("timed: loaded") << timed << 2 << QStringList{} << "stopped |  | Playback Stopped"
                                       << QStringList{};
        QTest::newRow("timed: started, the first tick due")
            << timed << 2 << QStringList{"start"} << "message due |  | Playback Stopped" << QStringList{};
        QTest::newRow("timed: the first message")
            << timed << 2 << QStringList{"start", "tick"} << "message | Now Playing:  | A.wav" << QStringList{"A.wav"};
        QTest::newRow("timed: its end begins the pause, the next one shown")
            << timed << 2 << QStringList{"start", "tick", "message ends", "tick"} << "pause | Next to Play:  | B.wav"
            << QStringList{"A.wav"};
        QTest::newRow("timed: the pause runs out")
            << timed << 2 << QStringList{"start", "tick", "message ends", "tick", "second", "second"}
            << "message due | Next to Play:  | B.wav" << QStringList{"A.wav"};
        QTest::newRow("timed: the second message")
            << timed << 2 << QStringList{"start", "tick", "message ends", "tick", "second", "second", "tick"}
            << "message | Now Playing:  | B.wav" << QStringList{"A.wav", "B.wav"};
        QTest::newRow("timed: no pause plays on at the next tick")
            << timed << 0 << QStringList{"start", "tick", "message ends", "tick", "second", "tick"}
            << "message | Now Playing:  | B.wav" << QStringList{"A.wav", "B.wav"};
        QTest::newRow("timed: Finish ends after the message")
            << timed << 2 << QStringList{"start", "tick", "finish", "message ends", "tick"}
            << "stopped |  | Playback Stopped" << QStringList{"A.wav"};
        QTest::newRow("timed: Finish taken back plays on")
            << timed << 2 << QStringList{"start", "tick", "finish", "finish", "message ends", "tick"}
            << "pause | Next to Play:  | B.wav" << QStringList{"A.wav"};
        QTest::newRow("timed: Stop") << timed << 2 << QStringList{"start", "tick", "stop"}
                                     << "stopped |  | Playback Stopped" << QStringList{"A.wav"};

        QTest::newRow("cd: loaded") << cd << 2 << QStringList{} << "stopped |  | Playback Stopped" << QStringList{};
        QTest::newRow("cd: started on track 1")
            << cd << 2 << QStringList{"start"} << "track | Now Playing:  | CD Track 1" << QStringList{"track 1"};
        QTest::newRow("cd: as many tracks as the interval")
            << cd << 2 << QStringList{"start", "track ends"} << "track | Now Playing:  | CD Track 2"
            << QStringList{"track 1", "track 2"};
        QTest::newRow("cd: then a message")
            << cd << 2 << QStringList{"start", "track ends", "track ends"} << "message | Now Playing:  | A.wav"
            << QStringList{"track 1", "track 2", "A.wav"};
        QTest::newRow("cd: then the next track, the playlist moved on")
            << cd << 2 << QStringList{"start", "track ends", "track ends", "message ends"}
            << "track | Now Playing:  | CD Track 3" << QStringList{"track 1", "track 2", "A.wav", "track 3"};
        QTest::newRow("cd: after the last track the first")
            << cd << 1 << QStringList{"start",        "track ends", "message ends", "track ends",
                                      "message ends", "track ends", "message ends"}
            << "track | Now Playing:  | CD Track 1"
            << QStringList{"track 1", "A.wav", "track 2", "B.wav", "track 3", "C.wav", "track 1"};
        QTest::newRow("cd: Finish ends after the track") << cd << 2 << QStringList{"start", "finish", "track ends"}
                                                         << "stopped |  | Playback Stopped" << QStringList{"track 1"};
        QTest::newRow("cd: Finish ends after the message")
            << cd << 1 << QStringList{"start", "track ends", "finish", "message ends"}
            << "stopped |  | Playback Stopped" << QStringList{"track 1", "A.wav"};
    }
    void modesCycleAsTheirTablesSay()
    {
        QFETCH(PlaybackMode, mode);
        QFETCH(int, interval);
        QFETCH(QStringList, steps);
        Core core(mode, interval);
        QCOMPARE(core.playback.mode(), mode);
        for (const QString &step : steps)
            core.step(step);
        QTEST(core.shown(), "after");
        QTEST(core.devices.log, "played");
    }

    // The signals a view needs, each sent when what it names changed and only then.
    // A message whose file is still being written is passed over this time, with one log line and one
    // as-run row however often the loop comes back to it, and plays once it has settled. A list that came
    // from disk is taken at the next message, not before.
    void aMessageStillBeingWrittenWaitsItsTurn()
    {
        Core core(PlaybackMode::Timed, 1);
        QFile growing(core.folder.filePath("B.wav"));
        QVERIFY(growing.open(QIODevice::Append));
        growing.write("more of it");
        growing.close();
        QTest::ignoreMessage(QtWarningMsg, "B.wav is still being written: it is passed over this time");
        core.step("start");
        core.step("tick");
        QCOMPARE(QFileInfo(core.wave()->played.last()).fileName(), QString("A.wav"));
        QCOMPARE(core.nextMessage(), QString("C.wav"));
        QCOMPARE(core.nextMessage(), QString("A.wav"));
        QCOMPARE(core.nextMessage(), QString("C.wav")); // still within its two seconds
        QCOMPARE(core.rows().count("B.wav skipped still being written"), 1);
        QVERIFY(dateBack(core.folder.filePath("B.wav")));
        QCOMPARE(core.nextMessage(), QString("A.wav"));
        // Head office's list arrives while A plays: it waits for the next message.
        core.playlist.offerIncoming({"C.wav", "B.wav"}, {});
        QCOMPARE(core.playlist.entries(), (QStringList{"A.wav", "B.wav", "C.wav"}));
        QCOMPARE(core.nextMessage(), QString("B.wav"));
        QCOMPARE(core.playlist.entries(), (QStringList{"C.wav", "B.wav"}));
        QCOMPARE(core.rows().count("B.wav skipped still being written"), 1);
    }

    // A file dated ahead of the clock (a file server whose clock runs ahead) says nothing of its age by its
    // time: it is compared with itself, and plays once it has not changed for the settle time.
    void aFileDatedAheadIsComparedWithItself()
    {
        Core core(PlaybackMode::Timed, 0);
        const QString b = core.folder.filePath("B.wav");
        QVERIFY(dateBack(b, -3600));
        QTest::ignoreMessage(QtWarningMsg, "B.wav is still being written: it is passed over this time");
        core.step("start");
        core.step("tick");
        QCOMPARE(core.nextMessage(), QString("C.wav")); // first seen: passed over
        QTest::qWait(1000);
        QVERIFY(writeBytes(b, "RIFF more") && dateBack(b, -3600)); // written again, still ahead
        QCOMPARE(core.nextMessage(), QString("A.wav"));
        QCOMPARE(core.nextMessage(), QString("C.wav")); // changed a moment ago: passed over again
        QTest::qWait(int(FileSettleMs) + 100);
        QCOMPARE(core.nextMessage(), QString("A.wav"));
        QCOMPARE(core.nextMessage(), QString("B.wav")); // unchanged for the settle time
    }

    // A hidden name in the list (a copy's temporary, as Syncthing and rsync write) is never played: passed
    // over with one log line and one as-run row however often the loop comes to it.
    void aHiddenNameIsNeverPlayed()
    {
        Core core(PlaybackMode::Timed, 1);
        QVERIFY(writeBytes(core.folder.filePath(".syncthing.B.wav.tmp"), "RIFF"));
        core.playlist.openFile("Shop.ply", {"A.wav", ".syncthing.B.wav.tmp"});
        QTest::ignoreMessage(QtWarningMsg, ".syncthing.B.wav.tmp is a hidden or temporary file: it is not played");
        core.step("start");
        core.step("tick");
        for (int loop = 0; loop < 3; ++loop)
            for (const char *step : {"message ends", "tick", "second", "tick"})
                core.step(step);
        QCOMPARE(core.wave()->played.size(), qsizetype(4));
        for (const QString &played : core.wave()->played)
            QCOMPARE(QFileInfo(played).fileName(), QString("A.wav"));
        QCOMPARE(core.rows().count(".syncthing.B.wav.tmp skipped a hidden or temporary file"), 1);
    }

    void itAnnouncesWhatChanged()
    {
        Core core(PlaybackMode::Timed, 2);
        Playback &p = core.playback;
        QSignalSpy state(&p, &Playback::stateChanged);
        QSignalSpy nowPlaying(&p, &Playback::nowPlayingChanged);
        QSignalSpy finishCaption(&p, &Playback::finishCaptionChanged);
        QSignalSpy mode(&p, &Playback::modeChanged);
        QSignalSpy interval(&p, &Playback::intervalChanged);

        core.step("start");
        QCOMPARE(state.count(), 1);
        core.step("tick");
        QCOMPARE(nowPlaying.count(), 3); // colour, heading and text
        core.step("tick");
        QCOMPARE(nowPlaying.count(), 3); // the same again: nothing to announce
        core.step("finish");
        QCOMPARE(p.finishCaption(), QString());
        p.tmrFinishTimer();
        QCOMPARE(p.finishCaption(), QString("Ending"));
        QCOMPARE(finishCaption.count(), 2);
        core.step("stop");
        QCOMPARE(p.finishCaption(), QString("Finish"));
        QCOMPARE(p.nowPlaying().tone, NowPlaying::Tone::DarkRed);
        QCOMPARE(state.count(), 3);

        // CD mode's range is 1 to 10: the interval follows it, and says so.
        QVERIFY(!p.tmrMessages->isEnabled() && !p.tmrInterval->isEnabled());
        p.setInterval(50);
        QCOMPARE(p.interval(), 50);
        core.devices.cdTracks = 3;
        p.mnuAlternateClick();
        QCOMPARE(mode.count(), 1);
        QCOMPARE(p.interval(), 10);
        QCOMPARE(interval.takeLast(), QList<QVariant>{10});
        p.setInterval(0);
        QCOMPARE(p.interval(), 1);
    }

    // Announcements at clock times in both modes, by their Late rules: what the devices played, in order.
    void announcementsTakeTheirTurn_data()
    {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("played");
        const auto timed = PlaybackMode::Timed;
        const auto cd = PlaybackMode::Alternate;
        const QStringList pause{"start", "tick", "message ends", "tick"}; // A played, the pause runs
        QTest::newRow("timed, in the pause: at once")
            << timed << 2 << pause + QStringList{"due Noon.wav wait 60"} << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("timed: the pause does not count it")
            << timed << 2 << pause + QStringList{"due Noon.wav now", "second", "second", "second", "tick"}
            << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("timed: the pause goes on after it")
            << timed << 2
            << pause + QStringList{"due Noon.wav now", "second", "message ends", "second", "second", "tick"}
            << QStringList{"A.wav", "Noon.wav", "B.wav"};
        QTest::newRow("timed, now: the message cut plays again")
            << timed << 2 << QStringList{"start", "tick", "due Noon.wav now", "message ends", "tick"}
            << QStringList{"A.wav", "Noon.wav", "A.wav"};
        QTest::newRow("timed, wait: after the message")
            << timed << 2 << QStringList{"start", "tick", "due Noon.wav wait 60", "message ends"}
            << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("timed, wait: the message cut once that late")
            << timed << 2 << QStringList{"start", "tick", "due Noon.wav wait 5", "clock +5", "look"}
            << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("timed, skip: within its time")
            << timed << 2 << QStringList{"start", "tick", "due Noon.wav skip 5", "clock +5", "message ends"}
            << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("timed, skip: too late")
            << timed << 2 << QStringList{"start", "tick", "due Noon.wav skip 5", "clock +6", "message ends", "tick"}
            << QStringList{"A.wav"};
        QTest::newRow("two at once: one after the other")
            << timed << 2 << pause + QStringList{"due Noon.wav now", "due Eve.wav now", "message ends"}
            << QStringList{"A.wav", "Noon.wav", "Eve.wav"};
        QTest::newRow("stopped: not played")
            << timed << 2 << QStringList{"due Noon.wav now", "start", "tick"} << QStringList{"A.wav"};
        QTest::newRow("Finish meanwhile: after it")
            << timed << 2 << pause + QStringList{"due Noon.wav now", "finish", "message ends", "tick", "tick"}
            << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("cd, now: the track cut counts as played")
            << cd << 1 << QStringList{"start", "due Noon.wav now", "message ends"}
            << QStringList{"track 1", "Noon.wav", "A.wav"};
        QTest::newRow("cd, wait: after the track")
            << cd << 1 << QStringList{"start", "due Noon.wav wait 60", "track ends", "message ends"}
            << QStringList{"track 1", "Noon.wav", "A.wav"};
        QTest::newRow("cd, now: the message cut plays again")
            << cd << 1 << QStringList{"start", "track ends", "due Noon.wav now", "message ends"}
            << QStringList{"track 1", "A.wav", "Noon.wav", "A.wav"};
        QTest::newRow("cd: one that cannot play, the run goes on once")
            << cd << 1 << QStringList{"start", "due Missing.wav wait 60", "track ends", "message ends"}
            << QStringList{"track 1", "A.wav", "track 2"};
        QTest::newRow("cd: one that cannot play cuts no track")
            << cd << 1 << QStringList{"start", "due Missing.wav now", "track ends", "message ends"}
            << QStringList{"track 1", "A.wav", "track 2"};
        QTest::newRow("cd, wait: after the message, then the next track")
            << cd << 1 << QStringList{"start", "track ends", "due Noon.wav wait 60", "message ends", "message ends"}
            << QStringList{"track 1", "A.wav", "Noon.wav", "track 2"};
    }
    void announcementsTakeTheirTurn()
    {
        QFETCH(PlaybackMode, mode);
        QFETCH(int, interval);
        QFETCH(QStringList, steps);
        Core core(mode, interval);
        for (const QString &step : steps)
            core.step(step);
        QTEST(core.devices.log, "played");
    }

    // Announcements against fades that take time and let events run, as a real mixer's do: one that falls
    // due during a fade, one that may not wait behind one that may, one whose file is not there.
    void announcementsMeetFades_data()
    {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QString>("after");
        const auto timed = PlaybackMode::Timed;
        const auto cd = PlaybackMode::Alternate;
        QTest::newRow("a now goes ahead of one that waits")
            << timed << QStringList{"start", "tick", "due Eve.wav skip 60", "due Noon.wav now"}
            << QStringList{"A.wav", "Noon.wav"} << "message | Now Playing:  | Noon.wav";
        QTest::newRow("a wait run out goes ahead of one that waits")
            << timed << QStringList{"start", "tick", "due Eve.wav skip 60", "due Noon.wav wait 5", "clock +5", "look"}
            << QStringList{"A.wav", "Noon.wav"} << "message | Now Playing:  | Noon.wav";
        QTest::newRow("the one that waits keeps its rule against the message played again")
            << timed
            << QStringList{"start", "tick", "due Eve.wav skip 60", "due Noon.wav now", "message ends", "message ends"}
            << QStringList{"A.wav", "Noon.wav", "A.wav", "Eve.wav"} << "message | Now Playing:  | Eve.wav";
        QTest::newRow("cd: a now goes ahead of one that waits")
            << cd << QStringList{"start", "track ends", "due Eve.wav wait 60", "due Noon.wav now", "message ends"}
            << QStringList{"track 1", "A.wav", "Noon.wav", "A.wav"} << "message | Now Playing:  | A.wav";
        QTest::newRow("due during the message's fade down: it is cut, and said")
            << timed << QStringList{"start", "soon due Noon.wav now", "tick"} << QStringList{"A.wav", "Noon.wav"}
            << "message | Now Playing:  | Noon.wav";
        QTest::newRow("due during the message's fade down: the message plays again")
            << timed << QStringList{"start", "soon due Noon.wav now", "tick", "message ends"}
            << QStringList{"A.wav", "Noon.wav", "A.wav"} << "message | Now Playing:  | A.wav";
        QTest::newRow("cd: due during the message's fade down")
            << cd << QStringList{"start", "soon due Noon.wav now", "track ends", "message ends"}
            << QStringList{"track 1", "A.wav", "Noon.wav", "A.wav"} << "message | Now Playing:  | A.wav";
        QTest::newRow("a missing file cuts nothing")
            << timed << QStringList{"start", "tick", "due Missing.wav now", "message ends", "tick"}
            << QStringList{"A.wav"} << "pause | Next to Play:  | B.wav";
        QTest::newRow("cd: a missing file cuts nothing")
            << cd << QStringList{"start", "track ends", "due Missing.wav now"} << QStringList{"track 1", "A.wav"}
            << "message | Now Playing:  | A.wav";
    }
    void announcementsMeetFades()
    {
        QFETCH(PlaybackMode, mode);
        QFETCH(QStringList, steps);
        Core core(mode, 1);
        core.slowFades();
        for (const QString &step : steps)
            core.step(step);
        QTEST(core.devices.log, "played");
        QTEST(core.shown(), "after");
        if (steps.contains("due Missing.wav now"))
            QVERIFY(core.rows().contains("Missing.wav failed scheduled 10:00:00; the file is not there"));
    }

    // Two items that follow at once share one duck: the music goes down once and comes up once.
    void theMusicStaysDownBetweenItemsThatFollowAtOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("a message, then the announcement that waited for it")
            << QStringList{"due Noon.wav wait 60", "message ends", "message ends"} << QStringList{"A.wav", "Noon.wav"};
        QTest::newRow("an announcement, then the message it cut")
            << QStringList{"due Noon.wav now", "message ends", "message ends"}
            << QStringList{"A.wav", "Noon.wav", "A.wav"};
        QTest::newRow("two announcements due together")
            << QStringList{"message ends",    "tick",         "due Noon.wav now",
                           "due Eve.wav now", "message ends", "message ends"}
            << QStringList{"A.wav", "Noon.wav", "Eve.wav"};
    }
    void theMusicStaysDownBetweenItemsThatFollowAtOnce()
    {
        QFETCH(QStringList, steps);
        Core core(PlaybackMode::Timed, 5);
        core.slowFades();
        core.step("start");
        core.step("tick");
        if (steps.first() == "message ends") { // from the pause: the first message's duck is not counted
            core.step("message ends");
            core.step("tick");
            core.mixer.sets.clear();
            steps = steps.mid(2);
        }
        for (const QString &step : steps)
            core.step(step);
        QTEST(core.devices.log, "played");
        QCOMPARE(core.musicTurns(), (QList<int>{100, 20, 100}));
    }

    // The shop's day against announcements: one that waited past closing time is given up, a run held closed
    // still says so after an announcement, a Finish while held closed ends the run, and an announcement
    // whose file is still being written plays once it is whole, cutting nothing before.
    void theShopsDayMeetsAnnouncements()
    {
        const QTimeZone berlin("Europe/Berlin");
        const Schedule schedule = parseSchedule("[Hours]\nWed=09:00-18:00\nThu=09:00-18:00\n");
        const QDateTime beforeClosing(QDate(2026, 12, 16), QTime(17, 59, 50), berlin); // a Wednesday
        {
            Core core(PlaybackMode::Timed, 1);
            core.playback.setShopDay(&schedule, berlin);
            core.wall = beforeClosing;
            for (const char *step : {"start", "tick", "due Noon.wav wait 120", "clock +12", "message ends", "tick"})
                core.step(step);
            QCOMPARE(core.devices.log, QStringList{"A.wav"});
            QVERIFY(core.rows().contains("Noon.wav skipped scheduled 17:59:50; the shop was closed"));
        }
        {
            Core core(PlaybackMode::Timed, 1);
            core.playback.setShopDay(&schedule, berlin);
            core.wall = beforeClosing;
            for (const char *step : {"start", "tick", "clock +10", "due Eve.wav now", "message ends"})
                core.step(step);
            QCOMPARE(core.devices.log, (QStringList{"A.wav", "Eve.wav"}));
            QCOMPARE(core.shown(), QString("message due |  | Closed until 09:00"));
        }
        {
            Core core(PlaybackMode::Alternate, 1);
            core.playback.setShopDay(&schedule, berlin);
            core.wall = beforeClosing;
            for (const char *step : {"start", "clock +12", "track ends", "finish"})
                core.step(step);
            QCOMPARE(core.playback.nowPlaying().text, QString("Closed until 09:00"));
            QTRY_VERIFY_WITH_TIMEOUT(!core.playback.running(), 3000);
            core.wall = QDateTime(QDate(2026, 12, 17), QTime(9, 0), berlin);
            QTest::qWait(1200);
            QCOMPARE(core.devices.log, QStringList{"track 1"});
        }
        {
            Core core(PlaybackMode::Timed, 1);
            QFile growing(core.folder.filePath("Noon.wav")); // still being copied in
            QVERIFY(growing.open(QIODevice::Append) && growing.write("more") == 4);
            growing.close();
            QTest::ignoreMessage(
                QtWarningMsg,
                "The announcement Noon.wav of 10:00:00 is still being written: it plays once it is whole");
            for (const char *step : {"start", "tick", "due Noon.wav now"})
                core.step(step);
            QCOMPARE(core.devices.log, QStringList{"A.wav"});
            QTest::qWait(700);
            QCOMPARE(core.devices.log, QStringList{"A.wav"});
            QVERIFY(dateBack(core.folder.filePath("Noon.wav")));
            QTRY_COMPARE_WITH_TIMEOUT(core.devices.log, (QStringList{"A.wav", "Noon.wav"}), 2000);
        }
    }

    // The list replaced on disk at each moment of the cycle is taken at the next message: the entry shown as
    // next where it stands in the new list, or, for a list that came while a message played, the entry after
    // that message in the new list: nothing plays again over the swap before the new order goes on.
    void aListReplacedOnDiskIsTakenAtTheNextMessage_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QStringList>("played");
        // D, C, B, A replaces A, B, C, D. Taken in the pause, B (shown as next) plays, then what follows it
        // now; one that came while a message played goes on after that message.
        const QStringList fromB{"A.wav", "B.wav", "A.wav", "D.wav", "C.wav"};
        QTest::newRow("in the pause") << "pause" << fromB;
        QTest::newRow("as the message starts") << "start" << fromB;
        QTest::newRow("while it plays") << "middle" << fromB;
        QTest::newRow("as the message before ends")
            << "end" << QStringList{"A.wav", "D.wav", "C.wav", "B.wav", "A.wav"};
    }
    void aListReplacedOnDiskIsTakenAtTheNextMessage()
    {
        QFETCH(QString, moment);
        Core core(PlaybackMode::Timed, 0);
        QVERIFY(writeBytes(core.folder.filePath("D.wav"), "RIFF"));
        core.playlist.openFile("Shop.ply", {"A.wav", "B.wav", "C.wav", "D.wav"});
        core.slowFades();
        const QString offer = "offer D.wav,C.wav,B.wav,A.wav";
        const auto next = [&core](const QString &when, const QString &what) {
            for (const QString &step : {QString("message ends"), QString("tick"), QString("second"), QString("tick")}) {
                if (step == "message ends" && when == "end")
                    core.step("soon " + what);
                if (step == "tick" && core.playback.state().PlayNextFlag && when == "start")
                    core.step("soon " + what);
                core.step(step);
            }
        };
        core.step("start");
        core.step("tick"); // A
        if (moment == "pause") {
            for (const char *step : {"message ends", "tick"})
                core.step(step);
            core.step(offer);
            for (const char *step : {"second", "tick"})
                core.step(step);
        } else if (moment == "middle") {
            next({}, {});
            core.step(offer);
        } else {
            next(moment, offer);
        }
        while (core.devices.log.size() < 5)
            next({}, {});
        QTEST(core.devices.log, "played");
    }

    // What the as-run log says of them: when each was due and how late it began, or why it did not.
    void announcementsInTheAsRunLog()
    {
        Core core(PlaybackMode::Timed, 2);
        core.step("due Eve.wav now"); // stopped
        for (const char *step : {"start", "tick", "due Noon.wav skip 5", "clock +6", "message ends", "tick"})
            core.step(step);
        core.step("due Noon.wav now");
        core.step("clock +2");
        core.step("message ends");
        QCOMPARE(core.rows(), (QStringList{"Eve.wav skipped scheduled 10:00:00; playback was stopped", "A.wav played ",
                                           "Noon.wav skipped scheduled 10:00:00; 6.0 s late",
                                           "Noon.wav played scheduled 10:00:06; late 0.0 s"}));
        QCOMPARE(core.playback.nowPlaying().text, QString("B.wav"));
    }

    // A message or track whose end the sound server never reports is stopped once it has played a while past
    // its length: one warning, a failed row, and the run goes on as after its end. One that ends in time, or
    // that Stop cut short, is left alone, and one of unknown length has no limit.
    void anItemThatNeverEndsIsGivenUp_data()
    {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<bool>("lengthKnown");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("overdue"); // the items warned of, in order
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("rows");
        const auto timed = PlaybackMode::Timed;
        const auto cd = PlaybackMode::Alternate;
        const QString failed = " failed no end from the sound server";
        QTest::newRow("timed: the pause, then the next message, which ends in time")
            << timed << true << QStringList{"start",  "tick", "given up",     "tick", "second",
                                            "second", "tick", "message ends", "wait", "tick"}
            << QStringList{"A.wav"} << "pause | Next to Play:  | C.wav" << QStringList{"A.wav", "B.wav"}
            << QStringList{"A.wav" + failed, "B.wav played "};
        QTest::newRow("timed: Stop") << timed << true << QStringList{"start", "tick", "stop", "wait"} << QStringList{}
                                     << "stopped |  | Playback Stopped" << QStringList{"A.wav"}
                                     << QStringList{"A.wav stopped "};
        QTest::newRow("timed: no known length, no limit")
            << timed << false << QStringList{"start", "tick", "wait"} << QStringList{}
            << "message | Now Playing:  | A.wav" << QStringList{"A.wav"} << QStringList{};
        QTest::newRow("cd: the track, then the message, then those that end in time")
            << cd << true << QStringList{"start", "given up", "given up", "track ends", "message ends"}
            << QStringList{"CD track 1", "A.wav"} << "track | Now Playing:  | CD Track 3"
            << QStringList{"track 1", "A.wav", "track 2", "B.wav", "track 3"}
            << QStringList{"Track 1" + failed, "A.wav" + failed, "Track 2 played ", "B.wav played "};
    }
    void anItemThatNeverEndsIsGivenUp()
    {
        QFETCH(PlaybackMode, mode);
        QFETCH(bool, lengthKnown);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, overdue);
        Core core(mode, 1);
        if (lengthKnown)
            core.limitEnds(100, 100);
        for (const QString &item : overdue) {
            const QString name =
                item.startsWith("CD") ? item + " (CDAudio)" : core.folder.filePath(item) + " (WaveAudio)";
            QTest::ignoreMessage(QtWarningMsg, qPrintable(name
                                                          + " still plays 0.1 s after its length of 0.1 s: no "
                                                            "end from the sound server; stopped"));
        }
        QTest::failOnWarning(QRegularExpression("no end from the sound server"));
        for (const QString &step : steps) {
            core.step(step);
            if (QTest::currentTestFailed())
                return;
        }
        QTEST(core.shown(), "after");
        QTEST(core.devices.log, "played");
        QTEST(core.rows(), "rows");
    }

    // Opening hours and the messages' own times hold the loop: nothing starts while closed (the run says
    // until when and goes on by itself at opening), an entry outside its time is passed over, and when none
    // may play the run waits.
    void theShopsDayHoldsTheLoop()
    {
        const QTimeZone berlin("Europe/Berlin");
        const Schedule schedule = parseSchedule("[Hours]\nWed=09:00-18:00\n[Messages]\nA.wav=14:00-15:00\n"
                                                "B.wav=Mon\n");
        Core core(PlaybackMode::Timed, 2);
        core.playback.setShopDay(&schedule, berlin);
        core.wall = QDateTime(QDate(2026, 12, 16), QTime(8, 0), berlin); // a Wednesday
        core.step("start");
        core.step("tick");
        QCOMPARE(core.devices.log, QStringList{});
        QCOMPARE(core.playback.nowPlaying().text, QString("Closed until 09:00"));
        core.step("due Noon.wav now"); // closed: given up
        core.wall = QDateTime(QDate(2026, 12, 16), QTime(10, 0), berlin);
        core.step("tick"); // A not before 14:00, B only on Mondays: C
        QCOMPARE(core.devices.log, QStringList{"C.wav"});
        QCOMPARE(core.playlist.selectedEntry(), QString("C.wav"));
        core.step("message ends");
        core.wall = QDateTime(QDate(2026, 12, 16), QTime(18, 0), berlin); // closing: one due now still plays
        core.step("due Eve.wav now");
        QCOMPARE(core.devices.log, (QStringList{"C.wav", "Eve.wav"}));
        QVERIFY(core.rows().contains("Noon.wav skipped scheduled 08:00:00; the shop was closed"));

        const Schedule never = parseSchedule("[Messages]\nA.wav=Mon\nB.wav=Mon\nC.wav=Mon\n");
        Core waiting(PlaybackMode::Timed, 2);
        waiting.playback.setShopDay(&never, berlin);
        waiting.wall = QDateTime(QDate(2026, 12, 16), QTime(10, 0), berlin);
        waiting.step("start");
        waiting.step("tick");
        QCOMPARE(waiting.devices.log, QStringList{});
        QCOMPARE(waiting.playback.nowPlaying().text, QString("No message may play now"));
        QVERIFY(waiting.playback.running());

        // CD mode holds at its start and goes on by itself at opening.
        Core cd(PlaybackMode::Alternate, 1);
        cd.playback.setShopDay(&schedule, berlin);
        cd.wall = QDateTime(QDate(2026, 12, 16), QTime(8, 59, 59), berlin);
        cd.step("start");
        QCOMPARE(cd.devices.log, QStringList{});
        cd.wall = QDateTime(QDate(2026, 12, 16), QTime(9, 0), berlin);
        QTRY_COMPARE_WITH_TIMEOUT(cd.devices.log, QStringList{"track 1"}, 3000);
        // A message outside its time is passed over between tracks: B only on Mondays, A after 14:00.
        cd.step("track ends");
        QCOMPARE(cd.devices.log, (QStringList{"track 1", "C.wav"}));
    }
};

QTEST_GUILESS_MAIN(TestPlaybackCore)
#include "test_playback_core.moc"
