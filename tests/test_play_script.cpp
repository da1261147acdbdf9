#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace vx::test;

namespace {

constexpr int Rate = MonitorRecorder::rate;
constexpr double MusicHz = 523.0;
constexpr qint64 FullVolume = 65536;

} // namespace

// scripts/play.sh, which scripts/run.sh runs once it has built the program, on a machine with neither a
// display nor a sound server: the demo plays on a virtual display and a private server with a silent
// output, ducks another program's music, and both go when the program ends.
class TestPlayScript : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;

private slots:
    void theDemoPlaysAndDucksWithoutDisplayOrSoundServer()
    {
        for (const char *tool : {"xvfb-run", "Xvfb", "pulseaudio", "pactl", "paplay"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed (scripts/setup.sh installs it)").arg(tool)));
        // The program folder as the build leaves it: the program, the demo messages and their playlist.
        const QString folder = m_root.filePath("program") + "/";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(VANTORIX_EXE, folder + "vantorix"));
        for (const QString &file : QDir(DEMO_DIR).entryList(QDir::Files))
            QVERIFY(QFile::copy(QString(DEMO_DIR) + "/" + file, folder + file));
        Tone music;
        music.frequency = MusicHz;
        music.seconds = 120;
        music.amplitude = 0.4;
        WRITE_FIXTURE(writeTone(m_root.filePath("music.wav"), music));

        // A machine without a desktop session: no display, no sound server, no session bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        const QString runtime = m_root.filePath("runtime");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("HOME", m_root.filePath("home"));

        // In a process group of its own, as a terminal runs it; told to end if the test is killed.
        QProcess script;
        script.setProcessEnvironment(env);
        script.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        script.start("bash", {PLAY_SCRIPT, folder + "vantorix"});
        QVERIFY(script.waitForStarted(10000));
        const pid_t group = pid_t(script.processId());
        // A test that fails half-way still lets the script remove what it started.
        auto endGroup = qScopeGuard([&] {
            ::kill(-group, SIGTERM);
            if (!script.waitForFinished(15000))
                ::kill(-group, SIGKILL);
            script.waitForFinished(5000);
        });

        // It says, in one line, where the private server is.
        QString said;
        const QRegularExpression serverLine("^No sound server answered: .*\\(PULSE_SERVER=(\\S+)\\)\\.$",
                                            QRegularExpression::MultilineOption);
        QRegularExpressionMatch match;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         said += QString::fromLocal8Bit(script.readAllStandardError());
                         return (match = serverLine.match(said)).hasMatch() || script.state() != QProcess::Running;
                     },
                     30000)
                     && match.hasMatch(),
                 qPrintable("the script said: " + said));
        const QString address = match.captured(1);
        qputenv("PULSE_SERVER", address.toLocal8Bit()); // for the recorder

        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        QProcess musicPlayer;
        musicPlayer.start("paplay", {"--property=vxtest.tag=music", m_root.filePath("music.wav")});
        QVERIFY(musicPlayer.waitForStarted(5000));
        auto endMusic = qScopeGuard([&] {
            musicPlayer.kill();
            musicPlayer.waitForFinished(5000);
        });
        auto musicVolume = [&] {
            for (const auto &stream : soundServer::playbackStreams(address))
                if (stream.value("vxtest.tag") == "music")
                    return stream.value("volume").toLongLong();
            return qint64(-1);
        };
        // Heard at full volume first: a PipeWire server reports a new stream's volume as 0 for a moment
        // before it runs, which must not pass for the program's ducking.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const qsizetype now = recorder.frames();
                return musicVolume() == FullVolume && now > Rate / 10
                       && recorder.toneLevel(MusicHz, now - Rate / 10, Rate / 10) > 0.3;
            },
            10000));

        // AutoPlay starts the first message five seconds after the window shows; the music ducks under it
        // (to the Min level, 0: all but silent) and the message is heard over it.
        QVERIFY2(QTest::qWaitFor([&] { return musicVolume() >= 0 && musicVolume() < FullVolume / 20; }, 40000),
                 qPrintable(QString("the music stayed at %1; the script said: %2").arg(musicVolume()).arg(said)));
        const qsizetype ducked = recorder.frames();
        QVERIFY(QTest::qWaitFor([&] { return musicVolume() == FullVolume; }, 20000));
        const qsizetype restored = recorder.frames();
        double loudest = 0;
        for (qsizetype frame = ducked; frame + Rate / 10 <= restored; frame += Rate / 10)
            loudest = std::max(loudest, recorder.level(frame, Rate / 10));
        QVERIFY2(loudest > 0.03, qPrintable(QString("loudest while ducked: %1").arg(loudest)));
        QVERIFY2(seconds(restored - ducked) > 2.5, qPrintable(QString("ducked %1 s").arg(seconds(restored - ducked))));

        // Ctrl+C in the terminal: the program closes down, and the display and the server go with it.
        QVERIFY(::kill(-group, SIGINT) == 0);
        QVERIFY2(script.waitForFinished(20000), "the script did not end");
        QVERIFY(QTest::qWaitFor([&] { return !processGroupRuns(group); }, 10000));
        QVERIFY(soundServer::sinkNames(address).isEmpty());
        const QString work = address.mid(QString("unix:").size()).section('/', 0, -5);
        QVERIFY2(work.contains("vantorix-play.") && !QFileInfo::exists(work), qPrintable(work));
        said += QString::fromLocal8Bit(script.readAllStandardError());
        QCOMPARE(said.count("No sound server answered"), 1);
    }

private:
    static double seconds(qsizetype frames) { return double(frames) / Rate; }
};

VX_TEST_MAIN(TestPlayScript)
#include "test_play_script.moc"
