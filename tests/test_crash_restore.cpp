#include "platform/pulse/DuckRecord.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"
#include "support/OpenPulseMixer.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <pulse/proplist.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

using namespace vx;
using namespace vx::mixerline;

namespace {

bool pactl(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// A playback stream of another client, found by its tag.
struct Stream {
    qint64 index = -1;
    qint64 volume = -1; // of the first channel, in the server's units
    QJsonObject properties;
};

std::optional<Stream> streamTagged(const QString &tag)
{
    QByteArray json;
    if (!pactl({"--format=json", "list", "sink-inputs"}, &json))
        return std::nullopt;
    for (const QJsonValue &entry : QJsonDocument::fromJson(json).array()) {
        const QJsonObject stream = entry.toObject();
        const QJsonObject properties = stream["properties"].toObject();
        if (properties["vxtest.tag"].toString() != tag)
            continue;
        const QJsonObject channels = stream["volume"].toObject();
        const qint64 volume = channels.isEmpty() ? -1 : channels.begin()->toObject()["value"].toInteger(-1);
        return Stream{stream["index"].toInteger(-1), volume, properties};
    }
    return std::nullopt;
}

qint64 volumeOf(const QString &tag)
{
    const std::optional<Stream> stream = streamTagged(tag);
    return stream ? stream->volume : -1;
}

bool setVolumeOf(const QString &tag, qint64 volume)
{
    const std::optional<Stream> stream = streamTagged(tag);
    return stream && pactl({"set-sink-input-volume", QString::number(stream->index), QString::number(volume)});
}

// Whether process `pid` runs; a zombie (a guard whose parent has not reaped it) has ended.
bool runs(qint64 pid)
{
    return DuckRecord::processStart(pid) != 0;
}

// Other applications playing silence, each stream tagged.
class Players {
public:
    ~Players()
    {
        for (auto &player : m_players)
            stop(*player);
    }

    // Starts a player (pacat; `options` may name its program and role) and waits until the server has its
    // stream; false when it did not come. A `volume` is set once the stream plays, as a listener would: a
    // volume asked for at the start is not what every server gives (PipeWire's remembered one wins).
    bool start(const QString &tag, const QStringList &options = {}, qint64 volume = -1)
    {
        auto &player = m_players.emplace_back(std::make_unique<QProcess>());
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->start("pacat", QStringList{"--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                           "--property=vxtest.tag=" + tag}
                                   + options + QStringList{"/dev/zero"});
        if (!QTest::qWaitFor([&] { return streamTagged(tag).has_value(); }, 10000))
            return false;
        return volume < 0 || (setVolumeOf(tag, volume) && QTest::qWaitFor([&] { return volumeOf(tag) == volume; }));
    }
    // Stops the player of `tag` and waits until its stream is gone.
    bool stop(const QString &tag)
    {
        for (auto &player : m_players) {
            if (player->arguments().contains("--property=vxtest.tag=" + tag))
                stop(*player);
        }
        return QTest::qWaitFor([&] { return !streamTagged(tag); }, 10000);
    }

private:
    static void stop(QProcess &player)
    {
        player.kill();
        player.waitForFinished(5000);
    }
    std::vector<std::unique_ptr<QProcess>> m_players;
};

// The music player of these tests, as the server's volume memory knows it: its name, binary and role.
const QStringList jukebox{"--client-name=Jukebox", "--property=media.role=music"};

// The mixer copy of ducking_child with its volume guard. Once the copy is gone the guard is this test's
// child (initTestCase makes the test adopt orphans), so its exit status can be read.
struct DuckingCopy {
    QProcess process;
    pid_t guard = 0;
    int guardStatus = -1; // once it ended: its exit code, or 128 + the signal that ended it

    ~DuckingCopy()
    {
        // After a failed check: no copy or guard outlives the test.
        if (guard > 0 && !guardEnded()) {
            process.kill();
            process.waitForFinished(5000);
            ::kill(guard, SIGKILL);
            ::waitpid(guard, nullptr, 0);
        }
    }

    // Starts the copy and waits until it has ducked the auxiliary line to `level`.
    bool duck(quint32 level)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(VX_DUCKING_CHILD, {QString::number(level)});
        QByteArray said;
        const bool ducked = QTest::qWaitFor(
            [&] {
                said += process.readAllStandardOutput();
                return said.endsWith('\n') || process.state() == QProcess::NotRunning;
            },
            15000);
        if (!ducked || !said.startsWith("ducked "))
            return false;
        guard = pid_t(said.mid(7).trimmed().toInt());
        return guard > 0 && runs(guard);
    }
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
    // Whether the guard has ended (only known once the copy has: till then it is the copy's child).
    bool guardEnded()
    {
        int status = 0;
        if (guardStatus < 0 && ::waitpid(guard, &status, WNOHANG) == guard)
            guardStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return guardStatus >= 0;
    }
};

pa_sink_input_info streamInfo(pa_proplist *properties, uint32_t index, pa_volume_t volume, uint8_t channels = 2)
{
    pa_sink_input_info stream{};
    stream.index = index;
    stream.proplist = properties;
    stream.has_volume = 1;
    stream.volume_writable = 1;
    pa_cvolume_set(&stream.volume, channels, volume);
    return stream;
}

} // namespace

// A copy of the program that dies while other applications' music is ducked leaves it to its volume guard,
// and failing that to the next start, to give that music its own volume back.
class TestCrashRestore : public QObject {
    Q_OBJECT
private:
    test::PrivateSoundServer m_server;
    QString m_record;

private slots:
    void initTestCase()
    {
        // Other clients' volumes are changed here: a server of our own keeps other tests undisturbed.
        if (!test::PrivateSoundServer::supported())
            QSKIP("no sound server command: run the tests under scripts/with-sound-server.sh");
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("PULSE_SERVER", m_server.address().toLocal8Bit()); // for pactl, pacat and the child too
        m_record = DuckRecord::defaultPath();
        QVERIFY(!m_record.isEmpty());
        // Guards whose copy died become ours: their exit status can be read, and a guard stopped here is
        // not in an orphaned process group, which the kernel would wake.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void cleanup() { QFile::remove(m_record); }

    void theGuardGivesAKilledCopysDuckingBack()
    {
        Players players;
        QVERIFY(players.start("music", jukebox, 40000)); // the listener's own choice
        DuckingCopy copy;
        QVERIFY(copy.duck(0));
        QCOMPARE(volumeOf("music"), 0);
        QVERIFY(QFile::exists(m_record));

        // What ends the program's session or terminal leaves its guard waiting for the program's end.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::kill(copy.guard, signal);
        QTest::qWait(300);
        QVERIFY(runs(copy.guard));
        QCOMPARE(volumeOf("music"), 0);

        copy.kill();
        QTRY_COMPARE_WITH_TIMEOUT(volumeOf("music"), 40000, 3000);
        QVERIFY(!QFile::exists(m_record));
        QTRY_VERIFY_WITH_TIMEOUT(copy.guardEnded(), 3000);
        QCOMPARE(copy.guardStatus, 0);
    }

    // The server gave a new stream of the ducked player the level it remembered for the player; the guard
    // finds it below the player's own volume and gives it that too. Other programs are left alone.
    void theGuardRepairsOtherStreamsOfTheDuckedProgram()
    {
        Players players;
        QVERIFY(players.start("music", jukebox, 40000));
        QVERIFY(players.start("radio", {"--client-name=Radio"}, 30000));
        DuckingCopy copy;
        QVERIFY(copy.duck(1000));
        const qint64 ducked = volumeOf("music");
        QVERIFY(ducked > 0 && ducked < 30000);

        ::kill(copy.guard, SIGSTOP); // it runs only once the new streams play
        copy.kill();
        QVERIFY(players.start("next track", jukebox, ducked));
        QVERIFY(players.start("other role", {"--client-name=Jukebox", "--property=media.role=event"}, ducked));
        QVERIFY(players.start("other program", {"--client-name=Jukebox Two", "--property=media.role=music"}, ducked));
        QCOMPARE(volumeOf("music"), ducked);
        ::kill(copy.guard, SIGCONT);

        QTRY_VERIFY_WITH_TIMEOUT(copy.guardEnded(), 3000);
        QCOMPARE(copy.guardStatus, 0);
        QCOMPARE(volumeOf("next track"), 40000);
        QCOMPARE(volumeOf("music"), 40000);
        QCOMPARE(volumeOf("radio"), 30000);
        QCOMPARE(volumeOf("other role"), ducked);
        QCOMPARE(volumeOf("other program"), ducked);
        QVERIFY(!QFile::exists(m_record));
    }

    // With the server's volume memory at work (PulseAudio's module-stream-restore, WirePlumber), the
    // player's next stream after the copy was killed starts at the listener's volume, not the ducked one.
    void theServerRemembersTheOwnVolumeAfterAKill()
    {
        QByteArray info;
        QVERIFY(pactl({"info"}, &info));
        QByteArray module, modules;
        // The test servers load it as desktops do; a server without it gets it for this test.
        QVERIFY(pactl({"list", "short", "modules"}, &modules));
        if (!info.contains("PipeWire") && !modules.contains("module-stream-restore"))
            QVERIFY(pactl({"load-module", "module-stream-restore", "restore_device=false"}, &module));
        const auto unload = qScopeGuard([&] {
            if (!module.trimmed().isEmpty())
                pactl({"unload-module", QString::fromLatin1(module.trimmed())});
        });
        Players players;
        QVERIFY(players.start("music", jukebox, 40000)); // the listener's choice, which the server remembers
        DuckingCopy copy;
        QVERIFY(copy.duck(0));
        QCOMPARE(volumeOf("music"), 0);

        copy.kill();
        QTRY_COMPARE_WITH_TIMEOUT(volumeOf("music"), 40000, 3000);
        QVERIFY(players.stop("music"));
        QVERIFY(players.start("next", jukebox));
        QTRY_COMPARE_WITH_TIMEOUT(volumeOf("next"), 40000, 3000);
    }

    // A normal end gives the volumes back and removes the record itself; the guard then finds nothing and
    // ends.
    void aNormalEndLeavesTheGuardNothingToDo()
    {
        Players players;
        QVERIFY(players.start("music", jukebox, 40000));
        DuckingCopy copy;
        QVERIFY(copy.duck(0));
        QCOMPARE(volumeOf("music"), 0);

        ::kill(copy.guard, SIGSTOP); // so what follows is the copy's own doing
        copy.process.closeWriteChannel();
        QVERIFY(copy.process.waitForFinished(10000));
        QCOMPARE(copy.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.process.exitCode(), 0);
        QCOMPARE(volumeOf("music"), 40000);
        QVERIFY(!QFile::exists(m_record));

        ::kill(copy.guard, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(copy.guardEnded(), 3000);
        QCOMPARE(copy.guardStatus, 0);
        QCOMPARE(volumeOf("music"), 40000);
    }

    // A copy killed together with its guard (a session's final SIGKILL) leaves the ducking to its next
    // start, which gives back with the same rules.
    void aKilledCopysDuckingIsUndoneByTheNextStart()
    {
        Players players;
        QVERIFY(players.start("music", jukebox, 40000)); // the listener's own choice, not full volume
        QVERIFY(players.start("ended"));

        DuckingCopy copy;
        QVERIFY(copy.duck(0));
        QCOMPARE(volumeOf("music"), 0);
        QCOMPARE(volumeOf("ended"), 0);
        QVERIFY(QFile::exists(m_record));

        {
            // Another start while that copy still runs leaves its ducking and its record alone.
            test::OpenPulseMixer meanwhile;
            QCOMPARE(meanwhile.opened, 0);
        }
        QCOMPARE(volumeOf("music"), 0);
        QVERIFY(QFile::exists(m_record));

        ::kill(copy.guard, SIGKILL);
        copy.kill();
        QTRY_VERIFY_WITH_TIMEOUT(copy.guardEnded(), 3000);
        QTest::qWait(300);
        QCOMPARE(volumeOf("music"), 0); // nobody gave it back
        QVERIFY(players.stop("ended")); // a recorded stream that ended before the next start
        // The player's next stream, at the level the server remembered for it while it was ducked.
        QVERIFY(players.start("next track", jukebox, 0));

        {
            test::OpenPulseMixer next;
            QCOMPARE(next.opened, 0);
            QCOMPARE(volumeOf("music"), 40000);
            QCOMPARE(volumeOf("next track"), 40000);
            QVERIFY(!QFile::exists(m_record));

            // Its own ducking is recorded too, and at a normal end given back and the record removed.
            QVERIFY(next.mixer.setValue(next.handle, Auxiliary, 1000));
            QVERIFY(volumeOf("music") < 40000);
            QVERIFY(QFile::exists(m_record));
        }
        QCOMPARE(volumeOf("music"), 40000);
        QVERIFY(!QFile::exists(m_record));
    }

    // Records written by hand. $SELF is this test's process id with a start time it never had: the id of
    // a dead copy that a later process (this one) was given. $INDEX, $PROCESS, $APP, $MEDIA, $BINARY are
    // those of the music's stream.
    void onlyTheRecordedStreamGetsItsVolumeBack_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("givenBack");
        QTest::addColumn<bool>("kept"); // another running copy's record stays; any other is done with
        const QByteArray stream =
            R"({"index":$INDEX,"application.process.id":"$PROCESS","application.name":"$APP","media.name":"$MEDIA",)"
            R"("application.process.binary":"$BINARY","media.role":"music","volume":[30000,30000]})";
        auto record = [](const QByteArray &streams) {
            return QByteArray(R"({"pid":$SELF,"started":1,"streams":[)") + streams + "]}";
        };
        auto with = [&](const char *from, const char *to) { return QByteArray(stream).replace(from, to); };
        // A stream that is not the one recorded gets a volume back only as one of a recorded program: these
        // record another role, so only the stream itself would do.
        auto elsewhere = [&](const char *from, const char *to) {
            return with(from, to).replace(R"("media.role":"music")", R"("media.role":"talk")");
        };

        QTest::newRow("the stream recorded") << record(stream) << true << false;
        QTest::newRow("and one that ended") << record(with("$INDEX", "99999") + "," + stream) << true << false;
        QTest::newRow("written before binary and role were kept")
            << record(with(R"("application.process.binary":"$BINARY","media.role":"music",)", "")) << true << false;
        QTest::newRow("another name at its index") << record(elsewhere("$MEDIA", "something else")) << false << false;
        QTest::newRow("another process at its index") << record(elsewhere("$PROCESS", "1")) << false << false;
        QTest::newRow("other channels") << record(elsewhere("[30000,30000]", "[30000]")) << false << false;
        QTest::newRow("another stream of the program, below its own volume")
            << record(with("$MEDIA", "something else")) << true << false;
        QTest::newRow("written by a copy that still runs: this process")
            << record(stream).replace(R"("started":1)", R"("started":$STARTED)") << false << true;
        QTest::newRow("volume beyond the scale")
            << record(with("[30000,30000]", "[30000,4294967295]")) << false << false;
        QTest::newRow("volume not a number") << record(with("[30000,30000]", R"([30000,"loud"])")) << false << false;
        QTest::newRow("index negative") << record(with("$INDEX", "-1")) << false << false;
        QTest::newRow("name not a text") << record(with(R"("$APP")", "7")) << false << false;
        QTest::newRow("role not a text") << record(with(R"("music")", "[]")) << false << false;
        QTest::newRow("no writer") << record(stream).replace(R"("pid":$SELF,)", "") << false << false;
        QTest::newRow("cut short") << record(stream).left(60) << false << false;
        QTest::newRow("not JSON") << QByteArray("\x00\xff\x13garbage", 10) << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
    }

    void onlyTheRecordedStreamGetsItsVolumeBack()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, givenBack);
        QFETCH(bool, kept);
        Players players;
        QVERIFY(players.start("music", jukebox, 5000)); // ducked by the copy that wrote the record
        const std::optional<Stream> music = streamTagged("music");
        QVERIFY(music);

        QFile stat(QString("/proc/%1/stat").arg(QCoreApplication::applicationPid()));
        QVERIFY(stat.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        record.replace("$SELF", QByteArray::number(QCoreApplication::applicationPid()))
            .replace("$STARTED", fields.value(19))
            .replace("$INDEX", QByteArray::number(music->index))
            .replace("$PROCESS", music->properties["application.process.id"].toString().toUtf8())
            .replace("$APP", music->properties["application.name"].toString().toUtf8())
            .replace("$MEDIA", music->properties["media.name"].toString().toUtf8())
            .replace("$BINARY", music->properties["application.process.binary"].toString().toUtf8());
        QFile file(m_record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(record), record.size());
        file.close();

        test::OpenPulseMixer next;
        QCOMPARE(next.opened, 0);
        QCOMPARE(volumeOf("music"), givenBack ? 30000 : 5000);
        QCOMPARE(QFile::exists(m_record), kept);
    }

    // Which volume a stream playing now is given back, against a record of one player's two streams: 7 at
    // 30000, 8 at 40000 (both stereo, program "Jukebox" of binary "jukebox", role "music").
    void volumeToGiveBack_data()
    {
        QTest::addColumn<uint32_t>("index");
        QTest::addColumn<QByteArray>("application");
        QTest::addColumn<QByteArray>("binary");
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("givenBack"); // on every channel; -1: none

        QTest::newRow("a recorded stream: its own")
            << 7u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray("music") << 900 << 2 << 30000;
        QTest::newRow("a recorded stream, louder now: its own")
            << 7u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray("music") << 35000 << 2 << 30000;
        QTest::newRow("a new stream of the program, below: the loudest own")
            << 9u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray("music") << 900 << 2 << 40000;
        QTest::newRow("in mono") << 9u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray("music") << 900
                                 << 1 << 40000;
        QTest::newRow("at the program's own volume")
            << 9u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray("music") << 40000 << 2 << -1;
        QTest::newRow("another application name")
            << 9u << QByteArray("Radio") << QByteArray("jukebox") << QByteArray("music") << 900 << 2 << -1;
        QTest::newRow("another binary") << 9u << QByteArray("Jukebox") << QByteArray("radio") << QByteArray("music")
                                        << 900 << 2 << -1;
        QTest::newRow("another role") << 9u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray("event")
                                      << 900 << 2 << -1;
        QTest::newRow("no role") << 9u << QByteArray("Jukebox") << QByteArray("jukebox") << QByteArray() << 900 << 2
                                 << -1;
    }

    void volumeToGiveBack()
    {
        QFETCH(uint32_t, index);
        QFETCH(QByteArray, application);
        QFETCH(QByteArray, binary);
        QFETCH(QByteArray, role);
        QFETCH(int, volume);
        QFETCH(int, channels);
        QFETCH(int, givenBack);

        std::vector<DuckRecord::Stream> left;
        for (const auto &[recorded, own] : {std::pair(7u, 30000u), std::pair(8u, 40000u)}) {
            DuckRecord::Stream stream{recorded, "100", "Jukebox", "track", "jukebox", "music", {}};
            pa_cvolume_set(&stream.volume, 2, own);
            left.push_back(stream);
        }
        pa_proplist *properties = pa_proplist_new();
        const auto freeProperties = qScopeGuard([&] { pa_proplist_free(properties); });
        pa_proplist_sets(properties, PA_PROP_APPLICATION_PROCESS_ID, "100");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, application.constData());
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "track");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_PROCESS_BINARY, binary.constData());
        if (!role.isEmpty())
            pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, role.constData());

        const std::optional<pa_cvolume> back =
            DuckRecord::volumeToGiveBack(left, streamInfo(properties, index, pa_volume_t(volume), uint8_t(channels)));
        QCOMPARE(back.has_value(), givenBack >= 0);
        if (!back)
            return;
        pa_cvolume expected;
        pa_cvolume_set(&expected, channels, pa_volume_t(givenBack));
        QVERIFY(pa_cvolume_equal(&*back, &expected));
    }
};

VX_TEST_MAIN(TestCrashRestore)
#include "test_crash_restore.moc"
