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

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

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

// Other applications playing silence, each stream tagged.
class Players {
public:
    ~Players()
    {
        for (auto &player : m_players)
            stop(*player);
    }

    // Starts a player and waits until the server has its stream; false when it did not come.
    bool start(const QString &tag)
    {
        auto &player = m_players.emplace_back(std::make_unique<QProcess>());
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->start("pacat", {"--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                "--property=vxtest.tag=" + tag, "/dev/zero"});
        return QTest::qWaitFor([&] { return streamTagged(tag).has_value(); }, 10000);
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

} // namespace

// A copy of the program that dies while other applications' music is ducked leaves it to the next start
// to give that music its volume back.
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
    }

    void cleanup() { QFile::remove(m_record); }

    void aKilledCopysDuckingIsUndoneByTheNextStart()
    {
        Players players;
        QVERIFY(players.start("music"));
        QVERIFY(setVolumeOf("music", 40000)); // the listener's own choice, not full volume
        QVERIFY(players.start("ended"));

        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(VX_DUCKING_CHILD, {"0"});
        QVERIFY(QTest::qWaitFor([&] { return copy.readAllStandardOutput().contains("ducked"); }, 15000));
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

        ::kill(pid_t(copy.processId()), SIGKILL);
        QVERIFY(copy.waitForFinished(10000));
        QTest::qWait(300);
        QCOMPARE(volumeOf("music"), 0); // nobody gave it back
        QVERIFY(players.stop("ended")); // a recorded stream that ended before the next start

        {
            test::OpenPulseMixer next;
            QCOMPARE(next.opened, 0);
            QCOMPARE(volumeOf("music"), 40000);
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
    // a dead copy that a later process (this one) was given. $INDEX, $PROCESS, $APP, $MEDIA are those of
    // the music's stream.
    void onlyTheRecordedStreamGetsItsVolumeBack_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("givenBack");
        QTest::addColumn<bool>("kept"); // another running copy's record stays; any other is done with
        const QByteArray stream = R"({"index":$INDEX,"application.process.id":"$PROCESS",)"
                                  R"("application.name":"$APP","media.name":"$MEDIA","volume":[30000,30000]})";
        auto record = [](const QByteArray &streams) {
            return QByteArray(R"({"pid":$SELF,"started":1,"streams":[)") + streams + "]}";
        };
        auto with = [&](const char *from, const char *to) { return QByteArray(stream).replace(from, to); };

        QTest::newRow("the stream recorded") << record(stream) << true << false;
        QTest::newRow("and one that ended") << record(with("$INDEX", "99999") + "," + stream) << true << false;
        QTest::newRow("another name at its index") << record(with("$MEDIA", "something else")) << false << false;
        QTest::newRow("another process at its index") << record(with("$PROCESS", "1")) << false << false;
        QTest::newRow("other channels") << record(with("[30000,30000]", "[30000]")) << false << false;
        QTest::newRow("written by a copy that still runs: this process")
            << record(stream).replace(R"("started":1)", R"("started":$STARTED)") << false << true;
        QTest::newRow("volume beyond the scale")
            << record(with("[30000,30000]", "[30000,4294967295]")) << false << false;
        QTest::newRow("volume not a number") << record(with("[30000,30000]", R"([30000,"loud"])")) << false << false;
        QTest::newRow("index negative") << record(with("$INDEX", "-1")) << false << false;
        QTest::newRow("name not a text") << record(with(R"("$APP")", "7")) << false << false;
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
        QVERIFY(players.start("music"));
        QVERIFY(setVolumeOf("music", 5000)); // ducked by the copy that wrote the record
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
            .replace("$MEDIA", music->properties["media.name"].toString().toUtf8());
        QFile file(m_record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(record), record.size());
        file.close();

        test::OpenPulseMixer next;
        QCOMPARE(next.opened, 0);
        QCOMPARE(volumeOf("music"), givenBack ? 30000 : 5000);
        QCOMPARE(QFile::exists(m_record), kept);
    }
};

VX_TEST_MAIN(TestCrashRestore)
#include "test_crash_restore.moc"
