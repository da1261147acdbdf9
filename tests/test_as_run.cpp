/*
 * Tests the as-run log, a CSV file for each day with a line for each item played, from the log
 * class alone up to the finished program. The first tests write entries directly or through
 * controls on fake devices; the next load the real program on the sound server and compare the log
 * with a recording of the sink; the last run the executable as a process and read its report.
 * XDG_STATE_HOME decides where a log goes, so tests that load or start the program set it first,
 * through a StateHome or the child's environment. Helpers turn log lines and recorded frames into
 * wall-clock milliseconds, which makes the two comparable.
 */
#include "platform/settings/SettingsStore.h"
#include "support/CdImageFixtures.h"
#include "support/FakeMediaDevice.h"
#include "support/Files.h"
#include "support/RealProgram.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include "app/frmMain.h"
#include "playback/AsRunLog.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"

#include <QProcess>
#include <QSignalSpy>

#include <csignal>

using namespace vx;
using namespace vx::test;

namespace {

constexpr int Rate = MonitorRecorder::rate;

// Points the as-run log of everything made from now on at a folder of its own.
class StateHome {
public:
    // Without a path the log goes to a temporary folder; a test may pass a path that cannot serve
    // as one. The tests declare this object before the program, so the program is both made and
    // destroyed while the variable points here.
    explicit StateHome(const QString &path = {}) : m_saved(qgetenv("XDG_STATE_HOME"))
    {
        m_path = path.isEmpty() ? m_dir.path() : path;
        qputenv("XDG_STATE_HOME", m_path.toLocal8Bit());
    }
    ~StateHome() { qputenv("XDG_STATE_HOME", m_saved); }
    QString logFolder() const { return m_path + "/Vantorix/as-run"; }
    QString today() const { return logFolder() + "/" + QDate::currentDate().toString(Qt::ISODate) + ".csv"; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_saved;
};

// The records of a log file after its header, split at commas (the items here have none).
QList<QStringList> records(const QString &path)
{
    QList<QStringList> result;
    // Empty content splits into a single piece and gives no records, so a test can poll before the
    // log has a line. A header with one record gives three pieces, of which the middle one stays;
    // a last line without its line break is dropped too.
    QByteArrayList lines = readBytes(path).split('\n');
    if (lines.size() < 2)
        return result;
    lines.removeFirst(); // the header
    lines.removeLast();  // after the last line break
    // The split at the line feed leaves a carriage return at the end of each line, which
    // chopped(1) takes off.
    for (const QByteArray &line : lines)
        result << QString::fromUtf8(line.chopped(1)).split(',');
    return result;
}

qint64 msOf(const QString &time)
{
    // The text carries its offset from UTC, so the result can be compared with
    // currentMSecsSinceEpoch() in any time zone.
    return QDateTime::fromString(time, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Wall-clock times of what the monitor recorded, from the frames counted while the test waits.
struct MonitorClock {
    MonitorRecorder &recorder;
    // Pairs of a wall-clock time and the frames recorded by then, in the order taken, so both
    // numbers do not fall along the list.
    QList<QPair<qint64, qsizetype>> samples;

    // Returns true so that it can stand in the condition of a QTRY macro and take a sample at each
    // poll.
    bool sample()
    {
        samples.append({QDateTime::currentMSecsSinceEpoch(), recorder.frames()});
        return true;
    }
    qint64 msAt(qsizetype frame) const
    {
        // The first sample that already holds the frame is moved back by the frames beyond it.
        // With 44100 frames at 5000 ms, frame 22050 came at 5000 - 500 = 4500 ms. A frame later
        // than the last sample has no time and gives -1.
        for (const auto &[ms, frames] : samples)
            if (frames >= frame)
                return ms - (frames - frame) * 1000 / Rate;
        return -1;
    }
    // The span in which the tone was heard: its first and its last loud 10 ms, as wall-clock times.
    QPair<qint64, qint64> heard(double frequency) const
    {
        // 441 frames, which is 10 ms. So short a window resolves about 100 Hz, so tones to be told
        // apart here should differ by more than 200 Hz.
        const qsizetype window = Rate / 100;
        qsizetype first = -1, last = -1;
        for (qsizetype frame = 0; frame + window <= recorder.frames(); frame += window) {
            if (recorder.toneLevel(frequency, frame, window) > 0.1) {
                if (first < 0)
                    first = frame;
                // The end of the window, not its start, so that the span includes the last loud 10
                // ms. A quiet gap inside the tone does not end the span.
                last = frame + window;
            }
        }
        // A tone that was not heard gives -1 at both ends, which the callers rule out by asking
        // for a time above 0.
        return {first < 0 ? -1 : msAt(first), last < 0 ? -1 : msAt(last)};
    }
};

void writePlaylist(const QString &folder, const QStringList &entries)
{
    // The folder must end with its separator, as the name is simply appended. Each entry, the last
    // included, ends with a line break.
    writeBytes(folder + "Default.ply", (entries.join("\r\n") + "\r\n").toUtf8());
}

// Counts the warnings that name the as-run log while it lives.
class LogWarnings {
public:
    // The list of seen warnings is static and outlives the object, so a test clears it before
    // making one and can still read it afterwards.
    LogWarnings() { m_previous = qInstallMessageHandler(&LogWarnings::handle); }
    ~LogWarnings() { qInstallMessageHandler(m_previous); }
    static inline QStringList seen;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // A warning about the log is kept here and not printed; other messages go on to the
        // handler that was installed before.
        if (type == QtWarningMsg && text.contains("as-run"))
            seen << text;
        else if (m_previous)
            m_previous(type, context, text);
    }
    // Static because Qt takes a plain function as handler. Two of these objects must not live at
    // once: the second would save handle() itself as the previous handler, and the next ordinary
    // message would call it without end.
    static inline QtMessageHandler m_previous = nullptr;
};

QString exe()
{
    return QStringLiteral(VANTORIX_EXE);
}

// The program run with `arguments` and no display: standard output, standard error, exit status.
struct Run {
    QString out, err;
    // Stays -1 when the program did not start, crashed or ran out of time, so such a run matches
    // neither of the expected statuses 0 and 2.
    int status = -1;
};
Run runProgram(const QStringList &arguments, const QString &stateHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own main sets the offscreen platform, which a child would inherit. With all three
    // removed, a run that tried to open a window would have no display to open it on.
    for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(display);
    env.insert("XDG_STATE_HOME", stateHome);
    process.setProcessEnvironment(env);
    process.start(exe(), arguments);
    Run run;
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.status = process.exitCode();
    return run;
}

} // namespace

// Each test makes its own folders, logs and settings, so none relies on what another left behind.
class TestAsRun : public QObject {
    Q_OBJECT
private slots:
    // Each item is one CSV record in the file of the day it started, the header once; days past 400
    // are removed, other files of the folder are not.
    void recordsGoToTheirDayAndOldDaysGo()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("as-run");
        const QDate today = QDate::currentDate();
        const auto day = [&](int back) { return asRun::dayFile(folder, today.addDays(-back)); };
        // The two sides of the limit, 401 and 400 days back, and yesterday. They exist before the
        // log is made, so the check holds whether old days go at its making or at its first line.
        for (int back : {401, 400, 1})
            QVERIFY(writeBytes(day(back), "start,end,kind,item,result,detail\r\n"));
        // Only the log's own day files: not a person's notes, nor a copy of a day that a copy program made.
        const QStringList others = {"/notes.csv", "/" + today.addDays(-401).toString(Qt::ISODate) + " notes.csv",
                                    "/" + today.addDays(-401).toString(Qt::ISODate) + ".sync-conflict-X.csv"};
        for (const QString &other : others)
            QVERIFY(writeBytes(folder + other, "mine\n"));

        AsRunLog log("/opt/shop/", folder);
        const QDateTime start(today, QTime(21, 45, 0, 250));
        // Two entries with the same header expected once. The first item is given with the program
        // folder in front, which must be gone in the file, and has quotes and a comma, so its
        // field is quoted and the inner quotes are doubled.
        log.write({start, start.addMSecs(1500), "message", log.messageItem("/opt/shop/Say \"hi\", please.wav"),
                   "played", ""});
        log.write({start.addSecs(2), start.addSecs(2), "message", "Gone.wav", "failed", "file not found"});

        // Taken from the log's own formatting, so the expected text holds in whatever zone the
        // test runs; the pattern further down checks separately that it looks like +01:00.
        const QString offset = asRun::timeText(start).right(6);
        const QString date = today.toString(Qt::ISODate);
        QCOMPARE(QString::fromUtf8(readBytes(day(0))),
                 QString("start,end,kind,item,result,detail\r\n"
                         "%1T21:45:00.250%2,%1T21:45:01.750%2,message,\"Say \"\"hi\"\", please.wav\",played,\r\n"
                         "%1T21:45:02.250%2,%1T21:45:02.250%2,message,Gone.wav,failed,file not found\r\n")
                     .arg(date, offset));
        QVERIFY(QRegularExpression("^[+-]\\d\\d:\\d\\d$").match(offset).hasMatch());
        QVERIFY(!QFile::exists(day(401)));
        QVERIFY(QFile::exists(day(400)));
        QVERIFY(QFile::exists(day(1)));
        for (const QString &other : others)
            QVERIFY2(QFile::exists(folder + other), qPrintable(other));
    }

    // A full disk: the line that does not fit leaves nothing of itself, and costs one warning until the
    // log can be written again.
    void aFullDiskLeavesNoHalfLine()
    {
        QTemporaryDir dir;
        AsRunLog log("", dir.path());
        const QDateTime start = QDateTime::currentDateTime();
        const AsRunEntry entry{start, start.addSecs(1), "message", "Hello.wav", "played", ""};
        // One whole line goes in first, which leaves a header and a record to compare with after
        // the failed writes.
        log.write(entry);
        const QString path = asRun::dayFile(dir.path(), start.date());
        const QByteArray before = readBytes(path);

        LogWarnings::seen.clear();
        {
            // The inner block ends both the limit and the counting before the file is read and
            // written again. Each start time alone takes 29 characters, so with 20 bytes of room a
            // part of the line would fit but not the whole.
            LogWarnings warnings;
            FileSizeLimit full(rlim_t(before.size() + 20));
            QVERIFY(full.active());
            log.write(entry);
            // The second failure must add no further warning.
            log.write(entry);
        }
        QCOMPARE(readBytes(path), before);
        QCOMPARE(LogWarnings::seen.size(), 1);
        QVERIFY2(LogWarnings::seen[0].contains(path), qPrintable(LogWarnings::seen[0]));

        // With the limit gone the log must go on by itself. Two records are then the first one and
        // this one; the two failed writes left none.
        log.write(entry);
        QCOMPARE(records(path).size(), 2);
    }

    // Plays that a broken-off stream, Stop or the end of the session end, and a play of a file that is
    // not there; the disc test, which names no track, is no item.
    void eachWayAPlayEnds()
    {
        QTemporaryDir dir;
        // The devices are fakes, so these four bytes will do. What matters is that the file
        // exists, while Gone.wav does not.
        QVERIFY(writeBytes(dir.filePath("Hello.wav"), "RIFF"));
        // The program folder as the system gives it, without a separator at its end.
        auto log = std::make_shared<AsRunLog>(dir.path(), dir.filePath("log"));
        FakeDevices devices;
        devices.cdTracks = 3;
        // Holds the devices by reference, which works because the controls live in the inner block
        // and are gone before the devices.
        auto factory = [&devices](DeviceType type) { return devices.make(type); };
        {
            MMControl wave(factory);
            MMControl cd(factory);
            wave.setAsRunLog(log);
            cd.setAsRunLog(log);
            cd.setDeviceType(DeviceType::CDAudio);
            cd.run(MMControl::Command::Open);
            cd.run(MMControl::Command::Play); // the disc test
            cd.run(MMControl::Command::Stop);
            // With a starting track set, the play has a name for the log. The failure reported two
            // lines below then ends it as broken off, not as stopped.
            cd.setFrom(2);
            cd.run(MMControl::Command::Play);
            devices.latest("CDAudio")->finish(mci::NotifyFailure);
            wave.setDeviceType(DeviceType::WaveAudio);
            wave.setFileName(dir.filePath("Hello.wav"));
            wave.run(MMControl::Command::Open);
            wave.run(MMControl::Command::Play);
            wave.run(MMControl::Command::Stop);
            wave.run(MMControl::Command::Close);
            wave.setFileName(dir.filePath("Gone.wav"));
            wave.run(MMControl::Command::Open);
            // The Open before this found no file, and the Play after it must still leave one
            // failed line.
            wave.run(MMControl::Command::Play);
            cd.setFrom(3);
            cd.run(MMControl::Command::Play);
        } // the session ends with track 3 playing

        QList<QStringList> lines = records(asRun::dayFile(dir.filePath("log"), QDate::currentDate()));
        // The start and end times differ at each run, so they are cut off before the comparison.
        for (QStringList &line : lines)
            line = line.mid(2);
        QCOMPARE(lines, (QList<QStringList>{{"cd-track", "Track 2", "failed", "the play broke off"},
                                            {"message", "Hello.wav", "stopped", ""},
                                            {"message", "Gone.wav", "failed", "file not found"},
                                            {"cd-track", "Track 3", "stopped", ""}}));
    }

    // A playlist of good, missing and damaged messages: each is a line, the good ones as the sink's
    // monitor heard them, the others with their reason.
    void messagesAreLoggedAsHeard()
    {
        REQUIRE_SOUND_SERVER(soundServer::unavailableReason());
        // Nearly 600 Hz apart, well beyond what the 10 ms windows of heard() need to tell them
        // apart.
        constexpr double HelloHz = 1201.0, ByeHz = 1789.0;
        StateHome state;
        RealProgram program;
        Tone hello{HelloHz, 1.0};
        Tone bye{ByeHz, 0.8};
        WRITE_FIXTURE(writeTone(program.folder + "Hello.wav", hello));
        WRITE_FIXTURE(writeTone(program.folder + "Bye.wav", bye));
        WRITE_FIXTURE(writeDamaged(program.folder + "Damaged.wav"));
        writePlaylist(program.folder, {"Hello.wav", "Missing.wav", "Damaged.wav", "Bye.wav"});
        program.setting(settings::ScrollPlayValue, "0");
        frmMain &w = program.load();
        MonitorRecorder recorder;
        // The recording must run before Start, or the beginning of the first message would be
        // missing and its logged start could not be checked.
        QCOMPARE(recorder.start(), QString());
        MonitorClock clock{recorder, {}};
        clock.sample();

        w.playback().cmdStartClick();
        // sample() stands first in the condition, so the clock gets a point at each poll even
        // while the log is short. More than four lines do no harm, as the first four are looked
        // at.
        QTRY_VERIFY_WITH_TIMEOUT(clock.sample() && records(state.today()).size() >= 4, 30000);
        w.playback().cmdStopClick();

        const QList<QStringList> lines = records(state.today());
        QCOMPARE(lines[0].mid(2), (QStringList{"message", "Hello.wav", "played", ""}));
        // The reason is left out of this comparison and checked by its beginning, since more text
        // may follow it.
        QCOMPARE(lines[1].mid(2, 3), (QStringList{"message", "Missing.wav", "failed"}));
        QVERIFY2(lines[1][5].startsWith("file not found"), qPrintable(lines[1][5]));
        QCOMPARE(lines[2].mid(2, 3), (QStringList{"message", "Damaged.wav", "failed"}));
        QVERIFY2(lines[2][5].startsWith("not a playable wave file"), qPrintable(lines[2][5]));
        QCOMPARE(lines[3].mid(2), (QStringList{"message", "Bye.wav", "played", ""}));
        // An item that failed took no playing time, so its two times must lie close together.
        for (int i : {1, 2})
            QVERIFY(qAbs(msOf(lines[i][1]) - msOf(lines[i][0])) < 50);

        // Compares two independent clocks: the log's times and the times at which the recording
        // held the tone. The differences are printed on success too, so that a drift towards the
        // limit can be seen.
        for (const auto &[line, hz] : {std::pair{lines[0], HelloHz}, std::pair{lines[3], ByeHz}}) {
            const auto [heardFrom, heardTo] = clock.heard(hz);
            const qint64 logFrom = msOf(line[0]), logTo = msOf(line[1]);
            qInfo("%s: logged %lld ms before it was heard, ended %lld ms after", qPrintable(line[3]),
                  heardFrom - logFrom, logTo - heardTo);
            // The monitor hears a message a little after it is sent, hence 250 ms of room in
            // either direction. The check above 0 turns away a tone that was not found.
            QVERIFY2(heardFrom > 0 && qAbs(heardFrom - logFrom) <= 250, qPrintable(line.join(',')));
            QVERIFY2(heardTo > 0 && qAbs(heardTo - logTo) <= 250, qPrintable(line.join(',')));
        }
    }

    // A CD run: its tracks and messages in order, the one Stop cut short as stopped; the disc tests
    // at start-up are no items; a disc gone by the next Start fails with why.
    void cdRunLogsItsTracks()
    {
        REQUIRE_SOUND_SERVER(soundServer::unavailableReason());
        StateHome state;
        RealProgram program;
        const QString disc = program.root.filePath("disc.cue");
        program.setting(settings::CDDevice, disc);
        // The tones of the disc are not measured here; the tracks need to be short, so that the
        // first ends by itself and the second is still playing when Stop comes.
        WRITE_FIXTURE(writeCdImage(disc, {{2903.0, 150, false, 0.5}, {3307.0, 150, false, 0.5}}));
        WRITE_FIXTURE(writeTone(program.folder + "Hello.wav", Tone{1567.0, 0.5}));
        writePlaylist(program.folder, {"Hello.wav"});
        program.setting(settings::MenuAlternate, "True");
        program.setting(settings::ScrollPlayValue, "1");
        frmMain &w = program.load();
        // Makes sure the setting arrived: the order of lines expected at the end, track, message,
        // track, depends on it.
        QVERIFY(w.mnuAlternate->isChecked());

        w.playback().cmdStartClick();
        // Two lines mean that the first track and the message are over. Anything logged by the
        // disc tests at start-up would come before them and spoil the list compared at the end.
        QTRY_VERIFY_WITH_TIMEOUT(records(state.today()).size() == 2, 20000);
        QTest::qWait(300); // track 2 plays
        w.playback().cmdStopClick();

        // An image is two files, the sheet and its data, and both go, so the next Start finds no
        // disc.
        QVERIFY(QFile::remove(disc) && QFile::remove(binPathFor(disc)));
        w.playback().cmdStartClick(); // "Disc Error", answered Cancel
        // The box is answered by the test's own message boxes, so the click above returns with no
        // one at the screen.
        QCOMPARE(program.boxes.shown.size(), 1);

        QList<QStringList> lines = records(state.today());
        QCOMPARE(lines.size(), 4);
        // The reason must be read before the lines are cut down to three fields below.
        QVERIFY2(lines[3][5].startsWith("file not found") && lines[3][5].contains("disc.cue"), qPrintable(lines[3][5]));
        for (QStringList &line : lines)
            line = line.mid(2, 3);
        QCOMPARE(lines, (QList<QStringList>{{"cd-track", "Track 1", "played"},
                                            {"message", "Hello.wav", "played"},
                                            {"cd-track", "Track 2", "stopped"},
                                            {"cd-track", "Track 1", "failed"}}));
    }

    // With a log that cannot be written, the messages play as ever, and the program says so once.
    void anUnwritableLogLeavesPlaybackAlone()
    {
        REQUIRE_SOUND_SERVER(soundServer::unavailableReason());
        constexpr double FirstHz = 1303.0, SecondHz = 1907.0;
        QTemporaryDir dir;
        // A file in the folder's place stops the log even for a user whom permissions do not hold
        // back, such as root in a container.
        QVERIFY(writeBytes(dir.filePath("state"), "a file where the folder should be"));
        StateHome state(dir.filePath("state"));
        RealProgram program;
        WRITE_FIXTURE(writeTone(program.folder + "First.wav", Tone{FirstHz, 0.6}));
        WRITE_FIXTURE(writeTone(program.folder + "Second.wav", Tone{SecondHz, 0.6}));
        writePlaylist(program.folder, {"First.wav", "Second.wav"});
        program.setting(settings::ScrollPlayValue, "0");
        frmMain &w = program.load();
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());

        LogWarnings::seen.clear();
        LogWarnings warnings;
        // There is no log to poll here, so the control's own signal tells when both messages are
        // over.
        QSignalSpy done(w.playbackControls().mmcontrol1, &MMControl::Done);
        w.playback().cmdStartClick();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        w.playback().cmdStopClick();

        // toneSeconds() counts in steps of about 23 ms. A 0.6 s tone fills at least 24 whole
        // windows wherever it falls, about 0.56 s, so 0.5 leaves a margin and still catches a
        // message that was cut short.
        QVERIFY2(recorder.toneSeconds(FirstHz, 0.1) > 0.5, "the first message was not heard whole");
        QVERIFY2(recorder.toneSeconds(SecondHz, 0.1) > 0.5, "the second message was not heard whole");
        // The failing log must not interrupt the playing with a message box; one warning for both
        // messages is all it may cost.
        QVERIFY(program.boxes.shown.isEmpty());
        QCOMPARE(LogWarnings::seen.size(), 1);
    }

    // The real program killed in the middle of a message: the items before it are whole lines, the one
    // in progress is missing. The report answers while the program runs.
    void aKilledProgramLeavesWholeLines()
    {
        REQUIRE_SOUND_SERVER(soundServer::unavailableReason());
        StateHome state;
        QTemporaryDir root;
        const QString folder = root.filePath("program") + "/";
        QVERIFY(QDir().mkpath(folder));
        // The program runs from a copy, so that its own folder is the one holding these messages
        // and this playlist.
        QVERIFY(QFile::copy(exe(), folder + "vantorix"));
        WRITE_FIXTURE(writeTone(folder + "Short.wav", Tone{2203.0, 0.3}));
        // At 30 s it is far from over when the kill comes, even after the report has run; the low
        // amplitude keeps it quiet.
        WRITE_FIXTURE(writeTone(folder + "Long.wav", Tone{2411.0, 30.0, 44100, 2, SF_FORMAT_PCM_16, 0.05}));
        writePlaylist(folder, {"Short.wav", "Missing.wav", "Long.wav"});
        QVERIFY(SettingsStore(root.filePath("config"))
                    .save({{settings::AutoPlay, "True"},
                           {settings::PlaylistName, "Default.ply"},
                           {settings::ScrollPlayValue, "0"}}));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The settings saved above reach the program through this variable. The log's folder needs
        // no line here, since StateHome has set it in the environment the child inherits.
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(folder + "vantorix");
        QVERIFY(program.waitForStarted(10000));
        const auto longPlays = [] {
            // A stream for the long message means that the two items before it in the playlist are
            // done, so their lines are due in the log.
            for (const auto &stream : soundServer::playbackStreams())
                if (stream.value("media.name").contains("Long.wav"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(longPlays(), 30000); // AutoPlay after five seconds, then the playlist
        QTest::qWait(500);

        // The report reads the same state folder while the other process still has its log in use.
        // The check after it proves that the program had not ended by itself in the meantime.
        const Run report = runProgram({"--report"}, qEnvironmentVariable("XDG_STATE_HOME"));
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(10000));

        const QByteArray bytes = readBytes(state.today());
        // A half-written record would leave the file without this ending.
        QVERIFY2(bytes.endsWith("\r\n"), bytes.constData());
        const QList<QStringList> lines = records(state.today());
        // Two lines for three playlist entries: the message that was playing when the program died
        // has none.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].mid(2, 3), (QStringList{"message", "Short.wav", "played"}));
        QCOMPARE(lines[1].mid(2, 3), (QStringList{"message", "Missing.wav", "failed"}));

        QCOMPARE(report.status, 0);
        // The header, two items and the empty piece after the last line break make four. The rows
        // come by name, so Missing stands before Short although it was played after it.
        const QStringList rows = report.out.split("\r\n");
        QVERIFY2(rows.size() == 4 && rows[1].startsWith("Missing.wav,message,0,1,0.000,")
                     && rows[2].startsWith("Short.wav,message,1,0,"),
                 qPrintable(report.out + report.err));
    }

    // The rows go with the day files that reportSumsTheDays() writes. The last column says whether
    // the bad line of 2026-12-03 must be mentioned on standard error.
    void reportSumsTheDays_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("warns");

        const QString header = "item,kind,plays,failures,seconds_played,first,last,skips\r\n";
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Plain text order would put Track 10 before Track 2 and the quoted name ahead of the
        // others; the expected order counts numbers as numbers and passes over the quote.
        QTest::newRow("one day, items as people sort them")
            << QStringList{"--report", "2026-12-01", "2026-12-01"}
            << header
                   + "Closing.wav,message,1,0,18.000,2026-12-01T21:45:00.250+01:00,2026-12-01T21:45:00.250+01:00,0\r\n"
                     "\"Say \"\"hi\"\", please.wav\",message,0,1,0.000,2026-12-01T12:00:00.000+01:00,"
                     "2026-12-01T12:00:00.000+01:00,0\r\n"
                     "Track 2,cd-track,1,0,120.500,2026-12-01T09:00:00.000+01:00,2026-12-01T09:00:00.000+01:00,0\r\n"
                     "Track 10,cd-track,1,0,180.000,2026-12-01T10:00:00.000+01:00,2026-12-01T10:00:00.000+01:00,0\r\n"
            << false;
        // Closing.wav has two plays of 18 s and a stop after 5 s, which makes 2 plays and 41 s.
        // The skip stands last in its file but began at 21:50, so the last time stays the 22:00 of
        // the stop.
        QTest::newRow("two days: a stop adds its seconds, not a play; a skip neither")
            << QStringList{"--report", "2026-12-01", "2026-12-02"}
            << header
                   + "Closing.wav,message,2,0,41.000,2026-12-01T21:45:00.250+01:00,2026-12-02T22:00:00.000+01:00,1\r\n"
                     "\"Say \"\"hi\"\", please.wav\",message,1,1,3.000,2026-12-01T12:00:00.000+01:00,"
                     "2026-12-02T12:00:00.000+01:00,0\r\n"
                     "Track 2,cd-track,1,0,120.500,2026-12-01T09:00:00.000+01:00,2026-12-01T09:00:00.000+01:00,0\r\n"
                     "Track 10,cd-track,1,0,180.000,2026-12-01T10:00:00.000+01:00,2026-12-01T10:00:00.000+01:00,0\r\n"
            << false;
        // The bad line costs nothing but itself: the failure after it in the same file is still
        // counted, and the report still ends with status 0.
        QTest::newRow("a line that is not the log's is skipped and said")
            << QStringList{"--report", "2026-12-03", "2026-12-03"}
            << header
                   + "Closing.wav,message,0,1,0.000,2026-12-03T21:45:00.000+01:00,2026-12-03T21:45:00.000+01:00,0\r\n"
            << true;
        QTest::newRow("today without dates") << QStringList{"--report"}
                                             << header + "Welcome.wav,message,1,0,2.000," + today
                                                    + "T08:00:00.000+00:00," + today + "T08:00:00.000+00:00,0\r\n"
                                             << false;
        // One date opens a span that runs to today, so both the day named and today's file are in
        // the sum, along with the warning about the bad line.
        QTest::newRow("from a day to today")
            << QStringList{"--report", "2026-12-03"}
            << header
                   + "Closing.wav,message,0,1,0.000,2026-12-03T21:45:00.000+01:00,2026-12-03T21:45:00.000+01:00,0\r\n"
                   + "Welcome.wav,message,1,0,2.000," + today + "T08:00:00.000+00:00," + today
                   + "T08:00:00.000+00:00,0\r\n"
            << true;
        // An empty span is no error: the header comes alone, without a warning.
        QTest::newRow("days without a log") << QStringList{"--report", "2026-11-01", "2026-11-30"} << header << false;
    }

    // The report sums the days asked for, whatever else the folder holds; it needs no display.
    void reportSumsTheDays()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QFETCH(bool, warns);
        QTemporaryDir state;
        const QString folder = state.filePath("Vantorix/as-run/");
        const QByteArray header = "start,end,kind,item,result,detail\r\n";
        QVERIFY(
            writeBytes(folder + "2026-12-01.csv",
                       header
                           + "2026-12-01T09:00:00.000+01:00,2026-12-01T09:02:00.500+01:00,cd-track,Track 2,played,\r\n"
                             "2026-12-01T10:00:00.000+01:00,2026-12-01T10:03:00.000+01:00,cd-track,Track 10,played,\r\n"
                             "2026-12-01T12:00:00.000+01:00,2026-12-01T12:00:00.000+01:00,message,"
                             "\"Say \"\"hi\"\", please.wav\",failed,file not found\r\n"
                             "2026-12-01T21:45:00.250+01:00,2026-12-01T21:45:18.250+01:00,message,Closing.wav,"
                             "played,\r\n"));
        QVERIFY(writeBytes(folder + "2026-12-02.csv",
                           header
                               + "2026-12-02T12:00:00.000+01:00,2026-12-02T12:00:03.000+01:00,message,"
                                 "\"Say \"\"hi\"\", please.wav\",played,\r\n"
                                 "2026-12-02T21:45:00.100+01:00,2026-12-02T21:45:18.100+01:00,message,Closing.wav,"
                                 "played,\r\n"
                                 "2026-12-02T22:00:00.000+01:00,2026-12-02T22:00:05.000+01:00,message,Closing.wav,"
                                 "stopped,\r\n"
                                 "2026-12-02T21:50:00.000+01:00,2026-12-02T21:50:00.000+01:00,message,Closing.wav,"
                                 "skipped,playback was stopped\r\n"));
        // The first line has three fields where a record has six.
        QVERIFY(writeBytes(folder + "2026-12-03.csv",
                           header
                               + "not,a,line\r\n"
                                 "2026-12-03T21:45:00.000+01:00,2026-12-03T21:45:00.000+01:00,message,Closing.wav,"
                                 "failed,not a playable wave file\r\n"));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Named and dated by the day of the run, so the rows without an end date find it whenever
        // the test runs.
        QVERIFY(writeBytes(folder + today + ".csv", header
                                                        + (today + "T08:00:00.000+00:00," + today
                                                           + "T08:00:02.000+00:00,message,Welcome.wav,played,\r\n")
                                                              .toUtf8()));
        // Its name is no date, so neither its content nor a warning about it may show up in the
        // report.
        QVERIFY(writeBytes(folder + "notes.csv", "Track 1,not a day\r\n"));
        // Copies of a day beside it, as a copy program or a person leaves them, are not that day again.
        for (const char *copy : {"2026-12-01.sync-conflict-20261201-101010-ABCDEFG.csv", "2026-12-01 copy.csv"})
            QVERIFY(QFile::copy(folder + "2026-12-01.csv", folder + copy));

        const Run run = runProgram(arguments, state.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, expected);
        // Compares both ways: the warning must be there when it is expected and absent when the
        // span leaves that day out.
        QCOMPARE(run.err.contains("2026-12-03.csv: 1 line"), warns);
    }

    // Head office runs the report over one shop's folder, gathered beside its own log; the option may
    // stand before or after the dates.
    void reportReadsTheFolderGiven()
    {
        QTemporaryDir state;
        const QByteArray header = "start,end,kind,item,result,detail\r\n";
        // The program's own log has an item on the same day. If the option were ignored, Own.wav
        // would appear in the output.
        QVERIFY(writeBytes(state.filePath("Vantorix/as-run/2026-12-01.csv"),
                           header
                               + "2026-12-01T09:00:00.000+01:00,2026-12-01T09:00:02.000+01:00,message,Own.wav,"
                                 "played,\r\n"));
        const QString shop = state.filePath("head-office/as-run/shop-1");
        QVERIFY(writeBytes(shop + "/2026-12-01.csv",
                           header
                               + "2026-12-01T10:00:00.000+01:00,2026-12-01T10:00:05.000+01:00,message,Shop.wav,"
                                 "played,\r\n"));
        const QString expected = "item,kind,plays,failures,seconds_played,first,last,skips\r\n"
                                 "Shop.wav,message,1,0,5.000,2026-12-01T10:00:00.000+01:00,"
                                 "2026-12-01T10:00:00.000+01:00,0\r\n";
        // The second form has a single date and so runs to today. The folder holds one day, which
        // makes the expected text the same for both.
        for (const QStringList &arguments : {QStringList{"--report", "--folder", shop, "2026-12-01", "2026-12-01"},
                                             QStringList{"--report", "2026-12-01", "--folder=" + shop}}) {
            const Run run = runProgram(arguments, state.path());
            QCOMPARE(run.status, 0);
            QCOMPARE(run.out, expected);
        }
    }

    void wordsTheProgramRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown word") << QStringList{"--verbose"} << "unknown argument '--verbose'";
        // QApplication takes options it knows out of the arguments, so this row passes only if the
        // words are checked as they were given.
        QTest::newRow("Qt's own option") << QStringList{"-platform", "xcb"} << "unknown argument '-platform'";
        // This row has the right form but names a day that does not exist; the next names a real
        // day without its leading zeros. Both must be refused, not turned into some nearby date.
        QTest::newRow("no such day") << QStringList{"--report", "2026-02-30"} << "'2026-02-30' is not a date";
        QTest::newRow("loose date") << QStringList{"--report", "2026-2-3"} << "'2026-2-3' is not a date";
        QTest::newRow("dates reversed") << QStringList{"--report", "2026-12-05", "2026-12-01"}
                                        << "2026-12-05, is after the last, 2026-12-01";
        QTest::newRow("three dates") << QStringList{"--report", "2026-12-01", "2026-12-02", "2026-12-03"}
                                     << "'2026-12-03' is one too many";
        QTest::newRow("help and more") << QStringList{"--help", "me"} << "unknown argument 'me'";
        QTest::newRow("folder without its name") << QStringList{"--report", "--folder"} << "--folder needs the folder";
        QTest::newRow("no such folder") << QStringList{"--report", "--folder", "/nonexistent/as-run"}
                                        << "'/nonexistent/as-run' is not a folder";
    }

    // Refused on standard error with status 2, and nothing is started.
    void wordsTheProgramRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QTemporaryDir state;
        const Run run = runProgram(arguments, state.path());
        // A program that went on to open a window would have no display and die, which
        // runProgram() reports as -1 and not as 2.
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(says) && run.err.contains("--help"), qPrintable(run.err));
        // Nothing on standard output, so a script that saves the report does not take the
        // complaint for data.
        QCOMPARE(run.out, QString());
    }

    void helpNamesTheReportAndTheLog()
    {
        QTemporaryDir state;
        const Run run = runProgram({"--help"}, state.path());
        QCOMPARE(run.status, 0);
        // The help shows the folder in use for this run, worked out from XDG_STATE_HOME, and not a
        // fixed example.
        QVERIFY2(run.out.contains("--report [FROM [TO]]") && run.out.contains(state.path() + "/Vantorix/as-run"),
                 qPrintable(run.out));
    }
};

// The macro moves the process into its own folders before QApplication exists. The include after
// it brings in the code that moc makes for a Q_OBJECT class defined in a source file; without it
// the program would not link.
VX_TEST_MAIN(TestAsRun)
#include "test_as_run.moc"
