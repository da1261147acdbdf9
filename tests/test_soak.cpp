#include "support/FakeMessageBoxes.h"
#include "support/Files.h"
#include "support/RealProgram.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include "app/frmMain.h"
#include "platform/Timer.h"
#include "platform/pulse/PlaybackStream.h"
#include "platform/pulse/PulseMixer.h"
#include "playback/Playback.h"
#include "playlist/PlaylistFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <pulse/volume.h>

using namespace vx;
using namespace vx::test;

namespace {

// Messages played after the warm-up; the warm-up lets caches, the server's pools and Qt settle first.
constexpr int WarmUpMessages = 100;
// PipeWire takes about three times as long per message (its stream creation and fades are slower): fewer
// there keep the soak inside the test's time limit and still count far beyond any growth per message.
const int SoakMessages = qEnvironmentVariable("VANTORIX_TEST_SERVER") == "pipewire" ? 700 : 2000;
// Another program's music is started afresh this often, so the mixer sees streams come and go.
constexpr int MusicRestartEvery = 250;

// Growth beyond these over the soak fails it.
constexpr qint64 RssMarginKb = 8 * 1024;
// AddressSanitizer holds freed memory back on purpose (and finds leaks itself): resident memory tells
// nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RssTellsLeaks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool RssTellsLeaks = false;
#else
constexpr bool RssTellsLeaks = true;
#endif
#else
constexpr bool RssTellsLeaks = true;
#endif
constexpr int FdMargin = 4;
constexpr int StreamMargin = 1;

qint64 residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int openFds()
{
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Another program playing a long tone on the soak's server, as a music player would.
struct Music {
    QString path;
    QString server;
    QProcess player;

    void restart()
    {
        stop();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", server);
        player.setProcessEnvironment(env);
        player.start("paplay", {path});
        player.waitForStarted(5000);
    }
    void stop()
    {
        if (player.state() == QProcess::NotRunning)
            return;
        player.kill();
        player.waitForFinished(5000);
    }
    ~Music() { stop(); }
};

struct Figures {
    qint64 rssKb = 0;
    int fds = 0;
    int streams = 0;
    quint32 handle = 0;
    size_t trackedStreams = 0;
};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    // Thousands of short messages in Timed mode with pause 0, each ducking another program's music: the
    // program's memory, files, streams and mixer records stay flat, and every message plays to its end.
    void thousandsOfMessagesLeaveNothingBehind()
    {
        if (!PrivateSoundServer::supported())
            QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
        // A server of its own: the ducking must not touch other tests' streams, nor theirs this count.
        PrivateSoundServer soundServer;
        QCOMPARE(soundServer.start(), QString());
        const ServerAddress address(soundServer.address());

        RealProgram program;
        // Short messages of several encodings, each a decoder of its own.
        const QList<QPair<QString, int>> messages{{"A.wav", SF_FORMAT_PCM_16},
                                                  {"B.wav", SF_FORMAT_FLOAT},
                                                  {"C.wav", SF_FORMAT_PCM_U8},
                                                  {"D.wav", SF_FORMAT_IMA_ADPCM}};
        QStringList names;
        for (const auto &[name, subformat] : messages) {
            Tone tone;
            tone.frequency = 880;
            tone.seconds = 0.03;
            tone.subformat = subformat;
            QCOMPARE(writeTone(program.folder + name, tone), QString());
            names << name;
        }
        QVERIFY(writeBytes(program.folder + "Default.ply", encodePlaylist(names)));
        // Shallow fades: the soak is about what each message leaves behind, not the depth of a duck.
        program.setting(settings::MinVol, "90");
        program.setting(settings::MaxVol, "100");
        program.setting(settings::ScrollPlayValue, "0");
        program.setting(settings::OptSeconds, "True");
        program.setting(settings::OptMinutes, "False");

        Music music;
        music.server = soundServer.address();
        music.path = program.root.filePath("music.wav");
        Tone musicTone;
        musicTone.seconds = 600;
        musicTone.amplitude = 0.1;
        musicTone.rate = 8000;
        musicTone.channels = 1;
        QCOMPARE(writeTone(music.path, musicTone), QString());
        music.restart();
        QTRY_COMPARE_WITH_TIMEOUT(soundServer.playbackStreams(), 1, 10000);

        frmMain &w = program.load();
        QVERIFY(program.boxes.shown.isEmpty());
        Playback &p = w.playback();
        const PlaybackControls &c = w.playbackControls();
        // The handlers are called here, as fast as the messages end; the real timers stay out of it.
        c.tmrMessages->onTimer = nullptr;
        c.tmrInterval->onTimer = nullptr;
        auto *pulseMixer = dynamic_cast<PulseMixer *>(program.mixer.get());
        QVERIFY(pulseMixer);

        QList<int> codes;
        QObject::connect(c.mmcontrol1, &MMControl::Done, c.mmcontrol1, [&codes](int code) { codes << code; });
        QStringList played;

        // One message: the due tick starts it, its Done ends it, the next tick starts the pause and the
        // pause's first tick makes the next message due.
        auto playOne = [&]() -> bool {
            const qsizetype before = codes.size();
            p.tmrMessagesTimer();
            if (!p.isPlaying() && codes.size() == before)
                return false;
            played << QFileInfo(c.mmcontrol1->FileName()).fileName();
            if (codes.size() == before) {
                QEventLoop wait;
                QTimer deadline;
                deadline.setSingleShot(true);
                QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
                QObject::connect(c.mmcontrol1, &MMControl::Done, &wait, &QEventLoop::quit);
                // A stream the server never gets ready ends as a failure after PlaybackStream::startLimit.
                deadline.start(int(PlaybackStream::startLimit / 1000) + 5000);
                wait.exec();
            }
            if (codes.size() != before + 1)
                return false;
            p.tmrMessagesTimer();
            if (!c.tmrInterval->isEnabled())
                return false;
            p.tmrIntervalTimer();
            return p.state().PlayNextFlag;
        };
        auto measure = [&] {
            Figures f;
            // Streams of ended plays are removed by the server a moment after we let them go.
            QTest::qWait(200);
            f.rssKb = residentKb();
            f.fds = openFds();
            f.streams = int(soundServer::playbackStreamsOfThisProcess(soundServer.address()).size());
            quint32 handle = 0;
            f.handle = program.mixer->open(&handle) == 0 ? handle : 0;
            f.trackedStreams = pulseMixer->trackedStreams();
            return f;
        };

        QElapsedTimer clock;
        clock.start();
        p.cmdStartClick();
        QVERIFY(p.state().StartFlag);
        for (int i = 0; i < WarmUpMessages; ++i)
            QVERIFY2(playOne(), qPrintable(QString("warm-up message %1 did not play through").arg(i + 1)));
        const Figures start = measure();
        const qint64 warmUpMs = clock.elapsed();

        for (int i = 0; i < SoakMessages; ++i) {
            if (i % MusicRestartEvery == 0)
                music.restart();
            QVERIFY2(playOne(), qPrintable(QString("message %1 did not play through (%2 Done so far)")
                                               .arg(WarmUpMessages + i + 1)
                                               .arg(codes.size())));
        }
        const Figures end = measure();
        const qint64 soakMs = clock.elapsed() - warmUpMs;
        p.cmdStopClick();

        qInfo("soak: %d messages in %.1f s (%.1f ms each) after a warm-up of %d", SoakMessages, soakMs / 1000.0,
              double(soakMs) / SoakMessages, WarmUpMessages);
        qInfo("soak: resident memory %lld -> %lld kB (%+lld kB)", start.rssKb, end.rssKb, end.rssKb - start.rssKb);
        qInfo("soak: open files %d -> %d; our streams on the server %d -> %d", start.fds, end.fds, start.streams,
              end.streams);
        qInfo("soak: mixer handle %u -> %u; streams the mixer keeps records of %zu -> %zu", start.handle, end.handle,
              start.trackedStreams, end.trackedStreams);

        // Every message played to its end, in playlist order, and none was cut short or failed.
        QCOMPARE(codes.size(), WarmUpMessages + SoakMessages);
        QCOMPARE(codes.count(mci::NotifySuccessful), codes.size());
        for (qsizetype i = 0; i < played.size(); ++i)
            QVERIFY2(played[i] == names[i % names.size()],
                     qPrintable(QString("play %1 was %2").arg(i + 1).arg(played[i])));
        QVERIFY(program.boxes.shown.isEmpty());

        QVERIFY(start.rssKb > 0 && start.fds > 0);
        if (RssTellsLeaks)
            QVERIFY2(end.rssKb - start.rssKb <= RssMarginKb, "resident memory grew");
        QVERIFY2(end.fds - start.fds <= FdMargin, "open file descriptors grew");
        QVERIFY2(end.streams - start.streams <= StreamMargin, "playback streams piled up on the server");
        QVERIFY(start.handle != 0);
        QCOMPARE(end.handle, start.handle);
        QVERIFY2(end.trackedStreams <= start.trackedStreams + 1, "the mixer's stream records grew");

        // The music was raised back after the last message: nobody is left ducked.
        const QList<QMap<QString, QString>> streams = soundServer::playbackStreams(soundServer.address());
        QCOMPARE(streams.size(), 1);
        QCOMPARE(streams[0].value("volume"), QString::number(PA_VOLUME_NORM));
    }
};

VX_TEST_MAIN(TestSoak)
#include "test_soak.moc"
