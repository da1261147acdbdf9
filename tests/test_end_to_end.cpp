/*
 * Runs the whole program against a sound server and judges it by what comes out. In the two
 * playback tests every source plays a tone of its own frequency, a recorder captures the sink's
 * output, and the levels of those tones show who was heard, when and how loud. Positions are frame
 * numbers of that one recording, so an event found for one tone serves as the starting point of
 * the search for the next. Files and settings are written before the program loads, and the
 * recorder runs before playback starts. The slider test needs no recording and asks the server for
 * the sink's volume instead.
 */
#include "support/CdImageFixtures.h"
#include "support/FakeMessageBoxes.h"
#include "support/RealProgram.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include "app/frmMain.h"
#include "mixer/MixerLines.h"
#include "mixer/frmMixer.h"
#include "playback/Playback.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>

using namespace vx;
using namespace vx::test;

namespace {

constexpr double MusicHz = 523.0;    // the background music of another program
constexpr double MessageHz = 1567.0; // the spoken message
constexpr int Rate = MonitorRecorder::rate;

// Another program playing a steady tone, as a music player would.
struct BackgroundMusic {
    QTemporaryDir dir;
    QProcess player;
    // `volume`: the listener's own choice in the player (the server's units; 65536 is 100 %).
    QString start(int volume = 65536)
    {
        const QString path = dir.filePath("music.wav");
        Tone tone;
        tone.frequency = MusicHz;
        // Has to outlast the waits of the test, which can add up to more than 20 seconds, or the
        // level after the message would be that of silence.
        tone.seconds = 60;
        tone.amplitude = 0.4;
        if (const QString error = writeTone(path, tone); !error.isEmpty())
            return error;
        player.start("paplay", {"--volume=" + QString::number(volume), path});
        // An empty string means success. The process has started by then, but its stream may not
        // exist yet, so the caller waits for the server to list one.
        return player.waitForStarted(5000) ? QString() : player.errorString();
    }
    ~BackgroundMusic()
    {
        // The player would otherwise sound on into the next test. It is gone before the members
        // are destroyed, and `dir`, declared first, is removed last with the file the player was
        // reading.
        player.kill();
        player.waitForFinished(5000);
    }
};

double level(MonitorRecorder &recorder, double frequency, qsizetype first, double seconds)
{
    return recorder.toneLevel(frequency, first, qsizetype(seconds * Rate));
}

// The first frame from `first` on, in 10 ms windows, where the tone's level meets the test.
qsizetype firstFrameWhere(MonitorRecorder &recorder, double frequency, qsizetype first,
                          const std::function<bool(double)> &test)
{
    const qsizetype window = Rate / 100;
    // Only whole windows count, so a tail shorter than 10 ms is not looked at, and a result is
    // exact to 10 ms at best.
    for (qsizetype frame = first; frame + window <= recorder.frames(); frame += window)
        if (test(recorder.toneLevel(frequency, frame, window)))
            return frame;
    // Frame 0 is a valid result, hence -1 for a tone that was not found; callers check for it
    // before they calculate with the frame.
    return -1;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function.
    void init()
    {
        const QString missing = soundServer::unavailableReason();
        REQUIRE_SOUND_SERVER(missing);
    }

    // Another program's music ducks under a message and comes back after it, heard at the sink, to the
    // level its listener chose in the player: the program's Max level 100 is that level, not the server's 100 %.
    void musicDucksUnderEveryMessage()
    {
        BackgroundMusic music;
        // Half of 65536 is 0.125 in amplitude on the cubic scale, so the 0.4 tone arrives at about
        // 0.05.
        QCOMPARE(music.start(32768), QString());
        RealProgram program;
        Tone message;
        message.frequency = MessageHz;
        message.seconds = 1.5;
        QCOMPARE(writeTone(program.folder + "Hello.wav", message), QString());
        QFile playlist(program.folder + "Default.ply");
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write("Hello.wav\r\n");
        playlist.close();
        program.setting(settings::MinVol, "20");
        program.setting(settings::MaxVol, "100");
        program.setting(settings::ScrollPlayValue, "0");
        QTRY_VERIFY_WITH_TIMEOUT(soundServer::playbackStreams().size() >= 1, 10000);
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        QTest::qWait(600);
        // Starts half a second back and reads 0.4 s, so the window lies wholly within what is
        // already recorded. Taken before the program loads, this is the listener's own level.
        const double own = level(recorder, MusicHz, recorder.frames() - Rate / 2, 0.4);

        frmMain &w = program.load();
        QVERIFY(program.boxes.shown.isEmpty());
        QTest::qWait(600);
        const qsizetype beforeStart = recorder.frames();
        const double full = level(recorder, MusicHz, beforeStart - Rate / 2, 0.4);
        QVERIFY2(full > 0.02, qPrintable(QString("music level before the message: %1").arg(full)));
        // 0.5 dB allows a change of about 6 % in amplitude.
        QVERIFY2(qAbs(20 * std::log10(full / own)) < 0.5,
                 qPrintable(QString("the program's start moved the music from %1 to %2").arg(own).arg(full)));

        // Connected before playback starts, so that an end reported while the fade still runs is
        // counted too.
        QSignalSpy done(w.playbackControls().mmcontrol1, &MMControl::Done);
        w.playback().cmdStartClick();
        w.playback().tmrMessagesTimer(); // plays the message and fades the music down
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
        QTest::qWait(800);

        const qsizetype messageStart =
            firstFrameWhere(recorder, MessageHz, beforeStart, [](double l) { return l > 0.1; });
        QVERIFY(messageStart > 0);
        // The window covers 0.5 s to 1.0 s of a message 1.5 s long: the fade down must be over by
        // its start, and the message still plays at its end.
        const double ducked = level(recorder, MusicHz, messageStart + Rate / 2, 0.5);
        // Searching from one second in passes over the onset of the message, where the tone may
        // still be weak.
        const qsizetype messageEnd =
            firstFrameWhere(recorder, MessageHz, messageStart + Rate, [](double l) { return l < 0.05; });
        QVERIFY(messageEnd > messageStart);
        const qsizetype back = firstFrameWhere(recorder, MusicHz, messageEnd, [&](double l) { return l > 0.9 * full; });
        QVERIFY2(back > 0, "the music never came back to its level");
        // Measured 0.1 s later and over 0.3 s, so a single loud window is not enough to pass.
        const double after = level(recorder, MusicHz, back + Rate / 10, 0.3);

        // The floor keeps the logarithm finite when the music is silent. A ratio of 0.008 gives
        // about -42 dB.
        const double depthDb = 20 * std::log10(std::max(ducked, 1e-6) / full);
        qInfo("duck depth %.1f dB (Min 20 %%: %.3f of full level); music back at full %.0f ms after the message ended",
              depthDb, ducked / full, 1000.0 * double(back - messageEnd) / Rate);
        // Min 20 % is 0.2 of the volume scale, which the server's cubic scale makes 0.008 in amplitude.
        QVERIFY2(ducked < 0.05 * full, qPrintable(QString("ducked only to %1 of full").arg(ducked / full)));
        QVERIFY(after > 0.9 * full);
        // Compared with the listener's level: music raised to the server's 100 % would be about
        // eight times `own`.
        QVERIFY(after < 1.1 * own);
        QVERIFY2(back - messageEnd < Rate * 2, "the music took more than two seconds to come back");
    }

    // CD tracks from a disc image and messages alternate, in order, heard at the sink.
    void tracksAndMessagesAlternate()
    {
        constexpr double Track1Hz = 2903.0, Track2Hz = 3307.0;
        RealProgram program;
        const QString disc = program.root.filePath("disc.cue");
        program.setting(settings::CDDevice, disc);
        QCOMPARE(writeCdImage(disc, {{Track1Hz, 150, false, 0.5}, {Track2Hz, 150, false, 0.5}}), QString());
        Tone message;
        message.frequency = MessageHz;
        message.seconds = 1.0;
        QCOMPARE(writeTone(program.folder + "Hello.wav", message), QString());
        QFile playlist(program.folder + "Default.ply");
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write("Hello.wav\r\n");
        playlist.close();
        program.setting(settings::MenuAlternate, "True");
        program.setting(settings::ScrollPlayValue, "1");

        frmMain &w = program.load();
        QVERIFY(w.mnuAlternate->isChecked()); // the disc test found the image playable
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const qsizetype start = recorder.frames();
        // Counts the ends of CD tracks only; the message plays on the other control.
        QSignalSpy tracks(w.playbackControls().MMControl2, &MMControl::Done);
        w.playback().cmdStartClick();
        QTRY_COMPARE_WITH_TIMEOUT(tracks.size(), 2, 20000); // track 1, the message, track 2
        QTest::qWait(300);
        w.playback().cmdStopClick();

        auto heard = [&](double hz) { return firstFrameWhere(recorder, hz, start, [](double l) { return l > 0.1; }); };
        const qsizetype track1 = heard(Track1Hz), hello = heard(MessageHz), track2 = heard(Track2Hz);
        // Checked before the order, because a first track never heard would be -1 and still pass
        // as earlier than the message.
        QVERIFY2(track1 >= 0 && hello >= 0 && track2 >= 0,
                 qPrintable(QString("first heard at frames %1, %2, %3").arg(track1).arg(hello).arg(track2)));
        QVERIFY(track1 < hello);
        QVERIFY(hello < track2);
        QVERIFY(program.boxes.shown.isEmpty());
    }

    // Moving a slider of the mixer window changes the real line at once.
    void aSliderMoveChangesTheRealLine()
    {
        RealProgram program;
        frmMain &w = program.load();
        QVERIFY(w.mixerWindow());
        // Blocks until pactl answers. If it fails the text is empty, and the checks below fail
        // with it.
        auto sinkVolume = [] {
            QProcess pactl;
            pactl.start("pactl", {"get-sink-volume", "out"});
            pactl.waitForFinished(5000);
            return QString::fromUtf8(pactl.readAllStandardOutput());
        };
        w.mixerWindow()->sliMaster->setValue(50); // level 50
        // The leading space keeps 150% from passing as 50%.
        QVERIFY2(sinkVolume().contains(" 50%"), qPrintable(sinkVolume()));
        // The slider runs the other way round from the volume: 0 is full. Level 50 reads the same
        // in both directions, so only this step shows which way it goes.
        w.mixerWindow()->sliMaster->setValue(0);
        QVERIFY2(sinkVolume().contains(" 100%"), qPrintable(sinkVolume()));
    }
};

VX_TEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
