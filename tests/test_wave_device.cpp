#include "platform/pulse/PlaybackStream.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/wave/WaveAudioDevice.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <pulse/introspect.h>
#include <pulse/volume.h>

using namespace vx;
using vx::test::Endings;
using vx::test::MonitorRecorder;
using vx::test::ServerAddress;
using vx::test::Tone;

namespace {

constexpr double toneHz = 1330.0;
constexpr qsizetype framesPerSecond = MonitorRecorder::rate;

} // namespace

class TestWaveDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_serverMissing = test::soundServer::unavailableReason();
    }

    void playsEveryEncoding_data()
    {
        QTest::addColumn<int>("subformat");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");

        QTest::newRow("pcm u8") << int(SF_FORMAT_PCM_U8) << 44100 << 2;
        QTest::newRow("pcm 16") << int(SF_FORMAT_PCM_16) << 44100 << 2;
        QTest::newRow("pcm 24, 48 kHz") << int(SF_FORMAT_PCM_24) << 48000 << 2;
        QTest::newRow("pcm 32") << int(SF_FORMAT_PCM_32) << 44100 << 2;
        QTest::newRow("float") << int(SF_FORMAT_FLOAT) << 44100 << 2;
        QTest::newRow("ima adpcm") << int(SF_FORMAT_IMA_ADPCM) << 44100 << 2;
        QTest::newRow("ms adpcm, mono") << int(SF_FORMAT_MS_ADPCM) << 44100 << 1;
        QTest::newRow("u-law") << int(SF_FORMAT_ULAW) << 44100 << 2;
        QTest::newRow("a-law, 8 kHz mono") << int(SF_FORMAT_ALAW) << 8000 << 1;
        QTest::newRow("gsm 6.10") << int(SF_FORMAT_GSM610) << 8000 << 1;
        QTest::newRow("pcm 16, 22050 Hz mono") << int(SF_FORMAT_PCM_16) << 22050 << 1;
        QTest::newRow("pcm 16, four channels") << int(SF_FORMAT_PCM_16) << 44100 << 4;
    }

    // The tone is heard on the sink for as long as the file lasts; Done comes once, at the real end.
    void playsEveryEncoding()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        QFETCH(int, subformat);
        QFETCH(int, rate);
        QFETCH(int, channels);
        Tone tone;
        tone.frequency = toneHz;
        tone.seconds = 0.6;
        tone.rate = rate;
        tone.channels = channels;
        tone.subformat = subformat;
        const QString path = m_files.filePath(QString::number(m_serial++) + ".wav");
        WRITE_FIXTURE(test::writeTone(path, tone));

        WaveAudioDevice device(m_connection);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(path), mci::NoError);
        QCOMPARE(device.mode(), mci::ModeStop);
        const qint64 lengthMs = device.length();
        QVERIFY2(lengthMs >= 600 && lengthMs < 700, qPrintable(QString::number(lengthMs)));

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        endings.clock.start();
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QCOMPARE(device.mode(), mci::ModePlay);

        QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), 1, 5000);
        QCOMPARE(endings.codes.first(), mci::NotifySuccessful);
        QCOMPARE(endings.modes.first(), mci::ModeStop);
        QCOMPARE(device.mode(), mci::ModeStop);
        QVERIFY2(
            endings.firstAfterMs >= lengthMs - 50 && endings.firstAfterMs <= lengthMs + 700,
            qPrintable(QStringLiteral("Done after %1 ms for %2 ms of sound").arg(endings.firstAfterMs).arg(lengthMs)));

        // Keep listening past the end: nothing more is reported, and the tone lasted as long as the file.
        const qsizetype endFrame = recorder.frames();
        QTRY_VERIFY(recorder.frames() >= endFrame + framesPerSecond * 3 / 10);
        QCOMPARE(endings.codes.size(), 1);
        const double heard = recorder.toneSeconds(toneHz, tone.amplitude / 2, startFrame);
        QVERIFY2(heard >= 0.45 && heard <= 0.75, qPrintable(QStringLiteral("tone heard for %1 s").arg(heard)));
    }

    void stopSilencesAtOnceWithoutDone()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        Tone tone;
        tone.frequency = toneHz;
        tone.seconds = 1.2;
        const QString path = m_files.filePath(QStringLiteral("stop.wav"));
        WRITE_FIXTURE(test::writeTone(path, tone));
        WaveAudioDevice device(m_connection);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(path), mci::NoError);
        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());

        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_VERIFY(recorder.frames() > 2048
                    && recorder.toneLevel(toneHz, recorder.frames() - 2048, 2048) >= tone.amplitude / 2);
        const qsizetype stoppedAt = recorder.frames();

        // The server knows it as one of our message streams, which the mixer tells from others' streams.
        const QList<QMap<QString, QString>> ours = test::soundServer::playbackStreamsOfThisProcess();
        QCOMPARE(ours.size(), 1);
        QCOMPARE(ours[0].value("media.name"), QStringLiteral("stop.wav"));
        QCOMPARE(ours[0].value("application.name"), QStringLiteral("Vantorix"));
        QCOMPARE(ours[0].value("vantorix.line"), QStringLiteral("wave"));
        QVERIFY(!ours[0].contains("media.role"));

        QCOMPARE(device.stop(), mci::NoError);
        QCOMPARE(device.mode(), mci::ModeStop);

        // Past the file's own end: what was on its way may arrive for a moment, then only silence. The
        // recorder's own lag grows on a busy machine (PipeWire's monitor was seen 0.25 s behind), so a
        // little tone after the first 0.2 s is allowed; a play left running would be heard for 0.9 s.
        QTRY_VERIFY(recorder.frames() >= stoppedAt + framesPerSecond * 13 / 10);
        const double heardAfter = recorder.toneSeconds(toneHz, 0.01, stoppedAt + framesPerSecond / 5);
        QVERIFY2(heardAfter <= 0.15, qPrintable(QStringLiteral("tone heard for %1 s after the stop").arg(heardAfter)));
        QVERIFY(endings.codes.isEmpty());
        QVERIFY(test::soundServer::playbackStreamsOfThisProcess().isEmpty());

        // Stopped before the server has even set its stream up: that stream goes too, once it is there.
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QCOMPARE(device.stop(), mci::NoError);
        QTest::qWait(300);
        QVERIFY(test::soundServer::playbackStreamsOfThisProcess().isEmpty());
        QVERIFY(endings.codes.isEmpty());

        // Stop and close are harmless in any state.
        QCOMPARE(device.stop(), mci::NoError);
        device.close();
        device.close();
        QCOMPARE(device.mode(), mci::ModeNotReady);
        QCOMPARE(device.stop(), mci::ErrInvalidDeviceId);
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::ErrInvalidDeviceId);
    }

    // A play starts at the volume the mixer last gave its line, not at the default: no mixer runs here to
    // change it afterwards, so the stream's volume is the one it was created with.
    void startsAtItsLinesVolume()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        Tone tone;
        tone.seconds = 5.0; // plays on while the test looks; stopped after
        const QString path = m_files.filePath(QStringLiteral("level.wav"));
        WRITE_FIXTURE(test::writeTone(path, tone));
        PulseConnection connection;
        WaveAudioDevice device(connection);
        QCOMPARE(device.open(path), mci::NoError);
        const auto streamVolume = [] {
            const QList<QMap<QString, QString>> ours = test::soundServer::playbackStreamsOfThisProcess();
            return ours.size() == 1 ? ours[0].value("volume").toLongLong() : -1;
        };

        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE(streamVolume(), qint64(PA_VOLUME_NORM));
        QCOMPARE(device.stop(), mci::NoError);

        {
            PulseConnection::Lock lock(connection);
            connection.setStartVolume("wave", PA_VOLUME_NORM / 4);
            connection.setStartVolume("cd", PA_VOLUME_NORM / 2);
        }
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE(streamVolume(), qint64(PA_VOLUME_NORM / 4));
        QCOMPARE(device.stop(), mci::NoError);

        // PipeWire remembers the program's last volume and starts its next stream there: leave it at 100 %
        // for the tests that follow, which make their streams without a start volume.
        {
            PulseConnection::Lock lock(connection);
            connection.setStartVolume("wave", PA_VOLUME_NORM);
        }
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE(streamVolume(), qint64(PA_VOLUME_NORM));
        QCOMPARE(device.stop(), mci::NoError);
    }

    // A second play replaces the first without a Done for it; `from` starts inside the file.
    void newPlayReplacesTheRunningOne()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        Tone tone;
        tone.frequency = toneHz;
        tone.seconds = 3.0;
        const QString path = m_files.filePath(QStringLiteral("long.wav"));
        WRITE_FIXTURE(test::writeTone(path, tone));
        WaveAudioDevice device(m_connection);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(path), mci::NoError);
        QCOMPARE(device.play(3001, std::nullopt), mci::ErrOutOfRange);
        QCOMPARE(device.play(1000, 500), mci::ErrOutOfRange);
        QCOMPARE(device.mode(), mci::ModeStop);

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_VERIFY(recorder.frames() > 2048
                    && recorder.toneLevel(toneHz, recorder.frames() - 2048, 2048) >= tone.amplitude / 2);

        const qsizetype replacedAt = recorder.frames();
        endings.clock.start();
        QCOMPARE(device.play(2500, std::nullopt), mci::NoError);
        QCOMPARE(device.mode(), mci::ModePlay);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifySuccessful}, 5000);
        QVERIFY2(endings.firstAfterMs >= 450 && endings.firstAfterMs <= 1200,
                 qPrintable(QStringLiteral("Done after %1 ms for 500 ms of sound").arg(endings.firstAfterMs)));

        QTRY_VERIFY(recorder.frames() >= replacedAt + framesPerSecond * 3 / 2);
        const double heard = recorder.toneSeconds(toneHz, tone.amplitude / 2, replacedAt);
        QVERIFY2(heard >= 0.35 && heard <= 0.8, qPrintable(QStringLiteral("tone heard for %1 s").arg(heard)));
        QCOMPARE(endings.codes.size(), 1);
    }

    // A gain goes on the samples of the plays after it, not on the stream's volume; a float file keeps a
    // level above full scale for a gain that lowers it.
    void aGainScalesTheSamples()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        Tone tone;
        tone.frequency = toneHz;
        tone.seconds = 0.8;
        tone.amplitude = 0.4;
        const QString path = m_files.filePath(QStringLiteral("gain.wav"));
        WRITE_FIXTURE(test::writeTone(path, tone));
        WaveAudioDevice device(m_connection);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(path), mci::NoError);
        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        // The level in the middle of each play.
        auto playedLevel = [&](double gainDb) {
            device.setGainDb(gainDb);
            const qsizetype from = recorder.frames();
            const qsizetype ends = endings.codes.size();
            if (device.play(std::nullopt, std::nullopt) != mci::NoError
                || !QTest::qWaitFor([&] { return endings.codes.size() > ends; }, 5000)
                || !QTest::qWaitFor([&] { return recorder.frames() > from + framesPerSecond * 3 / 2; }, 5000))
                return -1.0;
            const qsizetype window = framesPerSecond / 50;
            for (qsizetype frame = from; frame + window <= recorder.frames(); frame += window)
                if (recorder.toneLevel(toneHz, frame, window) > 0.02)
                    return recorder.toneLevel(toneHz, frame + framesPerSecond / 5, framesPerSecond / 5);
            return 0.0;
        };
        const double asRecorded = playedLevel(0);
        const double lowered = playedLevel(-12);
        const double raised = playedLevel(6);
        QVERIFY2(qAbs(asRecorded - 0.4) < 0.04, qPrintable(QString::number(asRecorded)));
        QVERIFY2(qAbs(20 * std::log10(lowered / asRecorded) + 12) < 0.5, qPrintable(QString::number(lowered)));
        QVERIFY2(qAbs(20 * std::log10(raised / asRecorded) - 6) < 0.5, qPrintable(QString::number(raised)));
    }

    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "missing" << mci::ErrFileNotFound;
        QTest::newRow("text") << "text" << mci::ErrInvalidFile;
        QTest::newRow("damaged") << "damaged" << mci::ErrInvalidFile;
        QTest::newRow("header cut short") << "cut" << mci::ErrInvalidFile;
        QTest::newRow("empty") << "empty" << mci::ErrInvalidFile;
        QTest::newRow("endless LIST chunk before the samples") << "list before" << mci::ErrInvalidFile;
        QTest::newRow("endless LIST chunk after the samples") << "list after" << mci::ErrInvalidFile;
    }

    void refusesWhatItCannotPlay()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        const QString path = m_files.filePath(kind + QStringLiteral(".wav"));
        if (kind == "text")
            WRITE_FIXTURE(test::writeText(path));
        else if (kind == "damaged")
            WRITE_FIXTURE(test::writeDamaged(path));
        else if (kind == "cut")
            WRITE_FIXTURE(test::writeCutHeader(path));
        else if (kind.startsWith("list"))
            WRITE_FIXTURE(test::writeEndlessListChunk(path, kind == "list after"));
        else if (kind == "empty")
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));

        // A good file open before is closed by the failed open.
        const QString good = m_files.filePath(QStringLiteral("good.wav"));
        WRITE_FIXTURE(test::writeTone(good, Tone{}));
        WaveAudioDevice device(m_connection);
        QCOMPARE(device.open(good), mci::NoError);

        QCOMPARE(device.open(path), error);
        QCOMPARE(device.mode(), mci::ModeNotReady);
        QVERIFY(device.play(std::nullopt, std::nullopt) != mci::NoError);
        QCOMPARE(device.mode(), mci::ModeNotReady);
    }

    // Metadata is no damage: LIST chunks of text before and after the samples, as tag editors write them.
    void opensFilesWithListChunks()
    {
        const QString path = m_files.filePath(QStringLiteral("tagged.wav"));
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        QVERIFY2(file, sf_strerror(nullptr));
        sf_set_string(file, SF_STR_TITLE, "Welcome"); // set before the samples: written before them
        const std::vector<short> silence(8000);
        QCOMPARE(sf_writef_short(file, silence.data(), 8000), 8000);
        sf_set_string(file, SF_STR_ARTIST, "The shop"); // set after: written after them
        sf_close(file);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll().count("LIST"), 2);

        WaveAudioDevice device(m_connection);
        QCOMPARE(device.open(path), mci::NoError);
        QCOMPARE(device.length(), 1000);
    }

    // A file whose data breaks off before its header's length plays what is there and ends normally.
    void truncatedDataPlaysWhatIsThere()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        Tone tone;
        tone.frequency = toneHz;
        tone.seconds = 3.0;
        const QString path = m_files.filePath(QStringLiteral("truncated.wav"));
        WRITE_FIXTURE(test::writeTruncatedTone(path, tone, 0.4));
        WaveAudioDevice device(m_connection);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(path), mci::NoError);

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        endings.clock.start();
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifySuccessful}, 5000);
        QVERIFY2(endings.firstAfterMs >= 350 && endings.firstAfterMs < 2000,
                 qPrintable(QStringLiteral("Done after %1 ms for 400 ms of sound").arg(endings.firstAfterMs)));
        QCOMPARE(device.mode(), mci::ModeStop);

        QTRY_VERIFY(recorder.frames() >= startFrame + framesPerSecond);
        const double heard = recorder.toneSeconds(toneHz, tone.amplitude / 2, startFrame);
        QVERIFY2(heard >= 0.25 && heard <= 0.55, qPrintable(QStringLiteral("tone heard for %1 s").arg(heard)));
    }

    // A message deleted, or replaced by a new version renamed over it (what a synced folder does), while
    // it plays is heard to its end: the open file keeps it.
    void aFileReplacedWhilePlayingPlaysToItsEnd_data()
    {
        QTest::addColumn<bool>("renamedOver");
        QTest::newRow("deleted") << false;
        QTest::newRow("renamed over") << true;
    }
    void aFileReplacedWhilePlayingPlaysToItsEnd()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        QFETCH(bool, renamedOver);
        Tone tone;
        tone.frequency = toneHz;
        tone.seconds = 1.5;
        const QString path = m_files.filePath(QStringLiteral("replaced.wav"));
        WRITE_FIXTURE(test::writeTone(path, tone));
        WaveAudioDevice device(m_connection);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(path), mci::NoError);

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTest::qWait(200);
        if (renamedOver) {
            const QString next = m_files.filePath(QStringLiteral(".replaced.wav.tmp"));
            Tone other = tone;
            other.seconds = 0.2;
            WRITE_FIXTURE(test::writeTone(next, other));
            QCOMPARE(std::rename(qPrintable(next), qPrintable(path)), 0);
        } else {
            QVERIFY(QFile::remove(path));
        }
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifySuccessful}, 5000);
        QTRY_VERIFY(recorder.frames() >= startFrame + framesPerSecond * 2);
        const double heard = recorder.toneSeconds(toneHz, tone.amplitude / 2, startFrame);
        QVERIFY2(heard >= 1.35 && heard <= 1.65, qPrintable(QStringLiteral("tone heard for %1 s").arg(heard)));
    }

    // Runs against a server of its own, which it kills and restarts: tests running in parallel keep the
    // shared one.
    void survivesTheServerGoingAway()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        if (!test::PrivateSoundServer::supported())
            QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
        test::PrivateSoundServer server;
        WRITE_FIXTURE(server.start());
        const ServerAddress address(server.address());

        Tone longTone;
        longTone.seconds = 5.0;
        const QString longPath = m_files.filePath(QStringLiteral("five-seconds.wav"));
        WRITE_FIXTURE(test::writeTone(longPath, longTone));
        Tone shortTone;
        shortTone.seconds = 0.3;
        const QString shortPath = m_files.filePath(QStringLiteral("short.wav"));
        WRITE_FIXTURE(test::writeTone(shortPath, shortTone));

        PulseConnection connection;
        WaveAudioDevice device(connection);
        Endings endings;
        endings.watch(device);
        QSignalSpy lost(&connection, &PulseConnection::connectionLost);
        QCOMPARE(connection.sinkCount(), 1);
        QCOMPARE(device.open(longPath), mci::NoError);

        // A server that stops answering costs a bounded wait, never a hang; its late answer is harmless.
        server.freeze();
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(connection.sinkCount(), 0);
        QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
        server.thaw();
        QCOMPARE(connection.sinkCount(), 1);
        QCOMPARE(lost.count(), 0);

        // A server that never gets a new stream ready (it hangs while creating it): the play breaks off
        // after a while instead of holding playback for ever.
        server.freeze();
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifyFailure},
                                  int(PlaybackStream::startLimit / 1000) + 5000);
        QCOMPARE(device.mode(), mci::ModeStop);
        server.thaw();
        endings.codes.clear();
        endings.modes.clear();
        QCOMPARE(device.open(longPath), mci::NoError);

        // The server dies during a play: the play ends as a failure.
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE(server.playbackStreams(), 1);
        server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifyFailure}, 5000);
        QCOMPARE(endings.modes.first(), mci::ModeStop);
        QCOMPARE(device.mode(), mci::ModeStop);
        QTRY_COMPARE(lost.count(), 1);

        // No server: nothing plays, nothing hangs.
        QCOMPARE(connection.sinkCount(), 0);
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::ErrDeviceNotReady);
        QCOMPARE(device.mode(), mci::ModeStop);

        // The server is back at the same address: the next play reconnects and plays to its end.
        WRITE_FIXTURE(server.start());
        QCOMPARE(device.open(shortPath), mci::NoError);
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QCOMPARE(device.mode(), mci::ModePlay);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, (QList<int>{mci::NotifyFailure, mci::NotifySuccessful}), 5000);
        QCOMPARE(connection.sinkCount(), 1);
        QCOMPARE(lost.count(), 1); // failed attempts to connect are no lost connection
    }

    // The debug checks behind the thread claims: the lock counts as held on the thread whose Lock holds it
    // (however deeply nested, and until the outermost one ends) and on the mainloop thread, not elsewhere.
    void threadChecksSeeTheLockAndTheMainloop()
    {
#ifdef QT_NO_DEBUG
        QSKIP("the thread checks are compiled out of release builds");
#else
        REQUIRE_SOUND_SERVER(m_serverMissing);
        PulseConnection connection;
        QVERIFY2(connection.ensureConnected(), qPrintable(connection.lastError()));
        PulseConnection other;
        QVERIFY(!connection.lockHeld());
        QVERIFY(!connection.inMainloopThread());
        {
            PulseConnection::Lock lock(connection);
            {
                PulseConnection::Lock nested(connection);
                PulseConnection::Lock otherLock(other);
                QVERIFY(connection.lockHeld());
            }
            QVERIFY(connection.lockHeld());
            QVERIFY(!other.lockHeld());
            bool heldElsewhere = true;
            std::thread([&] { heldElsewhere = connection.lockHeld(); }).join();
            QVERIFY(!heldElsewhere);

            struct Seen {
                const PulseConnection &connection;
                bool inLoop = false;
                bool held = false;
            } seen{connection};
            QVERIFY(connection.waitOperation(pa_context_get_server_info(
                connection.context(),
                [](pa_context *, const pa_server_info *, void *userdata) {
                    auto *seen = static_cast<Seen *>(userdata);
                    seen->inLoop = seen->connection.inMainloopThread();
                    seen->held = seen->connection.lockHeld();
                },
                &seen)));
            QVERIFY(seen.inLoop);
            QVERIFY(seen.held);
        }
        QVERIFY(!connection.lockHeld());
#endif
    }

    // A server without a sound card still shows its dummy output "auto_null" (WirePlumber's, PulseAudio's
    // module-always-sink): that is no wave output device. A sink of a device, such as a null sink, is.
    void dummyOutputIsNoDevice()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        if (!test::PrivateSoundServer::supported())
            QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
        test::PrivateSoundServer server(test::PrivateSoundServer::Card::none);
        WRITE_FIXTURE(server.start());
        const ServerAddress address(server.address());
        // WirePlumber adds it a moment after it starts.
        QTRY_COMPARE_WITH_TIMEOUT(test::soundServer::sinkNames(), QStringList{"auto_null"}, 10000);

        PulseConnection connection;
        QVERIFY2(connection.ensureConnected(), qPrintable(connection.lastError()));
        QCOMPARE(connection.sinkCount(), 0);

        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=card"});
        QVERIFY(pactl.waitForFinished(5000) && pactl.exitCode() == 0);
        QTRY_VERIFY(test::soundServer::sinkNames().contains("card"));
        QCOMPARE(connection.sinkCount(), 1);
    }

private:
    QTemporaryDir m_files;
    QString m_serverMissing;
    int m_serial = 0;
    PulseConnection m_connection;
};

VX_TEST_MAIN(TestWaveDevice)
#include "test_wave_device.moc"
