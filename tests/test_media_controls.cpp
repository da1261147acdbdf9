#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "app/MediaControls.h"
#include "app/Startup.h"
#include "playback/Playback.h"

#include <QPushButton>
#include <QUrl>

using namespace vx;
using namespace vx::test;

Q_DECLARE_METATYPE(std::function<void(vx::MediaControls &)>)

namespace vx {
// How a failed comparison shows a state.
char *toString(const MprisState &state)
{
    QString text = QString("{%1, canPlay %2, canPause %3")
                       .arg(state.playing ? "Playing" : "Stopped")
                       .arg(state.canPlay)
                       .arg(state.canPause);
    if (state.track)
        text += QString(", %1 %2 %3 %4 us")
                    .arg(state.track->id, state.track->title, state.track->url)
                    .arg(state.track->lengthUs.value_or(-1));
    return qstrdup(qPrintable(text + "}"));
}
} // namespace vx

namespace {

// A loaded main window with the playlist Alpha, Bravo in Timed mode, and its media controls; every state
// they announce is kept.
struct Controlled {
    MainWindowFixture f;
    frmMain *w = nullptr;
    int quits = 0;
    std::unique_ptr<MediaControls> controls;
    QList<MprisState> announced;

    explicit Controlled(int cdTracks = 0)
    {
        for (const char *name : {"Alpha.wav", "Bravo.wav"})
            f.addFile(name);
        f.addFile("Default.ply", "Alpha.wav\r\nBravo.wav\r\n");
        if (cdTracks) {
            f.devices.cdTracks = cdTracks;
            f.setting(settings::MenuAlternate, "True");
            f.setting(settings::MenuTimed, "False");
        }
        w = &f.load();
        controls = std::make_unique<MediaControls>(
            w->playback(), [this] { w->bringToFront(); }, [this] { ++quits; });
        QObject::connect(controls.get(), &MediaControls::stateChanged, [this] { announced << controls->state(); });
    }

    const PlaybackState &playback() const { return w->playback().state(); }
    // The pause after a message runs out, second by second.
    void endPause()
    {
        for (int second = 0; second <= 99 * 60 && !playback().PlayNextFlag; ++second)
            w->playback().tmrIntervalTimer();
    }
    // Lets queued notifications and the announcement run; the playback timers (a second and more) do not tick.
    static void settle() { QTest::qWait(20); }
    // The message timer ticks: the message due starts.
    void tick()
    {
        w->playback().tmrMessagesTimer();
        settle();
    }
};

MprisState stopped(bool canPlay = true)
{
    return MprisState{false, canPlay, false, std::nullopt};
}

} // namespace

class TestMediaControls : public QObject {
    Q_OBJECT
private slots:
    // Each command does what its button does, and only what the button could do in that state.
    void commandsRunTheButtonsCommands_data()
    {
        using Command = std::function<void(MediaControls &)>;
        QTest::addColumn<QString>("before");
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("playingAfter");
        QTest::addColumn<bool>("finishingAfter");

        const Command play = [](MediaControls &c) { c.play(); };
        const Command stop = [](MediaControls &c) { c.stop(); };
        const Command playPause = [](MediaControls &c) { c.playPause(); };
        const Command pause = [](MediaControls &c) { c.pause(); };
        QTest::newRow("stopped: Play starts") << "stopped" << play << true << false;
        QTest::newRow("stopped: PlayPause starts") << "stopped" << playPause << true << false;
        QTest::newRow("stopped: Stop does nothing") << "stopped" << stop << false << false;
        QTest::newRow("stopped: Pause does nothing") << "stopped" << pause << false << false;
        QTest::newRow("playing: Play does nothing") << "playing" << play << true << false;
        QTest::newRow("playing: Stop stops") << "playing" << stop << false << false;
        QTest::newRow("playing: PlayPause stops") << "playing" << playPause << false << false;
        QTest::newRow("playing: Pause finishes") << "playing" << pause << true << true;
        QTest::newRow("finishing: Pause keeps finishing") << "finishing" << pause << true << true;
        QTest::newRow("finishing: Stop stops") << "finishing" << stop << false << false;
        QTest::newRow("no sound card: Play does nothing") << "no card" << play << false << false;
        QTest::newRow("no sound card: PlayPause does nothing") << "no card" << playPause << false << false;
    }
    void commandsRunTheButtonsCommands()
    {
        QFETCH(QString, before);
        QFETCH(std::function<void(MediaControls &)>, command);
        QFETCH(bool, playingAfter);
        QFETCH(bool, finishingAfter);

        Controlled c;
        if (before == "no card") {
            c.f.waveOutDevices = 0;
            checkForSoundCard(*c.w, c.f.services(), nullptr);
        }
        if (before == "playing" || before == "finishing")
            c.w->cmdStart->click();
        if (before == "finishing")
            c.w->cmdFinish->click();
        QCOMPARE(c.playback().StartFlag, before != "stopped" && before != "no card");
        const qsizetype boxes = c.f.boxes.shown.size();

        command(*c.controls);
        QCOMPARE(c.playback().StartFlag, playingAfter);
        QCOMPARE(c.playback().Finish, finishingAfter);
        QCOMPARE(c.f.boxes.shown.size(), boxes);
    }

    // From Start to Stop: Playing the whole time, the message's item only while it plays, each change
    // announced once, after the handler, never the passing states within it.
    void stateFollowsPlaybackAndIsAnnouncedOncePerChange()
    {
        Controlled c;
        QCOMPARE(c.controls->state(), stopped());

        c.controls->play();
        c.settle();
        const MprisState started{true, false, true, std::nullopt};
        QCOMPARE(c.announced, QList<MprisState>{started});

        c.tick();
        QCOMPARE(c.announced.size(), 2);
        const MprisState alpha = c.announced.last();
        QVERIFY(alpha.playing && alpha.track);
        QCOMPARE(alpha.track->title, QString("Alpha.wav"));
        QCOMPARE(alpha.track->url, QUrl::fromLocalFile(c.f.folder + "Alpha.wav").toString());
        QVERIFY2(alpha.track->url.startsWith("file:///"), qPrintable(alpha.track->url));
        QVERIFY2(alpha.track->id.startsWith("/vantorix/"), qPrintable(alpha.track->id));

        c.f.wave()->finish();
        c.settle();
        QCOMPARE(c.announced.last(), started); // the pause: still Playing, no item

        c.tick(); // moves on to Bravo
        c.endPause();
        c.tick();
        const MprisState bravo = c.announced.last();
        QVERIFY(bravo.track);
        QCOMPARE(bravo.track->title, QString("Bravo.wav"));
        QVERIFY(bravo.track->id != alpha.track->id);

        const qsizetype before = c.announced.size();
        c.controls->stop();
        c.settle();
        QCOMPARE(c.announced.mid(before), QList<MprisState>{stopped()});
    }

    // The device's length reaches the media controls in microseconds; unknown, it is left out.
    void lengthIsGivenWhenTheDeviceKnowsIt()
    {
        Controlled c;
        c.controls->play();
        c.tick();
        QVERIFY(c.controls->state().track);
        QCOMPARE(c.controls->state().track->lengthUs, std::optional<qint64>());

        c.f.wave()->finish();
        c.f.wave()->lengthMs = 1500;
        c.tick();
        c.endPause();
        c.tick();
        QVERIFY(c.controls->state().track);
        QCOMPARE(c.controls->state().track->lengthUs, std::optional<qint64>(1500000));
    }

    // In CD mode the track shows as "CD Track N" without an address; the disc test at load shows nothing.
    void cdTracksShowByNumber()
    {
        Controlled c(3);
        c.settle();
        QCOMPARE(c.controls->state(), stopped());
        c.f.devices.latest("CDAudio")->lengthMs = 2000;
        c.controls->play();
        c.settle();
        const MprisState state = c.controls->state();
        QVERIFY(state.playing && state.track);
        QCOMPARE(state.track->title, QString("CD Track 1"));
        QCOMPARE(state.track->url, QString());
        QCOMPARE(state.track->lengthUs, std::optional<qint64>(2000000));
    }

    void raiseBringsBackAMinimizedWindow()
    {
        Controlled c;
        c.w->showMinimized();
        QVERIFY(QTest::qWaitFor([&] { return c.w->isMinimized(); }));
        c.controls->raise();
        QVERIFY(!c.w->isMinimized());
        QVERIFY(c.w->isVisible());
    }

    void quitAsksTheProgramToClose()
    {
        Controlled c;
        c.controls->quit();
        QCOMPARE(c.quits, 1);
    }
};

VX_TEST_MAIN(TestMediaControls)
#include "test_media_controls.moc"
