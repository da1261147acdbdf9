#include "app/MixerFactory.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"
#include "support/FakeMixer.h"
#include "support/OpenPulseMixer.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <pulse/def.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace vx;
using namespace vx::mixerline;
using vx::test::ServerAddress;

using vx::test::OpenPulseMixer;

namespace {

constexpr qint64 noStream = -2; // what the volume helpers give for a stream or sink that is not there
constexpr qint64 unalike = -1;  // ... and for channels that differ
constexpr qint64 fullVolume = PA_VOLUME_NORM;
constexpr quint32 otherControlType = VolumeControl + 1;

const QList<quint32> streamLines{WaveOut, CompactDisc, Auxiliary, Telephone, PCSpeaker};

// pactl's answer as JSON; an empty array when it failed.
QJsonArray pactlList(const QString &what)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("--format=json"), QStringLiteral("list"), what});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
}

bool pactlRun(const QStringList &arguments)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// The volume of all channels, as pactl reports it.
qint64 commonVolume(const QJsonObject &channels)
{
    qint64 common = noStream;
    for (const QJsonValue &channel : channels) {
        const qint64 volume = channel.toObject().value(QStringLiteral("value")).toInteger(-1);
        if (common != noStream && volume != common)
            return unalike;
        common = volume;
    }
    return common;
}

QJsonObject streamTagged(const QString &tag)
{
    for (const QJsonValue &stream : pactlList(QStringLiteral("sink-inputs"))) {
        const QJsonObject properties = stream[QStringLiteral("properties")].toObject();
        if (properties.value(QStringLiteral("vxtest.tag")).toString() == tag)
            return stream.toObject();
    }
    return {};
}

// A stream's loudest channel as the server has it now, asked on `connection`; noStream when unknown.
qint64 serverVolumeNow(PulseConnection &connection, quint32 index)
{
    PulseConnection::Lock lock(connection);
    qint64 volume = noStream;
    const bool answered = connection.waitOperation(pa_context_get_sink_input_info(
        connection.context(), index,
        [](pa_context *, const pa_sink_input_info *stream, int eol, void *volume) {
            if (eol == 0 && stream)
                *static_cast<qint64 *>(volume) = pa_cvolume_max(&stream->volume);
        },
        &volume));
    return answered ? volume : noStream;
}

qint64 streamVolume(const QString &tag)
{
    const QJsonObject stream = streamTagged(tag);
    return stream.isEmpty() ? noStream : commonVolume(stream[QStringLiteral("volume")].toObject());
}

qint64 sinkVolume()
{
    for (const QJsonValue &sink : pactlList(QStringLiteral("sinks"))) {
        if (sink[QStringLiteral("name")].toString() == QLatin1String("out"))
            return commonVolume(sink[QStringLiteral("volume")].toObject());
    }
    return noStream;
}

// Other applications playing on the server: pacat clients playing silence, each found by a tag property.
// Each is a program of its own: servers remember the last volume of a program's streams (PulseAudio's
// module-stream-restore, WirePlumber) and give it to that program's next stream, so one test's clients
// would otherwise start at what another left them at.
class OtherClients {
public:
    OtherClients() = default;
    ~OtherClients() { stopAll(); }
    OtherClients(const OtherClients &) = delete;
    OtherClients &operator=(const OtherClients &) = delete;

    // Starts a client whose stream has `properties` ("key=value") and waits until the server has its
    // stream. The stream's tag, or an empty string when it did not come.
    // `volume`: what the client asks its stream to start at (the server's units), or none.
    QString start(const QStringList &properties = {}, std::optional<int> volume = std::nullopt)
    {
        static int started = 0;
        const QString tag = QString::number(++started);
        QStringList arguments{QStringLiteral("--playback"),
                              QStringLiteral("--raw"),
                              QStringLiteral("--format=s16le"),
                              QStringLiteral("--rate=44100"),
                              QStringLiteral("--channels=2"),
                              QStringLiteral("--property=vxtest.tag=") + tag,
                              QStringLiteral("--property=application.name=vxtest-") + tag};
        for (const QString &property : properties)
            arguments << QStringLiteral("--property=") + property;
        if (volume)
            arguments << QStringLiteral("--volume=%1").arg(*volume);
        arguments << QStringLiteral("/dev/zero");
        auto &client = m_clients.emplace_back(std::make_unique<QProcess>());
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client->start(QStringLiteral("pacat"), arguments);
        return QTest::qWaitFor([&tag] { return streamVolume(tag) != noStream; }, 10000) ? tag : QString();
    }

    void stopAll()
    {
        for (auto &client : m_clients) {
            client->kill();
            client->waitForFinished(5000);
        }
        m_clients.clear();
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

// One mixer of each back-end the program has, or the fake its logic tests use.
struct AnyMixer {
    explicit AnyMixer(const QString &backend)
    {
        if (backend == QLatin1String("pulse"))
            mixer = std::make_unique<PulseMixer>(connection);
        else if (backend == QLatin1String("alsa"))
            mixer = std::make_unique<AlsaMixer>(QStringLiteral("vxtest"));
        else
            mixer = std::make_unique<test::FakeMixer>();
    }
    PulseConnection connection;
    std::unique_ptr<Mixer> mixer;
};

} // namespace

class TestMixerBackends : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These tests change the sink's volume and other clients' streams, so they run on a server of
        // their own: tests recording the shared server's sink meanwhile hear nothing of it.
        if (!test::PrivateSoundServer::supported())
            QSKIP("no sound server command: run the tests under scripts/with-sound-server.sh");
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_address = std::make_unique<ServerAddress>(m_server.address());

        // The pulse plugin's control device gives ALSA a "Master" element: the sink "out".
        QFile asoundrc(QDir::home().filePath(QStringLiteral(".asoundrc")));
        QVERIFY(asoundrc.open(QIODevice::WriteOnly));
        asoundrc.write("ctl.vxtest { type pulse sink \"out\" }\n");
    }

    void cleanup()
    {
        m_clients.stopAll();
        m_server.thaw();
        if (!pactlRun({QStringLiteral("info")}))
            QVERIFY(m_server.start().isEmpty());
        QVERIFY(pactlRun({QStringLiteral("set-sink-volume"), QStringLiteral("out"), QString::number(fullVolume)}));
    }

    // What every mixer promises the mixer lines, whichever it is: the fake the logic tests use must not
    // promise more than the real ones. Each back-end's speakers: the sink "out" (through the pulse plugin's
    // control device for ALSA).
    void contractSpeakersRoundTrip_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<qint64>("serverVolume");
        QTest::addColumn<quint32>("readBack");
        for (const char *backend : {"fake", "pulse", "alsa"}) {
            QTest::addRow("%s, silent", backend) << backend << 0u << qint64(0) << 0u;
            QTest::addRow("%s, quarter of the scale", backend) << backend << 16384u << qint64(16384) << 16384u;
            QTest::addRow("%s, three fifths", backend) << backend << 39321u << qint64(39322) << 39321u;
            QTest::addRow("%s, full", backend) << backend << 65535u << fullVolume << 65535u;
            QTest::addRow("%s, beyond full counts as full", backend) << backend << 70000u << fullVolume << 65535u;
        }
    }
    void contractSpeakersRoundTrip()
    {
        QFETCH(QString, backend);
        QFETCH(quint32, value);
        QFETCH(qint64, serverVolume);
        QFETCH(quint32, readBack);
        AnyMixer any(backend);
        Mixer &mixer = *any.mixer;
        QVERIFY(pactlRun({QStringLiteral("set-sink-volume"), QStringLiteral("out"), QStringLiteral("12345")}));
        quint32 handle = 0;
        QVERIFY2(mixer.open(&handle) == 0, qPrintable(mixer.errorText()));
        QVERIFY(handle != 0);
        QCOMPARE(mixer.findVolumeControl(handle, Speakers, VolumeControl), Speakers);

        QVERIFY2(mixer.setValue(handle, Speakers, value), qPrintable(mixer.errorText()));
        QVERIFY(mixer.settle());
        if (backend != QLatin1String("fake"))
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(sinkVolume() - serverVolume) <= 1, qPrintable(QString::number(sinkVolume())),
                                      10000);
        QCOMPARE(mixer.value(handle, Speakers), std::optional<quint32>(readBack));
    }

    // Nothing before open, one handle however often it is opened, and no control, set or read through a
    // handle or a line it does not know.
    void contractRefusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QString>("backend");
        for (const char *backend : {"fake", "pulse", "alsa"})
            QTest::newRow(backend) << QString(backend);
    }
    void contractRefusesWhatItDoesNotKnow()
    {
        QFETCH(QString, backend);
        AnyMixer any(backend);
        Mixer &mixer = *any.mixer;
        QCOMPARE(mixer.findVolumeControl(1, Speakers, VolumeControl), 0u); // not opened yet
        QVERIFY(!mixer.setValue(1, Speakers, 0));
        QVERIFY(!mixer.value(1, Speakers));

        quint32 handle = 0;
        QCOMPARE(mixer.open(&handle), 0);
        quint32 again = 0;
        QCOMPARE(mixer.open(&again), 0);
        QCOMPARE(again, handle);
        QCOMPARE(mixer.findVolumeControl(handle + 1, Speakers, VolumeControl), 0u);
        QCOMPARE(mixer.findVolumeControl(handle, Speakers, otherControlType), 0u);
        QVERIFY(!mixer.setValue(handle, Synthesizer, 1000));
        QVERIFY(!mixer.value(handle, Synthesizer));
        QVERIFY(!mixer.setValue(handle + 1, Speakers, 1000));
        QVERIFY(!mixer.value(handle + 1, Speakers));
        QVERIFY(mixer.settle());
        QCOMPARE(sinkVolume(), fullVolume);
    }

    void pulseFindsTheServersLines_data()
    {
        QTest::addColumn<quint32>("componentType");
        QTest::addColumn<quint32>("controlType");
        QTest::addColumn<bool>("found");
        QTest::newRow("speakers: the default sink") << Speakers << VolumeControl << true;
        for (quint32 line : streamLines)
            QTest::addRow("stream line %u, with nothing playing", line) << line << VolumeControl << true;
        // The test server's only source is a sink's monitor, which has no input port.
        QTest::newRow("line") << Line << VolumeControl << false;
        QTest::newRow("microphone") << Microphone << VolumeControl << false;
        QTest::newRow("digital") << Digital << VolumeControl << false;
        QTest::newRow("synthesizer") << Synthesizer << VolumeControl << false;
        QTest::newRow("unknown line") << quint32(4095) << VolumeControl << false;
        QTest::newRow("not a volume control") << Speakers << otherControlType << false;
    }

    void pulseFindsTheServersLines()
    {
        QFETCH(quint32, componentType);
        QFETCH(quint32, controlType);
        QFETCH(bool, found);
        OpenPulseMixer open;
        QCOMPARE(open.opened, 0);
        QVERIFY(open.handle != 0);
        QCOMPARE(open.mixer.findVolumeControl(open.handle, componentType, controlType), found ? componentType : 0u);
    }

    void pulseSpeakersReadWhatOthersSet()
    {
        OpenPulseMixer open;
        QCOMPARE(open.opened, 0);
        QVERIFY(pactlRun({QStringLiteral("set-sink-volume"), QStringLiteral("out"), QStringLiteral("50%")}));
        const std::optional<quint32> half = open.mixer.value(open.handle, Speakers);
        QVERIFY(half);
        QVERIFY2(qAbs(qint64(*half) - 32768) <= 1, qPrintable(QString::number(*half)));
    }

    // Each stream belongs to one line: the levels of the others leave it alone, its own line's level
    // reaches it, and reaches a stream like it that starts later.
    void pulseStreamsBelongToTheirLine_data()
    {
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<quint32>("line");
        QTest::newRow("other application, no role") << QStringList() << Auxiliary;
        QTest::newRow("other application's music") << QStringList{QStringLiteral("media.role=music")} << Auxiliary;
        QTest::newRow("other application's event sound")
            << QStringList{QStringLiteral("media.role=event")} << PCSpeaker;
        QTest::newRow("other application's call") << QStringList{QStringLiteral("media.role=phone")} << Telephone;
        QTest::newRow("our message") << QStringList{QStringLiteral("vantorix.line=wave")} << WaveOut;
        QTest::newRow("our CD") << QStringList{QStringLiteral("vantorix.line=cd")} << CompactDisc;
        QTest::newRow("our message, even with a role")
            << QStringList{QStringLiteral("vantorix.line=wave"), QStringLiteral("media.role=music")} << WaveOut;
        QTest::newRow("ours, of no line") << QStringList{QStringLiteral("vantorix.line=other")} << 0u;
    }

    void pulseStreamsBelongToTheirLine()
    {
        QFETCH(QStringList, properties);
        QFETCH(quint32, line);
        const QString early = m_clients.start(properties);
        QVERIFY(!early.isEmpty());
        OpenPulseMixer open;
        QCOMPARE(open.opened, 0);

        for (quint32 other : streamLines) {
            if (other != line)
                QVERIFY(open.mixer.setValue(open.handle, other, 10000));
        }
        QVERIFY(open.mixer.settle());
        QCOMPARE(streamVolume(early), fullVolume);
        if (line != 0) {
            QVERIFY(open.mixer.setValue(open.handle, line, 20000));
            QVERIFY(open.mixer.settle());
            QCOMPARE(streamVolume(early), qint64(20000));
            QCOMPARE(open.mixer.value(open.handle, line), std::optional<quint32>(20000));
        }
        // Our own streams that start later start at their line's level (the devices create them so).
        {
            PulseConnection::Lock lock(open.connection);
            QCOMPARE(open.connection.startVolume("wave"),
                     line == WaveOut ? std::optional<pa_volume_t>(20000) : std::optional<pa_volume_t>(10000));
            QCOMPARE(open.connection.startVolume("cd"),
                     line == CompactDisc ? std::optional<pa_volume_t>(20000) : std::optional<pa_volume_t>(10000));
        }

        // Another application's stream that starts later is brought to its line's level; one of ours is
        // never touched as it starts (a change while the server creates it can keep it from starting),
        // so this one, made without the start volume, keeps the volume it was made with.
        const bool ours = line == WaveOut || line == CompactDisc;
        const QString late = m_clients.start(properties);
        QVERIFY(!late.isEmpty());
        // What it starts at may be what the server remembers for its role, not its own request.
        qint64 lateStart = 0;
        QVERIFY(QTest::qWaitFor([&] { return (lateStart = streamVolume(late)) > 0; }, 5000));
        // A stream the lines leave alone: give the mixer time to (wrongly) reach it through a new stream
        // of a line, then look.
        const QString marker = m_clients.start();
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(marker), qint64(line == Auxiliary ? 20000 : 10000), 10000);
        if (line != 0 && !ours)
            QTRY_COMPARE_WITH_TIMEOUT(streamVolume(late), qint64(20000), 10000);
        QCOMPARE(streamVolume(early), line ? qint64(20000) : fullVolume);
        QCOMPARE(streamVolume(late), line && !ours ? qint64(20000) : lateStart);
    }

    // Other applications' lines are relative: the level scales each stream's own volume, the one its
    // listener chose, and at the end every stream has exactly that back.
    void pulseDucksOtherApplicationsAndGivesTheirVolumesBack()
    {
        auto open = std::make_unique<OpenPulseMixer>();
        QCOMPARE(open->opened, 0);
        QCOMPARE(open->mixer.value(open->handle, Auxiliary), std::optional<quint32>(FullScale)); // nothing plays

        const QString music = m_clients.start();
        const QString event = m_clients.start({QStringLiteral("media.role=event")});
        QVERIFY(!music.isEmpty() && !event.isEmpty());
        const int musicIndex = streamTagged(music)[QStringLiteral("index")].toInt();
        QVERIFY(
            pactlRun({QStringLiteral("set-sink-input-volume"), QString::number(musicIndex), QStringLiteral("20000")}));
        // The line is at full before any set, whatever its streams play at.
        QCOMPARE(open->mixer.value(open->handle, Auxiliary), std::optional<quint32>(FullScale));

        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, 8000));
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, 13107)); // 20 %
        QVERIFY(open->mixer.settle());
        QCOMPARE(streamVolume(music), qint64(4000)); // 20 % of the listener's 20000
        QCOMPARE(streamVolume(event), fullVolume);
        QCOMPARE(open->mixer.value(open->handle, Auxiliary), std::optional<quint32>(13107));

        const QString later = m_clients.start();
        QVERIFY(!later.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(later), qint64(13107), 10000);

        // Back at full: exactly the listener's own volume, not the server's 100 %.
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, FullScale));
        QVERIFY(open->mixer.settle());
        QCOMPARE(streamVolume(music), qint64(20000));
        QCOMPARE(streamVolume(later), fullVolume);

        // Ending the program while ducked: each stream gets its own volume back.
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, 0));
        QVERIFY(open->mixer.settle());
        QCOMPARE(streamVolume(music), qint64(0));
        open.reset();
        QCOMPARE(streamVolume(music), qint64(20000));
        QCOMPARE(streamVolume(later), fullVolume);
        QCOMPARE(streamVolume(event), fullVolume);
    }

    // A fade's steps come far faster than a server answers them: the steps it cannot take are left out,
    // never queued, and the last level always arrives, with nothing stale after it.
    void pulseAFadeFasterThanTheServerEndsAtItsLastLevel()
    {
        OpenPulseMixer open;
        QCOMPARE(open.opened, 0);
        const QString music = m_clients.start();
        QVERIFY(!music.isEmpty());
        const quint32 musicIndex = quint32(streamTagged(music)[QStringLiteral("index")].toInt());
        QVERIFY(
            pactlRun({QStringLiteral("set-sink-input-volume"), QString::number(musicIndex), QStringLiteral("40000")}));
        QTRY_COMPARE(streamVolume(music), qint64(40000));

        // Down as a fade does it, then up, each confirmed only at its end.
        for (const auto &[from, to, step] : {std::tuple{65535, 13107, -300}, std::tuple{13107, 65535, 300}}) {
            const quint64 sentBefore = open.mixer.streamSetsSent();
            int steps = 0;
            for (int level = from; step < 0 ? level >= to : level <= to; level += step, ++steps)
                QVERIFY(open.mixer.setValue(open.handle, Auxiliary, quint32(level)));
            QVERIFY(open.mixer.setValue(open.handle, Auxiliary, quint32(to)));
            QVERIFY(open.mixer.settle());
            const quint64 sent = open.mixer.streamSetsSent() - sentBefore;
            QVERIFY2(sent >= 1 && sent <= quint64(steps), qPrintable(QString::number(sent)));
            const qint64 expected = (40000LL * to + FullScale / 2) / FullScale;
            // Asked at once: the level is there when settle() returns, not only after the mixer's own
            // watching of the stream has caught up.
            QCOMPARE(serverVolumeNow(open.connection, musicIndex), expected);
            QCOMPARE(streamVolume(music), expected);
            QTest::qWait(300); // an answer that came late must not bring an earlier level back
            QCOMPARE(streamVolume(music), expected);
        }
    }

    // What the listener does to a player while nothing is ducked becomes its own volume; what the
    // server reports of a stream it is still creating (no volume yet: PipeWire reports 0), and the
    // levels we set ourselves, never do.
    void pulseOwnVolumesComeOnlyFromTheListener()
    {
        auto open = std::make_unique<OpenPulseMixer>();
        QCOMPARE(open->opened, 0);
        const QString music = m_clients.start();
        QVERIFY(!music.isEmpty());
        const QString musicIndex = QString::number(streamTagged(music)[QStringLiteral("index")].toInt());
        const auto setMusic = [&](const char *volume) {
            return pactlRun({QStringLiteral("set-sink-input-volume"), musicIndex, QLatin1String(volume)});
        };

        // The listener turns the player down while no message plays: that is its level from now on.
        QVERIFY(setMusic("30000"));
        QTest::qWait(300); // the mixer hears of it through its subscription
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, 32768));
        QVERIFY(open->mixer.settle());
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(music), qint64(15000), 5000);
        // A fade that comes back in steps ends on it, not on any level of ours on the way.
        for (quint32 level = 32768; level <= FullScale; level += 300)
            QVERIFY(open->mixer.setValue(open->handle, Auxiliary, level));
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, FullScale));
        QVERIFY(open->mixer.settle());
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(music), qint64(30000), 5000);

        // A stream that comes without a volume (0) while ducked is left alone until its listener gives
        // it one; that one is its own, and what it gets back at the end. (PipeWire reports 0 only for a
        // moment while it creates a stream, and starts one asked for 0 at 100 %: then 100 % is its own.)
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, 6554)); // 10 %
        QVERIFY(open->mixer.settle());
        const QString silent = m_clients.start({}, 0);
        QVERIFY(!silent.isEmpty());
        QTest::qWait(300);
        const bool keptSilent = streamVolume(silent) == 0;
        if (keptSilent) {
            const QString silentIndex = QString::number(streamTagged(silent)[QStringLiteral("index")].toInt());
            QVERIFY(pactlRun({QStringLiteral("set-sink-input-volume"), silentIndex, QStringLiteral("50000")}));
        }
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(silent), qint64(keptSilent ? 5000 : 6554), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(music), qint64(3000), 5000);
        open.reset();
        QCOMPARE(streamVolume(silent), keptSilent ? qint64(50000) : fullVolume);
        QCOMPARE(streamVolume(music), qint64(30000));
    }

    // Servers remember the last volume of a program's streams (by role, else by program) and start its
    // next stream there. A level we set must not come back that way as the program's own.
    void pulseANewStreamStartedAtOurLevelGetsItsProgramsOwn()
    {
        auto open = std::make_unique<OpenPulseMixer>();
        QCOMPARE(open->opened, 0);
        const QStringList player{QStringLiteral("media.role=music")};
        const QString first = m_clients.start(player);
        QVERIFY(!first.isEmpty());
        // The listener's choice in the player.
        QVERIFY(
            pactlRun({QStringLiteral("set-sink-input-volume"),
                      QString::number(streamTagged(first)[QStringLiteral("index")].toInt()), QStringLiteral("40000")}));
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(first), qint64(40000), 5000);
        QTest::qWait(300);
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, 13107)); // 20 %: the stream at 8000
        QVERIFY(open->mixer.settle());
        QCOMPARE(streamVolume(first), qint64(8000));
        // The player's next track: a new stream, started where the server's memory says (as the server
        // would, also when it does not remember: the client asks for 8000 itself here).
        const QString next = m_clients.start(player, 8000);
        QVERIFY(!next.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(next), qint64(8000), 5000);
        QVERIFY(open->mixer.setValue(open->handle, Auxiliary, FullScale));
        QVERIFY(open->mixer.settle());
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(next), qint64(40000), 5000);
        QCOMPARE(streamVolume(first), qint64(40000));
    }

    void pulseSurvivesTheServerGoingAway()
    {
        OpenPulseMixer open;
        QCOMPARE(open.opened, 0);
        QVERIFY(open.mixer.setValue(open.handle, Auxiliary, 30000));

        m_server.kill();
        quint32 handle = 0;
        QVERIFY(open.mixer.open(&handle) != 0);
        QCOMPARE(handle, 0u);
        QCOMPARE(open.mixer.findVolumeControl(open.handle, Speakers, VolumeControl), 0u);
        QVERIFY(!open.mixer.setValue(open.handle, Speakers, 1000));
        QVERIFY(!open.mixer.value(open.handle, Auxiliary));

        QVERIFY(m_server.start().isEmpty());
        QCOMPARE(open.mixer.open(&handle), 0);
        QCOMPARE(handle, open.handle);
        QVERIFY(open.mixer.setValue(handle, Speakers, 16384));
        QCOMPARE(sinkVolume(), qint64(16384));
        // The line's level holds for the new server's streams too.
        QCOMPARE(open.mixer.value(handle, Auxiliary), std::optional<quint32>(30000));
        const QString music = m_clients.start();
        QVERIFY(!music.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(music), qint64(30000), 10000);

        // A server that stops answering: calls give up instead of hanging. Only the first waits out the
        // connection's whole time; the others give up after a moment, so the steps of a fade and the
        // streams of a line do not each cost that time. Once the server answers, so do the calls.
        m_server.freeze();
        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < 40; ++step) {
            QVERIFY(!open.mixer.setValue(handle, Speakers, 1000));
            QVERIFY(!open.mixer.setValue(handle, Auxiliary, 1000));
        }
        QVERIFY(!open.mixer.value(handle, Speakers));
        const qint64 frozenMs = clock.elapsed();
        // At the whole time out each, these 81 calls would take at least 162 s.
        QVERIFY2(frozenMs < 30000, qPrintable(QString("81 calls took %1 ms").arg(frozenMs)));
        m_server.thaw();
        QTRY_VERIFY_WITH_TIMEOUT(open.mixer.setValue(handle, Speakers, 1000), 5000);
        QCOMPARE(open.mixer.value(handle, Speakers), std::optional<quint32>(1000));
        QVERIFY(open.mixer.setValue(handle, Auxiliary, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(streamVolume(music), qint64(20000), 10000);
    }

    void captureLineOfPort_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<quint32>("line");
        QTest::newRow("microphone jack") << QByteArray("analog-input-mic") << quint32(PA_DEVICE_PORT_TYPE_MIC)
                                         << Microphone;
        QTest::newRow("front microphone, type unknown")
            << QByteArray("analog-input-front-mic") << quint32(PA_DEVICE_PORT_TYPE_UNKNOWN) << Microphone;
        QTest::newRow("headset") << QByteArray("analog-input-headset-mic") << quint32(PA_DEVICE_PORT_TYPE_HEADSET)
                                 << Microphone;
        QTest::newRow("line in") << QByteArray("analog-input-linein") << quint32(PA_DEVICE_PORT_TYPE_LINE) << Line;
        QTest::newRow("line in, type unknown")
            << QByteArray("analog-input-linein") << quint32(PA_DEVICE_PORT_TYPE_UNKNOWN) << Line;
        QTest::newRow("S/PDIF in, type unknown")
            << QByteArray("iec958-stereo-input") << quint32(PA_DEVICE_PORT_TYPE_UNKNOWN) << Digital;
        QTest::newRow("S/PDIF by type") << QByteArray("input") << quint32(PA_DEVICE_PORT_TYPE_SPDIF) << Digital;
        QTest::newRow("radio tuner") << QByteArray("analog-input-radio") << quint32(PA_DEVICE_PORT_TYPE_RADIO) << 0u;
        QTest::newRow("plain input") << QByteArray("analog-input") << quint32(PA_DEVICE_PORT_TYPE_ANALOG) << 0u;
    }

    void captureLineOfPort()
    {
        QFETCH(QByteArray, name);
        QFETCH(quint32, type);
        QFETCH(quint32, line);
        QCOMPARE(PulseMixer::captureLineOfPort(name.constData(), type), line);
    }

    void alsaReadsWhatOthersSet()
    {
        AlsaMixer mixer(QStringLiteral("vxtest"));
        quint32 handle = 0;
        QCOMPARE(mixer.open(&handle), 0);
        QCOMPARE(mixer.value(handle, Speakers), std::optional<quint32>(65535));
        QVERIFY(pactlRun({QStringLiteral("set-sink-volume"), QStringLiteral("out"), QStringLiteral("16384")}));
        QTRY_COMPARE_WITH_TIMEOUT(mixer.value(handle, Speakers), std::optional<quint32>(16384), 10000);
    }

    void alsaFindsOnlyElementsWithAPlaybackVolume_data()
    {
        QTest::addColumn<quint32>("componentType");
        QTest::addColumn<quint32>("controlType");
        QTest::addColumn<bool>("found");
        QTest::newRow("speakers: Master") << Speakers << VolumeControl << true;
        QTest::newRow("speakers, not a volume control") << Speakers << otherControlType << false;
        // The device's other element, "Capture", has no playback volume.
        for (quint32 line : {WaveOut, CompactDisc, Auxiliary, Telephone, PCSpeaker, Line, Microphone, Digital,
                             Synthesizer, quint32(4095)})
            QTest::addRow("line %u: no such element", line) << line << VolumeControl << false;
    }

    void alsaFindsOnlyElementsWithAPlaybackVolume()
    {
        QFETCH(quint32, componentType);
        QFETCH(quint32, controlType);
        QFETCH(bool, found);
        AlsaMixer mixer(QStringLiteral("vxtest"));
        quint32 handle = 0;
        QCOMPARE(mixer.open(&handle), 0);
        QCOMPARE(mixer.findVolumeControl(handle, componentType, controlType), found ? componentType : 0u);
        if (controlType == VolumeControl)
            QCOMPARE(mixer.value(handle, componentType).has_value(), found);
    }

    void alsaFailsOnAMissingDevice()
    {
        AlsaMixer mixer(QStringLiteral("vxtest-missing"));
        quint32 handle = 0;
        QVERIFY(mixer.open(&handle) != 0);
        QCOMPARE(handle, 0u);
        QVERIFY(!mixer.lastError().isEmpty());
        QCOMPARE(mixer.findVolumeControl(1, Speakers, VolumeControl), 0u);
        QVERIFY(!mixer.setValue(1, Speakers, 0));
    }

    void factoryFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("alsaDevice"); // empty: the sound server's mixer
        QTest::newRow("automatic, a server answers") << QString() << QString();
        QTest::newRow("pulse") << QStringLiteral("pulse") << QString();
        QTest::newRow("Pulse") << QStringLiteral("Pulse") << QString();
        QTest::newRow("alsa") << QStringLiteral("alsa") << QStringLiteral("default");
        QTest::newRow("ALSA") << QStringLiteral("ALSA") << QStringLiteral("default");
        QTest::newRow("alsa:NAME") << QStringLiteral("alsa:vxtest") << QStringLiteral("vxtest");
        QTest::newRow("Alsa:NAME keeps NAME's case") << QStringLiteral("Alsa:VxTest") << QStringLiteral("VxTest");
        QTest::newRow("alsa: without a name") << QStringLiteral("alsa:") << QStringLiteral("default");
        QTest::newRow("unknown word: automatic") << QStringLiteral("oss") << QString();
    }

    void factoryFollowsTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, alsaDevice);
        PulseConnection connection;
        const std::unique_ptr<Mixer> mixer = makeMixer(setting, connection);
        QVERIFY(mixer);
        if (alsaDevice.isEmpty()) {
            QVERIFY(dynamic_cast<PulseMixer *>(mixer.get()));
        } else {
            const auto *alsa = dynamic_cast<AlsaMixer *>(mixer.get());
            QVERIFY(alsa);
            QCOMPARE(alsa->device(), alsaDevice);
        }
    }

    void factoryWithoutAServer()
    {
        const ServerAddress nowhere(QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("no-server")));
        PulseConnection connection;
        const std::unique_ptr<Mixer> automatic = makeMixer(QString(), connection);
        const auto *alsa = dynamic_cast<AlsaMixer *>(automatic.get());
        QVERIFY(alsa);
        QCOMPARE(alsa->device(), QStringLiteral("default"));

        // Asked for by name, the server's mixer is made all the same; it just cannot open.
        const std::unique_ptr<Mixer> pulse = makeMixer(QStringLiteral("pulse"), connection);
        QVERIFY(dynamic_cast<PulseMixer *>(pulse.get()));
        quint32 handle = 0;
        QVERIFY(pulse->open(&handle) != 0);
    }

private:
    test::PrivateSoundServer m_server;
    std::unique_ptr<ServerAddress> m_address;
    QTemporaryDir m_folder;
    OtherClients m_clients;
};

VX_TEST_MAIN(TestMixerBackends)
#include "test_mixer_backends.moc"
