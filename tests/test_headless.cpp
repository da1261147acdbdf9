// `vantorix --headless`, the real program without any display, on a sound server of the test's own with
// another application's music playing; and the boxes it logs instead of showing.
#include "app/LoggedBoxes.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <tuple>

using namespace vx;
using namespace vx::test;

namespace {

constexpr qint64 MusicVolume = 40000; // the listener's own choice, not the server's 100 %
constexpr double NoonHz = 1760.0;     // the announcement's tone

bool isDucked(qint64 volume)
{
    return volume >= 0 && volume < MusicVolume / 2;
}

// The music's volume on the server (65536 is 100 %); -1 while it does not play.
qint64 musicVolume()
{
    for (const auto &stream : soundServer::playbackStreams())
        if (stream.value("vxtest.tag") == "music")
            return stream.value("volume", "-1").toLongLong();
    return -1;
}

QString settingsPath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Vantorix/Vantorix.conf";
}

bool writeSettings(const QByteArray &text)
{
    QDir().mkpath(QFileInfo(settingsPath()).path());
    return writeBytes(settingsPath(), text);
}

} // namespace

class TestHeadless : public QObject {
    Q_OBJECT
private:
    PrivateSoundServer m_sound;
    QTemporaryDir m_root;
    QString m_folder;
    QProcess m_music;

    // The program as a service manager starts it: no display, no desktop session bus; `pulseServer` in
    // place of the test's own server.
    std::unique_ptr<QProcess> start(const QString &pulseServer = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!pulseServer.isEmpty())
            env.insert("PULSE_SERVER", pulseServer);
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(name);
        // Built with the sanitizers, the exit code also tells the program's leaks; not those of system libraries.
        const QString leaks = env.value("LSAN_OPTIONS");
        if (!leaks.contains("suppressions="))
            env.insert("LSAN_OPTIONS", leaks + (leaks.isEmpty() ? "" : ":") + "suppressions=" + LSAN_SUPPRESSIONS);
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->start(m_folder + "vantorix", {"--headless"});
        program->waitForStarted(10000);
        return program;
    }

private slots:
    void initTestCase()
    {
        if (!PrivateSoundServer::supported())
            QSKIP("no sound server command: run the tests under scripts/with-sound-server.sh");
        const QString error = m_sound.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("PULSE_SERVER", m_sound.address().toLocal8Bit());

        m_folder = m_root.filePath("program") + "/";
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QFile::copy(VANTORIX_EXE, m_folder + "vantorix"));
        QVERIFY(QFile::copy(VANTORIX_HEADLESS_EXE, m_folder + "vantorix-headless"));
        for (const auto &[name, hz] :
             {std::pair{"Alpha.wav", 1109.0}, std::pair{"Bravo.wav", 1397.0}, std::pair{"Noon.wav", NoonHz}}) {
            Tone tone;
            tone.frequency = hz;
            tone.seconds = 1.5;
            QCOMPARE(writeTone(m_folder + name, tone), QString());
        }
        QVERIFY(writeBytes(m_folder + "Default.ply", "Alpha.wav\r\nBravo.wav\r\n"));

        Tone music;
        music.frequency = 523.0;
        music.seconds = 300;
        music.amplitude = 0.4;
        QCOMPARE(writeTone(m_root.filePath("music.wav"), music), QString());
        m_music.start("paplay", {"--property=vxtest.tag=music", "--volume=" + QString::number(MusicVolume),
                                 m_root.filePath("music.wav")});
        QVERIFY(m_music.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([] { return musicVolume() >= 0; }, 10000));
        // PipeWire gives a new stream the volume it remembers for the program: the listener sets it.
        if (musicVolume() != MusicVolume) {
            for (const auto &stream : soundServer::playbackStreams())
                if (stream.value("vxtest.tag") == "music")
                    QProcess::execute("pactl",
                                      {"set-sink-input-volume", stream.value("index"), QString::number(MusicVolume)});
        }
        QVERIFY(QTest::qWaitFor([] { return musicVolume() == MusicVolume; }, 10000));
    }

    void cleanupTestCase()
    {
        m_music.kill();
        m_music.waitForFinished(5000);
    }

    // A PC without a screen need not have the libraries of one: the program links neither Qt Gui nor Qt
    // Widgets (and so neither do playback, the ducking and the playlist it is made of).
    void linksNeitherQtGuiNorWidgets()
    {
        QProcess ldd;
        ldd.start("ldd", {VANTORIX_HEADLESS_EXE});
        QVERIFY(ldd.waitForFinished(10000) && ldd.exitCode() == 0);
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
        QVERIFY2(!libraries.contains("libQt6Gui") && !libraries.contains("libQt6Widgets"), libraries.constData());
    }

    // Nobody is there to choose a playlist: the program says why in one line and ends with 78, which the
    // service unit takes as "do not start again".
    void withoutAPlaylistItEndsWith78()
    {
        QVERIFY(writeSettings("[Settings]\nPlayListName=Gone.ply\n"));
        const std::unique_ptr<QProcess> program = start();
        QVERIFY(program->waitForFinished(20000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 78);
        const QString said = QString::fromLocal8Bit(program->readAllStandardError());
        QVERIFY2(said.contains("Nothing to play: the stored playlist \"Gone.ply\""), qPrintable(said));
    }

    // The stored playlist plays on its own, AutoPlay's mark off, the music ducked under each message and
    // given back between them; SIGTERM in the middle of a message ends it as Exit does.
    void playsDucksAndEndsOnSigterm()
    {
        QVERIFY(writeSettings("[Settings]\nAutoPlay=False\nMainLeft=1500\nMaxVol=100\nMinVol=20\n"
                              "OptMinutes=False\nOptSeconds=True\nPlayListName=Default.ply\nScrollPlayValue=1\n"));
        const std::unique_ptr<QProcess> program = start();
        // 5 s after the start, and the second message after the first and its pause.
        QVERIFY2(QTest::qWaitFor([] { return isDucked(musicVolume()); }, 20000), "the music was never ducked");
        QVERIFY2(QTest::qWaitFor([] { return musicVolume() == MusicVolume; }, 10000), "the music did not come back");
        QVERIFY2(QTest::qWaitFor([] { return isDucked(musicVolume()); }, 10000), "no second message");
        QCOMPARE(program->state(), QProcess::Running);

        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(15000));
        const QString said = QString::fromLocal8Bit(program->readAllStandardError());
        QVERIFY2(program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0, qPrintable(said));
        QCOMPARE(musicVolume(), MusicVolume);

        // The window's geometry stays as it was read; the rest as Exit writes it.
        const QByteArray settings = readBytes(settingsPath());
        for (const char *line :
             {"MainLeft=1500\n", "ScrollPlayValue=1\n", "MenuTimed=True\n", "PlayListName=Default.ply\n"})
            QVERIFY2(settings.contains(line), settings.constData());
        QVERIFY2(!settings.contains("MainWidth"), settings.constData());
        QCOMPARE(readBytes(m_folder + "Default.ply"), QByteArray("Alpha.wav\r\nBravo.wav\r\n"));
    }

    // A service stopped while the program still waits for a sound server that is not up yet (a boot
    // that ends early) ends it as Exit does, with status 0, which a service manager does not count as a
    // failure: said in one line, with no mixer chosen and no sound card missed.
    void aSigtermWhileWaitingForTheServerEndsIt()
    {
        QVERIFY(writeSettings("[Settings]\nPlayListName=Default.ply\n"));
        const std::unique_ptr<QProcess> program = start("unix:" + m_root.filePath("nowhere"));
        QByteArray said;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         said += program->readAllStandardError();
                         return said.contains("Waiting up to 30 s for the sound server");
                     },
                     10000),
                 said.constData());
        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(5000));
        said += program->readAllStandardError();
        QVERIFY2(program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0, said.constData());
        QCOMPARE(said.count("Ended while waiting for the sound server"), 1);
        for (const char *never : {"Mixer:", "Missing Sound Card"})
            QVERIFY2(!said.contains(never), said.constData());
    }

    // An announcement at a clock time is heard at that time, within a second, while the loop's pause runs.
    void anAnnouncementIsHeardOnTime()
    {
        QVERIFY(writeSettings("[Settings]\nPlayListName=Default.ply\nScrollPlayValue=99\nOptMinutes=True\n"
                              "OptSeconds=False\n"));
        // Playback starts 5 s after the program, the first message lasts 1.5 s: the pause runs by then.
        const QDateTime due = QDateTime::currentDateTime().addSecs(20);
        const QTime dueTime = due.time();
        QVERIFY(writeBytes(m_folder + "Schedule.ini",
                           "[Noon]\nFile=Noon.wav\nLate=now\nTime=" + dueTime.toString("HH:mm:ss").toLatin1() + "\n"));
        const auto removeSchedule = qScopeGuard([this] { QFile::remove(m_folder + "Schedule.ini"); });
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const QDateTime recordingFrom = QDateTime::currentDateTime();
        const qsizetype firstFrame = recorder.frames();
        const std::unique_ptr<QProcess> program = start();

        qsizetype heard = -1;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const qsizetype window = MonitorRecorder::rate / 50;
                         for (qsizetype f = firstFrame; f + window <= recorder.frames(); f += window)
                             if (recorder.toneLevel(NoonHz, f, window) > 0.1)
                                 return (heard = f) >= 0;
                         return false;
                     },
                     30000),
                 "the announcement was never heard");
        const QDateTime heardAt = recordingFrom.addMSecs((heard - firstFrame) * 1000 / MonitorRecorder::rate);
        qInfo("due %s, heard %s", qPrintable(due.toString("HH:mm:ss.zzz")),
              qPrintable(heardAt.toString("HH:mm:ss.zzz")));
        QDateTime dueWhole(due.date(), QTime(dueTime.hour(), dueTime.minute(), dueTime.second()));
        QVERIFY2(qAbs(dueWhole.msecsTo(heardAt)) < 1000, "heard more than a second off its time");

        // Its row once it has played to its end: when it was due, how late it began.
        const QString asRunPath = qEnvironmentVariable("XDG_STATE_HOME") + "/Vantorix/as-run/"
                                  + QDate::currentDate().toString(Qt::ISODate) + ".csv";
        const QByteArray row =
            ",message,Noon.wav,played,scheduled " + dueTime.toString("HH:mm:ss").toLatin1() + "; late ";
        QVERIFY2(QTest::qWaitFor([&] { return readBytes(asRunPath).contains(row); }, 10000),
                 readBytes(asRunPath).constData());
        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(15000));
    }

    // With a loudness target, two messages recorded 20 dB apart are heard alike at the sink from their
    // second play on (the first may come as recorded while it is measured); turned off, as recorded again.
    void messagesAreEvenedOut()
    {
        // Tones near 1 kHz, which the loudness weighting takes alike, 20 dB apart, the quiet one with room to
        // be raised under the peak ceiling.
        for (const auto &[name, hz, amplitude] :
             {std::tuple{"Loud.wav", 1000.0, 0.3}, std::tuple{"Quiet.wav", 1100.0, 0.03}}) {
            Tone tone;
            tone.frequency = hz;
            tone.seconds = 1.5;
            tone.amplitude = amplitude;
            QCOMPARE(writeTone(m_folder + name, tone), QString());
        }
        QVERIFY(writeBytes(m_folder + "Even.ply", "Loud.wav\r\nQuiet.wav\r\n"));
        QVERIFY(writeSettings("[Settings]\nPlayListName=Even.ply\nOptMinutes=False\nOptSeconds=True\n"
                              "ScrollPlayValue=1\n"));
        QVERIFY(writeBytes(m_folder + "Schedule.ini", "[Sound]\nLoudness=-18\n"));
        const auto removeSchedule = qScopeGuard([this] { QFile::remove(m_folder + "Schedule.ini"); });
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const std::unique_ptr<QProcess> program = start();

        const QString asRunPath = qEnvironmentVariable("XDG_STATE_HOME") + "/Vantorix/as-run/"
                                  + QDate::currentDate().toString(Qt::ISODate) + ".csv";
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QByteArray rows = readBytes(asRunPath);
                         return rows.contains(",message,Loud.wav,played,gain -")
                                && rows.contains(",message,Quiet.wav,played,gain +");
                     },
                     40000),
                 readBytes(asRunPath).constData());
        // The loudest tenth of a second of each in the next round (two messages, each with its pause of about
        // 2.5 s): the middle of its play.
        auto nextRound = [&] {
            const qsizetype from = recorder.frames();
            (void)QTest::qWaitFor([&] { return recorder.frames() >= from + 10 * MonitorRecorder::rate; }, 20000);
            double loud = 0, quiet = 0;
            const qsizetype window = MonitorRecorder::rate / 10;
            for (qsizetype frame = from; frame + window <= recorder.frames(); frame += window / 2) {
                loud = std::max(loud, recorder.toneLevel(1000.0, frame, window));
                quiet = std::max(quiet, recorder.toneLevel(1100.0, frame, window));
            }
            return 20 * std::log10(loud / quiet);
        };
        const double evened = nextRound();
        qInfo("evened out: %.2f dB apart", evened);
        QVERIFY2(qAbs(evened) < 1.0, qPrintable(QString("%1 dB apart").arg(evened)));

        QVERIFY(writeBytes(m_folder + "Schedule.ini", "[Sound]\nLoudness=off\n"));
        QTest::qWait(3000); // read again within 2 s
        const double asRecorded = nextRound();
        qInfo("as recorded: %.2f dB apart", asRecorded);
        QVERIFY2(qAbs(asRecorded - 20.0) < 1.0, qPrintable(QString("%1 dB apart").arg(asRecorded)));

        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(15000));
    }

    // A box that only informs is answered at once; one where the run waits for a Retry is retried after
    // the wait, logged once however often it comes back, and answered Cancel once the program ends.
    void boxesBecomeLogLines()
    {
        LoggedBoxes boxes(std::chrono::milliseconds(50));
        QStringList lines;
        static QStringList *captured = nullptr;
        captured = &lines;
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (QByteArray(context.category) == "vx.box")
                    captured->append(text);
            });

        QCOMPARE(boxes.show(nullptr, "No message selected!", BoxButtons::Ok, BoxIcon::None, "Select or Add Message"),
                 BoxAnswer::Ok);
        for (int retry = 0; retry < 3; ++retry)
            QCOMPARE(boxes.show(nullptr, "CD Player is not ready. Check disc.", BoxButtons::RetryCancel, BoxIcon::None,
                                "Disc Error"),
                     BoxAnswer::Retry);
        QCOMPARE(boxes.show(nullptr, "Replace?", BoxButtons::YesNo, BoxIcon::Question, "Save"), BoxAnswer::No);
        LoggedBoxes slow(std::chrono::seconds(60));
        QTimer::singleShot(10, [&slow] { slow.cancelAll(); });
        QCOMPARE(
            slow.show(nullptr, "No loaded CD was detected.", BoxButtons::RetryCancel, BoxIcon::None, "No CD Found"),
            BoxAnswer::Cancel);
        qInstallMessageHandler(previous);

        QCOMPARE(lines, (QStringList{"\"Select or Add Message\": No message selected! (answered OK)",
                                     "\"Disc Error\": CD Player is not ready. Check disc. (retried every 50 ms)",
                                     "\"Save\": Replace? (declined)",
                                     "\"No CD Found\": No loaded CD was detected. (retried every 60 s)"}));
    }
};

VX_TEST_MAIN(TestHeadless)
#include "test_headless.moc"
