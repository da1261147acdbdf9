#include "platform/Version.h"
#include "platform/pulse/DuckRecord.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <csignal>

using namespace vx;
using namespace vx::test;

namespace {

constexpr int Rate = MonitorRecorder::rate;
constexpr double MusicHz = 523.0;
constexpr qint64 MusicVolume = 40000; // the listener's own choice in the player, not the server's 100 %
constexpr double MessageSeconds = 1.5;
constexpr int PauseSeconds = 2;

// The messages in the program folder; the playlist plays them in another order than their names sort.
struct Message {
    const char *file;
    double hz;
};
constexpr Message Alpha{"Alpha.wav", 1109.0};
constexpr Message Bravo{"Bravo.wav", 1397.0};
constexpr Message Charlie{"Charlie.wav", 1760.0};
constexpr Message Playlist[] = {Charlie, Alpha, Bravo};

// The main window's caption.
const QString MainTitle = "Vantorix V." + QString::number(VersionMajor);

// What the operator left in the settings last time: AutoPlay on, 2 seconds between messages. The keys as the
// file spells them: the test compares the file the program leaves with settingsAfterExit.
const QByteArray StoredSettings = "[Settings]\n"
                                  "AutoPlay=True\n"
                                  "LabelTimeCaption=2\n"
                                  "MainLeft=1500\n"
                                  "MainTop=1200\n"
                                  "MaxVol=100\n"
                                  "MinVol=20\n"
                                  "OptMinutes=False\n"
                                  "OptSeconds=True\n"
                                  "ScrollPlayValue=2\n";

bool loud(double level)
{
    return level > 0.1;
}

bool quiet(double level)
{
    return level < 0.05;
}

// The first frame from `cursor` on, in 20 ms windows, where the tone's level meets the test; -1 when none
// has yet. The cursor moves past what was looked at, so a search repeated while recording looks at each
// window once.
qsizetype nextFrameWhere(MonitorRecorder &recorder, double hz, qsizetype &cursor, bool (*test)(double))
{
    const qsizetype window = Rate / 50;
    for (cursor = std::max<qsizetype>(cursor, 0); cursor + window <= recorder.frames(); cursor += window)
        if (test(recorder.toneLevel(hz, cursor, window)))
            return cursor;
    return -1;
}

qsizetype firstFrameWhere(MonitorRecorder &recorder, double hz, qsizetype from, bool (*test)(double))
{
    return nextFrameWhere(recorder, hz, from, test);
}

// Waits (in real time) until the tone's level meets the test from `from` on; that frame, or -1.
qsizetype waitForFrame(MonitorRecorder &recorder, double hz, qsizetype from, bool (*test)(double), int timeoutMs)
{
    qsizetype found = -1;
    // The frame found tells the outcome.
    (void)QTest::qWaitFor([&] { return (found = nextFrameWhere(recorder, hz, from, test)) >= 0; }, timeoutMs);
    return found;
}

// The end of a tone that started at `start`: the first frame of the first half second without it, or -1
// when none came in time. A player starved of processor time may drop out within a message; that is no end.
qsizetype waitForEnd(MonitorRecorder &recorder, double hz, qsizetype start, int timeoutMs)
{
    const qsizetype window = Rate / 50;
    qsizetype cursor = start, quietSince = -1, end = -1;
    (void)QTest::qWaitFor(
        [&] {
            for (; end < 0 && cursor + window <= recorder.frames(); cursor += window) {
                if (!quiet(recorder.toneLevel(hz, cursor, window)))
                    quietSince = -1;
                else if (quietSince < 0)
                    quietSince = cursor;
                if (quietSince >= 0 && cursor + window - quietSince >= Rate / 2)
                    end = quietSince;
            }
            return end >= 0;
        },
        timeoutMs);
    return end;
}

// Seconds of the frames [first, last) in which the tone sounds.
double loudSeconds(MonitorRecorder &recorder, double hz, qsizetype first, qsizetype last)
{
    const qsizetype window = Rate / 50;
    qsizetype frames = 0;
    for (qsizetype frame = first; frame + window <= last; frame += window)
        frames += loud(recorder.toneLevel(hz, frame, window)) ? window : 0;
    return double(frames) / Rate;
}

double seconds(qsizetype frames)
{
    return double(frames) / Rate;
}

} // namespace

// The real program, copied into a program folder of its own and run under a virtual X server (Xvfb) on a
// sound server of the test's own, driven with xdotool as an operator would drive it with the keyboard.
// The copies run one after another, each test going on with the copy the one before left running.
class TestXvfbEndToEnd : public QObject {
    Q_OBJECT
private:
    PrivateSoundServer m_sound;
    QProcess m_xvfb;
    QString m_display;
    QTemporaryDir m_root;
    QString m_folder;
    QProcess m_music; // another application's background music
    std::unique_ptr<QProcess> m_program;

    QString settingsPath() const { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Vantorix/Vantorix.conf"; }

    QProcessEnvironment environment() const
    {
        // HOME, settings and runtime folders are the test's temporary ones; PULSE_SERVER is the test's server.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Built with the sanitizers, the program's exit code also tells its leaks: those of system
        // libraries are not the program's.
        const QString leaks = env.value("LSAN_OPTIONS");
        if (!leaks.contains("suppressions="))
            env.insert("LSAN_OPTIONS", leaks + (leaks.isEmpty() ? "" : ":") + "suppressions=" + LSAN_SUPPRESSIONS);
        return env;
    }

    // Runs xdotool; its standard output, or nothing when it failed (no window matched a search).
    std::optional<QByteArray> xdotool(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start("xdotool", arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }

    // The visible windows of a program copy.
    QByteArrayList windowsOf(const QProcess &program, const QString &name = ".*") const
    {
        const std::optional<QByteArray> found =
            xdotool({"search", "--onlyvisible", "--pid", QString::number(program.processId()), "--name", name});
        return found ? found->trimmed().split('\n') : QByteArrayList();
    }

    // The main window of a program copy, once it shows; empty if it never does.
    QByteArray mainWindowOf(const QProcess &program) const
    {
        QByteArrayList found;
        (void)QTest::qWaitFor([&] { return !(found = windowsOf(program, "^Vantorix V\\.2$")).isEmpty(); }, 30000);
        return found.value(0);
    }

    // The window of a program copy with this exact title, once it shows; empty if it does not within `ms`.
    // (xdotool's search matches any of its conditions unless told --all.)
    QByteArray windowTitled(const QProcess &program, const QString &title, int ms) const
    {
        QByteArray found;
        (void)QTest::qWaitFor(
            [&] {
                found = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(program.processId()),
                                 "--name", "^" + QRegularExpression::escape(title) + "$"})
                            .value_or(QByteArray())
                            .trimmed()
                            .split('\n')
                            .value(0);
                return !found.isEmpty();
            },
            ms);
        return found;
    }

    // Another application's music starts (again) at the listener's own volume.
    void startMusic()
    {
        if (m_music.state() != QProcess::NotRunning) {
            m_music.kill();
            m_music.waitForFinished(5000);
        }
        m_music.start("paplay", {"--property=vxtest.tag=music", "--volume=" + QString::number(MusicVolume),
                                 m_root.filePath("music.wav")});
        QVERIFY(m_music.waitForStarted(5000));
        // PipeWire gives a new stream the volume it remembers for the program, not the one the player
        // asked for: the listener sets it, as in a volume control panel.
        QVERIFY(QTest::qWaitFor([&] { return musicVolume() >= 0; }, 10000));
        if (musicVolume() != MusicVolume) {
            QProcess pactl;
            pactl.start("pactl", {"set-sink-input-volume", musicStream().value("index"), QString::number(MusicVolume)});
            QVERIFY(pactl.waitForFinished(5000) && pactl.exitCode() == 0);
        }
        QVERIFY(QTest::qWaitFor([&] { return musicVolume() == MusicVolume; }, 10000));
    }

    bool displayAnswers() const { return xdotool({"getdisplaygeometry"}).has_value(); }

    std::unique_ptr<QProcess> startProgram()
    {
        // A copy that cannot reach the display ends at once; make sure the display is there first.
        (void)QTest::qWaitFor([&] { return displayAnswers(); }, 10000);
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment());
        program->setProgram(m_folder + "vantorix");
        program->start();
        program->waitForStarted(10000);
        return program;
    }

    static void stop(std::unique_ptr<QProcess> &program)
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
        program.reset();
    }

    // The music's stream on the server; empty while it does not play.
    static QMap<QString, QString> musicStream()
    {
        for (const auto &stream : soundServer::playbackStreams())
            if (stream.value("vxtest.tag") == "music")
                return stream;
        return {};
    }

    // The music's volume on the server (65536 is 100 %); -1 while it does not play.
    qint64 musicVolume() const { return musicStream().value("volume", "-1").toLongLong(); }

    static bool isDucked(qint64 volume) { return volume >= 0 && volume < MusicVolume / 2; }

    // File > Exit, by keyboard; an empty string once the program ended with exit code 0, else what it did.
    // The menu opens as a window of its own, and x is its Exit: a key pressed before the menu is there
    // would miss it, so look for the menu first, and try again while the program goes on.
    QString exitByMenu(QProcess &program) const
    {
        for (int attempt = 0; attempt < 3 && program.state() == QProcess::Running; ++attempt) {
            const QByteArray window = mainWindowOf(program);
            const qsizetype windows = windowsOf(program).size();
            if (window.isEmpty() || !xdotool({"windowfocus", "--sync", window}) || !xdotool({"key", "alt+f"}))
                continue;
            if (QTest::qWaitFor([&] { return windowsOf(program).size() > windows; }, 5000))
                xdotool({"key", "x"});
            else
                xdotool({"key", "Escape"});
            program.waitForFinished(5000);
        }
        return howItEnded(program, 0);
    }

    // An empty string once the program has ended with exit code 0 within `ms`, else what it did.
    static QString howItEnded(QProcess &program, int ms)
    {
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(ms))
            return "the program did not end";
        if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0)
            return {};
        return QString("the program ended with %1 %2: %3")
            .arg(program.exitStatus() == QProcess::NormalExit ? "exit code" : "signal")
            .arg(program.exitCode())
            .arg(QString::fromLocal8Bit(program.readAllStandardError().right(3000)));
    }

    // The settings file as the Exit command leaves it after the stored ones, the window at (left, top): the
    // stored keys where they were, the new ones after them in the order the program writes them.
    static QByteArray settingsAfterExit(int left, int top)
    {
        return QString("[Settings]\n"
                       "AutoPlay=True\n"
                       "LabelTimeCaption=2\n"
                       "MainLeft=%1\n"
                       "MainTop=%2\n"
                       "MaxVol=100\n"
                       "MinVol=20\n"
                       "OptMinutes=False\n"
                       "OptSeconds=True\n"
                       "ScrollPlayValue=2\n"
                       "MainWidth=6500\n"
                       "MainHeight=6500\n"
                       "MenuTimed=True\n"
                       "MenuAlternate=False\n"
                       "PlayListName=Default.ply\n")
            .arg(left)
            .arg(top)
            .toLatin1();
    }

    // The playlist and settings files, as the Exit command leaves them; empty, or what differs.
    QString writtenAsAtExit(int left, int top) const
    {
        // The operator did not change the list: its file is left as it was, not written back.
        const QByteArray playlist = readBytes(m_folder + "Default.ply");
        if (playlist != "Charlie.wav\nAlpha.wav\nBravo.wav")
            return "playlist: " + QString::fromLatin1(playlist);
        const QByteArray settings = readBytes(settingsPath());
        if (settings != settingsAfterExit(left, top))
            return "settings: " + QString::fromLatin1(settings);
        return {};
    }

    // The program folder's messages and playlist, and the settings, as the operator left them.
    void writeStoredFiles()
    {
        for (const Message &message : Playlist) {
            Tone tone;
            tone.frequency = message.hz;
            tone.seconds = MessageSeconds;
            QCOMPARE(writeTone(m_folder + message.file, tone), QString());
        }
        // As a text editor might leave it: line feeds only, no end to the last line.
        QFile playlist(m_folder + "Default.ply");
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        QVERIFY(playlist.write("Charlie.wav\nAlpha.wav\nBravo.wav") > 0);
        playlist.close();
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
        QFile settings(settingsPath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        QCOMPARE(settings.write(StoredSettings), StoredSettings.size());
    }

    // A copy of the program runs, its window shows and has the keyboard focus, so AutoPlay starts. Empty
    // when it does; else what was seen instead.
    QString programRunsFocused()
    {
        if (!m_program || m_program->state() != QProcess::Running) {
            stop(m_program);
            m_program = startProgram();
        }
        // No window manager activates it under Xvfb, as one does on a desktop. While the program starts, a
        // window found may be gone a moment later and take the focus with it: focus until it stays.
        QDeadlineTimer deadline(60000);
        QByteArray window, focus;
        while (!deadline.hasExpired()) {
            if (m_program->state() != QProcess::Running) {
                return QString("the program ended (exit code %1): %2")
                    .arg(m_program->exitCode())
                    .arg(QString::fromLocal8Bit(m_program->readAllStandardError().right(3000)));
            }
            window = windowsOf(*m_program, "^Vantorix V\\.2$").value(0);
            if (!window.isEmpty() && xdotool({"windowfocus", window})) {
                QTest::qWait(300);
                focus = xdotool({"getwindowfocus"}).value_or(QByteArray()).trimmed();
                if (focus == window)
                    return {};
            }
            QTest::qWait(200);
        }
        return QString("after 60 s the main window was %1 and the focus on %2; the program said: %3")
            .arg(window.isEmpty() ? QString("not shown") : QString::fromLatin1(window))
            .arg(QString::fromLatin1(focus))
            .arg(QString::fromLocal8Bit(m_program->readAllStandardError().right(3000)));
    }

private slots:
    void initTestCase()
    {
        if (!PrivateSoundServer::supported())
            QSKIP("no sound server command: run the tests under scripts/with-sound-server.sh");
        for (const char *tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed (scripts/setup.sh installs it)").arg(tool)));
        const QString error = m_sound.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("PULSE_SERVER", m_sound.address().toLocal8Bit()); // for the program, the recorder and pactl

        // Xvfb picks a free display and tells its number on the descriptor given. It reports every display
        // it found taken on its error output: kept back unless it fails. Without -noreset it resets itself
        // whenever its last client leaves (a killed copy, each xdotool call) and refuses whoever connects
        // meanwhile: a copy started just then would end at once.
        m_xvfb.start("Xvfb",
                     {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten", "tcp"});
        QVERIFY(m_xvfb.waitForStarted(10000));
        QByteArray number;
        QVERIFY2(QTest::qWaitFor([&] { return (number += m_xvfb.readAllStandardOutput()).endsWith('\n'); }, 20000),
                 m_xvfb.readAllStandardError().constData());
        m_display = ":" + QString::fromLatin1(number.trimmed());
        QVERIFY2(QTest::qWaitFor([&] { return displayAnswers(); }, 20000), "the virtual display does not answer");

        m_folder = m_root.filePath("program") + "/";
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QFile::copy(VANTORIX_EXE, m_folder + "vantorix"));
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;

        Tone music;
        music.frequency = MusicHz;
        music.seconds = 300;
        music.amplitude = 0.4;
        QCOMPARE(writeTone(m_root.filePath("music.wav"), music), QString());
        startMusic();
    }

    void cleanupTestCase()
    {
        stop(m_program);
        m_music.kill();
        m_music.waitForFinished(5000);
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }

    // AutoPlay starts the playlist on its own; the messages come in playlist order with the set pause
    // between them, and the music ducks under each one and comes back in the pause.
    void autoPlayPlaysThePlaylistWithThePauseAndDucksTheMusic()
    {
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const qsizetype before = recorder.frames();

        const QString focused = programRunsFocused();
        QVERIFY2(focused.isEmpty(), qPrintable(focused));
        qsizetype from = before;
        QList<qsizetype> starts, ends;
        for (const Message &message : Playlist) {
            // AutoPlay waits 5 s, each pause up to 3 s more than set: generous for a loaded machine.
            const qsizetype start = waitForFrame(recorder, message.hz, from, loud, 30000);
            QVERIFY2(start >= 0, qPrintable(QString("%1 was never heard").arg(message.file)));
            const qsizetype end = waitForEnd(recorder, message.hz, start, 15000);
            QVERIFY(end >= 0);
            starts << start;
            ends << end;
            from = end;
        }
        recorder.stop();
        // Before the first message the music plays as its listener set it (the Max level 100 is that
        // level): 40000 of the server's 65536 is 0.23 in amplitude, of a tone at 0.4.
        const double full = recorder.toneLevel(MusicHz, starts[0] - Rate / 2, Rate * 2 / 5);
        QVERIFY2(full > 0.07 && full < 0.11, qPrintable(QString("music level before the first message: %1").arg(full)));

        for (int i = 0; i < 3; ++i) {
            const Message &message = Playlist[i];
            qInfo("%s: heard %.2f s to %.2f s", message.file, seconds(starts[i] - before), seconds(ends[i] - before));
            const double heard = loudSeconds(recorder, message.hz, starts[i], ends[i]);
            QVERIFY2(qAbs(heard - MessageSeconds) < 0.2,
                     qPrintable(QString("%1 s of %2 heard").arg(heard).arg(message.file)));
            // Not heard before its turn came.
            QCOMPARE(firstFrameWhere(recorder, message.hz, before, loud), starts[i]);
            // Ducked at the end of the message, when the fade down has surely finished.
            const double ducked = recorder.toneLevel(MusicHz, ends[i] - Rate / 2, Rate * 2 / 5);
            QVERIFY2(ducked < 0.25 * full,
                     qPrintable(QString("%1: music at %2 of full").arg(message.file).arg(ducked / full)));
            if (i == 0)
                continue;
            const double pause = seconds(starts[i] - ends[i - 1]);
            QVERIFY2(pause > PauseSeconds - 0.25 && pause < PauseSeconds + 3.5,
                     qPrintable(QString("%1 s between messages, %2 set").arg(pause).arg(PauseSeconds)));
            // Back up in the pause, just before the next message.
            const double between = recorder.toneLevel(MusicHz, starts[i] - Rate / 2, Rate * 2 / 5);
            QVERIFY2(between > 0.8 * full,
                     qPrintable(QString("music at %1 of full between messages").arg(between / full)));
        }
    }

    void aSecondCopyEndsSilently()
    {
        const QString focused = programRunsFocused();
        QVERIFY2(focused.isEmpty(), qPrintable(focused));
        std::unique_ptr<QProcess> second = startProgram();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAllStandardOutput(), QByteArray());
        QCOMPARE(second->readAllStandardError(), QByteArray());
        QCOMPARE(m_program->state(), QProcess::Running);
        QVERIFY(!mainWindowOf(*m_program).isEmpty());
    }

    // Killed while a message plays, the program leaves the music ducked only until its volume guard sees it
    // gone: the music gets the listener's own volume back without a new start, and the record is done with.
    void aKilledProgramsGuardGivesTheMusicBack()
    {
        const QString focused = programRunsFocused();
        QVERIFY2(focused.isEmpty(), qPrintable(focused));
        QVERIFY(QTest::qWaitFor([&] { return isDucked(musicVolume()); }, 20000));
        QVERIFY(QFile::exists(DuckRecord::defaultPath()));
        ::kill(pid_t(m_program->processId()), SIGKILL);
        QVERIFY(m_program->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(musicVolume(), MusicVolume, 3000);
        QVERIFY(!QFile::exists(DuckRecord::defaultPath()));
    }

    // File > Exit, by keyboard, while a message plays: the settings and the playlist are written exactly,
    // and the music gets its own volume back.
    void fileExitWritesTheSettingsAndThePlaylist()
    {
        stop(m_program);
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;
        const QString focused = programRunsFocused();
        QVERIFY2(focused.isEmpty(), qPrintable(focused));
        // The operator moved the window: 7 and 6 pixels of 15 twips each at 96 dpi.
        QVERIFY(xdotool({"windowmove", "--sync", mainWindowOf(*m_program), "107", "86"}));
        QVERIFY(QTest::qWaitFor([&] { return isDucked(musicVolume()); }, 20000));
        const QString exited = exitByMenu(*m_program);
        QVERIFY2(exited.isEmpty(), qPrintable(exited));

        const QString written = writtenAsAtExit(1605, 1290);
        QVERIFY2(written.isEmpty(), qPrintable(written));
        QCOMPARE(musicVolume(), MusicVolume);
        QVERIFY(!QFile::exists(DuckRecord::defaultPath()));
    }

    // The shop's day on the real program: an announcement heard within a second of its time, and at
    // closing time the loop holds: an item playing then plays to its end, and nothing starts afterwards.
    void theShopsDayAnnouncesOnTimeAndStartsNothingAfterClosing()
    {
        stop(m_program);
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;
        // Opening hours end on a whole minute: the first at least 25 s ahead, so that the loop runs before.
        const QDateTime now = QDateTime::currentDateTime();
        QDateTime closing = now.addSecs(25 + 60);
        closing.setTime(QTime(closing.time().hour(), closing.time().minute()));
        if (closing.date() != now.date())
            QSKIP("closing time would fall on the next day: too close to midnight");
        const QDateTime due = closing.addSecs(-12);
        const double announcementHz = 880.0;
        Tone tone;
        tone.frequency = announcementHz;
        tone.seconds = MessageSeconds;
        QCOMPARE(writeTone(m_folder + "Closing.wav", tone), QString());
        const QByteArray day = QLocale::c().dayName(now.date().dayOfWeek(), QLocale::ShortFormat).toLatin1();
        QVERIFY(writeBytes(m_folder + "Schedule.ini", "[Hours]\n" + day + "=00:00-"
                                                          + closing.toString("HH:mm").toLatin1()
                                                          + "\n\n[Closing soon]\nFile=Closing.wav\nLate=now\nTime="
                                                          + due.toString("HH:mm:ss").toLatin1() + "\n"));
        const auto removeSchedule = qScopeGuard([this] {
            stop(m_program);
            QFile::remove(m_folder + "Schedule.ini");
        });

        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const QDateTime recordingFrom = QDateTime::currentDateTime();
        const qsizetype firstFrame = recorder.frames();
        auto frameAt = [&](const QDateTime &at) { return firstFrame + recordingFrom.msecsTo(at) * Rate / 1000; };
        m_program = startProgram();
        QVERIFY(!windowTitled(*m_program, MainTitle, 30000).isEmpty());

        const qsizetype heard = waitForFrame(recorder, announcementHz, firstFrame, loud, int(now.msecsTo(due)) + 10000);
        QVERIFY2(heard >= 0, "the announcement was never heard");
        const double offBy = seconds(heard - frameAt(due));
        qInfo("announcement due %s, heard %+.3f s", qPrintable(due.toString("HH:mm:ss")), offBy);
        QVERIFY2(qAbs(offBy) < 1.0, "heard more than a second off its time");

        // Two rounds of the loop's message and pause after closing time, and a little more.
        const QDateTime watchedUntil = closing.addSecs(8);
        QVERIFY(QTest::qWaitFor([&] { return recorder.frames() >= frameAt(watchedUntil); },
                                int(QDateTime::currentDateTime().msecsTo(watchedUntil)) + 10000));
        const qsizetype closingFrame = frameAt(closing);
        bool loopRanBefore = false;
        for (const Message &message : Playlist) {
            loopRanBefore = loopRanBefore || firstFrameWhere(recorder, message.hz, firstFrame, loud) < closingFrame;
            // A start is a loud window with quiet 40 ms before it (the window between may hold the onset);
            // allow 0.2 s for a start that was already on its way.
            const qsizetype window = Rate / 50;
            for (qsizetype frame = closingFrame + Rate / 5; frame + window <= frameAt(watchedUntil); frame += window)
                QVERIFY2(!(loud(recorder.toneLevel(message.hz, frame, window))
                           && quiet(recorder.toneLevel(message.hz, frame - 2 * window, window))),
                         qPrintable(QString("%1 started %2 s after closing time")
                                        .arg(message.file)
                                        .arg(seconds(frame - closingFrame))));
        }
        QVERIFY2(loopRanBefore, "the loop never played before closing time");
    }

    // An announcement that waited for a message plays right after it under the same duck: the music, read
    // at the sink, stays down from the message's start to the announcement's end, and comes back after.
    void aMessageAndTheAnnouncementThatWaitedShareOneDuck()
    {
        stop(m_program);
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;
        const double longHz = 1175.0, announcementHz = 880.0;
        Tone tone;
        tone.frequency = longHz;
        tone.seconds = 18;
        QCOMPARE(writeTone(m_folder + "Long.wav", tone), QString());
        tone.frequency = announcementHz;
        tone.seconds = MessageSeconds;
        QCOMPARE(writeTone(m_folder + "Notice.wav", tone), QString());
        QVERIFY(writeBytes(m_folder + "Default.ply", "Long.wav\n"));
        // AutoPlay starts Long.wav about 6 s after the start: the announcement falls due while it plays.
        const QDateTime due = QDateTime::currentDateTime().addSecs(15);
        if (due.date() != QDate::currentDate())
            QSKIP("the announcement would fall on the next day: too close to midnight");
        QVERIFY(writeBytes(m_folder + "Schedule.ini", "[Notice]\nFile=Notice.wav\nLate=wait 60\nTime="
                                                          + due.toString("HH:mm:ss").toLatin1() + "\n"));
        const auto cleanUp = qScopeGuard([this] {
            stop(m_program);
            for (const char *file : {"Schedule.ini", "Long.wav", "Notice.wav"})
                QFile::remove(m_folder + file);
        });

        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const qsizetype firstFrame = recorder.frames();
        const QString focused = programRunsFocused();
        QVERIFY2(focused.isEmpty(), qPrintable(focused));
        const qsizetype messageStart = waitForFrame(recorder, longHz, firstFrame, loud, 30000);
        QVERIFY2(messageStart >= 0, "the message was never heard");
        const qsizetype messageEnd = waitForEnd(recorder, longHz, messageStart, 30000);
        QVERIFY(messageEnd >= 0);
        const qsizetype noticeStart = waitForFrame(recorder, announcementHz, messageEnd, loud, 10000);
        QVERIFY2(noticeStart >= 0, "the announcement was never heard");
        QVERIFY2(
            seconds(noticeStart - messageEnd) < 1.0,
            qPrintable(QString("the announcement came %1 s after the message").arg(seconds(noticeStart - messageEnd))));
        const qsizetype noticeEnd = waitForEnd(recorder, announcementHz, noticeStart, 10000);
        QVERIFY(noticeEnd >= 0);
        QVERIFY(QTest::qWaitFor([&] { return recorder.frames() > noticeEnd + 3 * Rate; }, 10000));
        recorder.stop();

        const double full = recorder.toneLevel(MusicHz, messageStart - Rate, Rate * 2 / 5);
        QVERIFY2(full > 0.07, qPrintable(QString("music level before the message: %1").arg(full)));
        // From the end of the message's fade down to the end of the announcement, in windows of 20 ms: a
        // swell between the two is a fade up and down that takes a tenth of a second or so.
        const qsizetype window = Rate / 50;
        for (qsizetype frame = messageStart + 2 * Rate; frame + window <= noticeEnd; frame += window) {
            const double level = recorder.toneLevel(MusicHz, frame, window);
            QVERIFY2(level < 0.4 * full, qPrintable(QString("the music rose to %1 of full %2 s after the message "
                                                            "ended")
                                                        .arg(level / full)
                                                        .arg(seconds(frame - messageEnd))));
        }
        const double after = recorder.toneLevel(MusicHz, noticeEnd + 2 * Rate, Rate * 2 / 5);
        QVERIFY2(after > 0.8 * full,
                 qPrintable(QString("music at %1 of full after the announcement").arg(after / full)));
    }

    // In a kiosk session there is no window manager, and nothing ever activates the window: AutoPlay
    // starts all the same.
    void autoPlayStartsWithoutTheWindowEverActivated()
    {
        stop(m_program);
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const qsizetype before = recorder.frames();
        m_program = startProgram();
        const QByteArray window = windowTitled(*m_program, MainTitle, 30000);
        QVERIFY(!window.isEmpty());
        // AutoPlay waits 5 s, the first message timer tick 1 s more: generous for a loaded machine.
        QVERIFY2(waitForFrame(recorder, Playlist[0].hz, before, loud, 30000) >= 0,
                 qPrintable(QString("%1 was never heard").arg(Playlist[0].file)));
        QVERIFY(xdotool({"getwindowfocus"}).value_or(QByteArray()).trimmed() != window);
    }

    // The session ends (log off, shut down, a stopped service) while a message has the music ducked:
    // the program closes down as Exit does, and the music gets its own volume back.
    void sigtermWhileTheMusicIsDuckedClosesDownAsExitDoes()
    {
        stop(m_program);
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;
        // Music that no killed copy has ever ducked.
        startMusic();
        if (QTest::currentTestFailed())
            return;
        m_program = startProgram();
        QVERIFY(QTest::qWaitFor([&] { return isDucked(musicVolume()); }, 30000));
        ::kill(pid_t(m_program->processId()), SIGTERM);
        const QString ended = howItEnded(*m_program, 5000);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        const QString written = writtenAsAtExit(1500, 1200);
        QVERIFY2(written.isEmpty(), qPrintable(written));
        QCOMPARE(musicVolume(), MusicVolume);
        QVERIFY(!QFile::exists(DuckRecord::defaultPath()));
    }

    // A box that waits for the operator (Start with an empty playlist) is up when the session ends: the
    // program ends all the same, and writes its settings as at Exit.
    void sigtermWhileAModalBoxIsUpEndsCleanly()
    {
        stop(m_program);
        writeStoredFiles();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::remove(m_folder + "Default.ply"));
        m_program = startProgram();
        const QByteArray window = windowTitled(*m_program, MainTitle, 30000);
        QVERIFY(!window.isEmpty());
        // Start lies 344 to 377 pixels below the menu bar, 8 to 73 from the left; what lies above it in
        // that column does nothing when clicked.
        QByteArray box;
        for (int y = 350; y <= 420 && box.isEmpty(); y += 6) {
            QVERIFY(xdotool({"mousemove", "--window", window, "40", QString::number(y), "click", "1"}));
            box = windowTitled(*m_program, "Select or Add Message", 500);
        }
        QVERIFY2(!box.isEmpty(), "no box after clicking Start");
        ::kill(pid_t(m_program->processId()), SIGTERM);
        const QString ended = howItEnded(*m_program, 5000);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        const QByteArray settings = readBytes(settingsPath());
        QVERIFY2(settings.contains("\nMenuTimed=True\n"), settings.constData());
        QVERIFY(!QFile::exists(m_folder + "Default.ply"));
    }
};

VX_TEST_MAIN(TestXvfbEndToEnd)
#include "test_xvfb_end_to_end.moc"
