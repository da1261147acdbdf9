#include "platform/cd/CdAudioDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "support/CdImageFixtures.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::CdImageTrack;
using vx::test::Endings;
using vx::test::MonitorRecorder;
using vx::test::ServerAddress;

namespace {

// Tones no other test plays, one per track: the monitor tells the tracks apart by them.
constexpr double trackHz[] = {1870.0, 2210.0, 2650.0};
constexpr int trackSectors = 150; // two seconds
constexpr double trackSeconds = trackSectors / 75.0;
constexpr double heardLevel = 0.25; // the tracks play at 0.5
constexpr double absentLevel = 0.05;
constexpr qsizetype framesPerSecond = MonitorRecorder::rate;

CdImageTrack audio(int index)
{
    CdImageTrack track;
    track.frequency = trackHz[index];
    track.sectors = trackSectors;
    return track;
}

CdImageTrack dataTrack()
{
    CdImageTrack track;
    track.data = true;
    track.sectors = trackSectors;
    return track;
}

constexpr int none = -1; // a position that is not given

std::optional<qint64> position(int number)
{
    return number == none ? std::nullopt : std::optional<qint64>(number);
}

} // namespace

class TestCdDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_serverMissing = test::soundServer::unavailableReason();
        m_threeTracks = m_files.filePath(QStringLiteral("three.cue"));
        WRITE_FIXTURE(test::writeCdImage(m_threeTracks, {audio(0), audio(1), audio(2)}));
        m_mixed = m_files.filePath(QStringLiteral("mixed.cue"));
        WRITE_FIXTURE(test::writeCdImage(m_mixed, {audio(0), dataTrack(), audio(2)}));
    }

    void playsTheTracksAskedFor_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("heard"); // indexes into trackHz
        QTest::addColumn<QList<int>>("silent");

        QTest::newRow("track 2 of 3") << "three" << 2 << 3 << QList<int>{1} << QList<int>{0, 2};
        QTest::newRow("last track to the end") << "three" << 3 << none << QList<int>{2} << QList<int>{0, 1};
        QTest::newRow("last track up to the end") << "three" << 3 << 4 << QList<int>{2} << QList<int>{0, 1};
        QTest::newRow("the whole disc") << "three" << none << none << QList<int>{0, 1, 2} << QList<int>{};
        QTest::newRow("tracks 1 and 2") << "three" << 1 << 3 << QList<int>{0, 1} << QList<int>{2};
        QTest::newRow("the audio ends at a data track") << "mixed" << none << none << QList<int>{0} << QList<int>{2};
        QTest::newRow("audio after a data track") << "mixed" << 3 << none << QList<int>{2} << QList<int>{0};
    }

    // Each track that belongs to the range is heard for its whole length and no other; Done comes once,
    // when the last of it has been played.
    void playsTheTracksAskedFor()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        QFETCH(QString, image);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, heard);
        QFETCH(QList<int>, silent);

        CdAudioDevice device(m_connection, image == "mixed" ? m_mixed : m_threeTracks);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(QString()), mci::NoError);
        QCOMPARE(device.tracks(), 3);
        QCOMPARE(device.mode(), mci::ModeStop);

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        endings.clock.start();
        QCOMPARE(device.play(position(from), position(to)), mci::NoError);
        QCOMPARE(device.mode(), mci::ModePlay);

        const double seconds = trackSeconds * heard.size();
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), 1, int(seconds * 1000) + 5000);
        QCOMPARE(endings.codes.first(), mci::NotifySuccessful);
        QCOMPARE(endings.modes.first(), mci::ModeStop);
        QVERIFY2(endings.firstAfterMs >= seconds * 1000 - 50 && endings.firstAfterMs <= seconds * 1000 + 1000,
                 qPrintable(QStringLiteral("Done after %1 ms for %2 s").arg(endings.firstAfterMs).arg(seconds)));

        // Listen past the end: nothing more is reported, and only the range's tracks were heard.
        const qsizetype endFrame = recorder.frames();
        QTRY_VERIFY(recorder.frames() >= endFrame + framesPerSecond * 3 / 10);
        QCOMPARE(endings.codes.size(), 1);
        for (int index : heard) {
            const double tone = recorder.toneSeconds(trackHz[index], heardLevel, startFrame);
            QVERIFY2(tone >= trackSeconds - 0.25 && tone <= trackSeconds + 0.1,
                     qPrintable(QStringLiteral("%1 Hz heard for %2 s").arg(trackHz[index]).arg(tone)));
        }
        for (int index : silent)
            QCOMPARE(recorder.toneSeconds(trackHz[index], absentLevel, startFrame), 0.0);
    }

    void stopSilencesAtOnceWithoutDone()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        CdAudioDevice device(m_connection, m_threeTracks);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(QString()), mci::NoError);
        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());

        QCOMPARE(device.play(1, std::nullopt), mci::NoError);
        QTRY_VERIFY(recorder.frames() > 2048
                    && recorder.toneLevel(trackHz[0], recorder.frames() - 2048, 2048) >= heardLevel);

        // The server knows it as our CD stream, which the mixer tells from our message streams.
        const QList<QMap<QString, QString>> ours = test::soundServer::playbackStreamsOfThisProcess();
        QCOMPARE(ours.size(), 1);
        QCOMPARE(ours[0].value("vantorix.line"), QStringLiteral("cd"));
        QCOMPARE(ours[0].value("media.name"), QStringLiteral("CD Track 1"));
        QCOMPARE(ours[0].value("application.name"), QStringLiteral("Vantorix"));
        QVERIFY(!ours[0].contains("media.role"));

        // A new play replaces the running one, without a Done for it.
        QCOMPARE(device.play(2, std::nullopt), mci::NoError);
        QTRY_VERIFY(recorder.frames() > 2048
                    && recorder.toneLevel(trackHz[1], recorder.frames() - 2048, 2048) >= heardLevel);
        const qsizetype stoppedAt = recorder.frames();
        QCOMPARE(device.stop(), mci::NoError);
        QCOMPARE(device.mode(), mci::ModeStop);

        // Past where the disc would have ended: what was on its way may arrive for a moment, then silence.
        // The recorder's own lag grows on a busy machine (PipeWire's monitor was seen 0.25 s behind), so a
        // little tone after the first 0.2 s is allowed; a play left running would be heard for seconds.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.frames() >= stoppedAt + qsizetype(framesPerSecond * (2 * trackSeconds + 0.3)),
                                 10000);
        for (double hz : trackHz) {
            const double heardAfter = recorder.toneSeconds(hz, 0.01, stoppedAt + framesPerSecond / 5);
            QVERIFY2(heardAfter <= 0.15,
                     qPrintable(QStringLiteral("%1 Hz heard for %2 s after the stop").arg(hz).arg(heardAfter)));
        }
        QVERIFY(endings.codes.isEmpty());
        QVERIFY(test::soundServer::playbackStreamsOfThisProcess().isEmpty());

        // Stopped before the server has even set its stream up: that stream goes too, once it is there.
        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QCOMPARE(device.stop(), mci::NoError);
        QTest::qWait(300);
        QVERIFY(test::soundServer::playbackStreamsOfThisProcess().isEmpty());
        QVERIFY(endings.codes.isEmpty());

        // Stop and close are harmless in any state; a closed device has no disc.
        QCOMPARE(device.stop(), mci::NoError);
        device.close();
        device.close();
        QCOMPARE(device.mode(), mci::ModeNotReady);
        QCOMPARE(device.tracks(), 0);
        QCOMPARE(device.stop(), mci::ErrInvalidDeviceId);
        QCOMPARE(device.play(1, 2), mci::ErrInvalidDeviceId);

        // And it opens again.
        QCOMPARE(device.open(QString()), mci::NoError);
        QCOMPARE(device.tracks(), 3);
    }

    void refusesRangesItCannotPlay_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("error");

        QTest::newRow("track 0") << "three" << 0 << none << mci::ErrOutOfRange;
        QTest::newRow("beyond the disc") << "three" << 4 << none << mci::ErrOutOfRange;
        QTest::newRow("to before from") << "three" << 2 << 1 << mci::ErrOutOfRange;
        QTest::newRow("empty range") << "three" << 2 << 2 << mci::ErrOutOfRange;
        QTest::newRow("to beyond the disc") << "three" << 1 << 5 << mci::ErrOutOfRange;
        QTest::newRow("a data track") << "mixed" << 2 << 3 << mci::ErrInvalidFile;
        QTest::newRow("a data track to the end") << "mixed" << 2 << none << mci::ErrInvalidFile;
    }

    void refusesRangesItCannotPlay()
    {
        QFETCH(QString, image);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, error);
        CdAudioDevice device(m_connection, image == "mixed" ? m_mixed : m_threeTracks);
        QCOMPARE(device.open(QString()), mci::NoError);
        QCOMPARE(device.play(position(from), position(to)), error);
        QCOMPARE(device.mode(), mci::ModeStop);
    }

    void openFailsCleanly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("missing image") << "missing" << mci::ErrFileNotFound;
        QTest::newRow("cue sheet without its bin") << "no bin" << mci::ErrFileNotFound;
        QTest::newRow("text named .cue") << "text" << mci::ErrFileNotFound;
        QTest::newRow("no such drive") << "no drive" << mci::ErrHardware;
    }

    // A failed open leaves nothing open, even when the device had a disc open before.
    void openFailsCleanly()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString path = m_files.filePath(kind + QStringLiteral(".cue"));
        if (kind == "no bin") {
            WRITE_FIXTURE(test::writeCdImage(path, {audio(0)}));
            QVERIFY(QFile::remove(test::binPathFor(path)));
        } else if (kind == "text") {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            QVERIFY(text.write("these are not the tracks of a disc\n") > 0);
        } else if (kind == "no drive") {
            path = QStringLiteral("/dev/vantorix-no-such-drive");
        }

        CdAudioDevice good(m_connection, m_threeTracks);
        QCOMPARE(good.open(QString()), mci::NoError);
        CdAudioDevice device(m_connection, path);
        QCOMPARE(device.open(QString()), error);
        QVERIFY(!device.lastError().isEmpty());
        QCOMPARE(device.mode(), mci::ModeNotReady);
        QCOMPARE(device.tracks(), 0);
        QCOMPARE(device.play(1, 2), mci::ErrInvalidDeviceId);
        QCOMPARE(device.mode(), mci::ModeNotReady);
    }

    // Cue sheets whose tracks are not numbered 1, 2, 3... in order are refused before the CD library reads
    // them (it writes outside its track table for those); real sheets open, also named by their .bin.
    void refusesCueSheetsNotNumberedInOrder_data()
    {
        QTest::addColumn<QByteArray>("tracks");
        QTest::addColumn<bool>("byBin");
        QTest::addColumn<int>("error");
        const auto track = [](int number, int second) {
            return QStringLiteral("  TRACK %1 AUDIO\r\n    INDEX 01 00:%2:00\r\n")
                .arg(number, 2, 10, QLatin1Char('0'))
                .arg(second, 2, 10, QLatin1Char('0'))
                .toLatin1();
        };
        QByteArray hundred;
        for (int number = 1; number <= 100; ++number)
            hundred += track(number, 0);
        QTest::newRow("in order") << track(1, 0) + track(2, 2) + "  TRACK 3 AUDIO\r\n    INDEX 01 00:04:00\r\n"
                                  << false << mci::NoError;
        QTest::newRow("in order, named by its .bin") << track(1, 0) + track(2, 2) << true << mci::NoError;
        QTest::newRow("first track 93") << track(93, 0) + track(4, 1) << false << mci::ErrInvalidFile;
        QTest::newRow("first track 93, named by its .bin") << track(93, 0) << true << mci::ErrInvalidFile;
        QTest::newRow("first track 2") << track(2, 0) << false << mci::ErrInvalidFile;
        QTest::newRow("a number left out") << track(1, 0) + track(3, 2) << false << mci::ErrInvalidFile;
        QTest::newRow("a number twice") << track(1, 0) + track(1, 2) << false << mci::ErrInvalidFile;
        QTest::newRow("no number") << QByteArray("  TRACK\r\n") << false << mci::ErrInvalidFile;
        QTest::newRow("100 tracks") << hundred << false << mci::ErrInvalidFile;
        // The library reads a line in pieces of 4095 bytes: the second piece of this one starts a track.
        QTest::newRow("a track at the start of a long line's second piece")
            << "REM " + QByteArray(4091, 'x') + track(93, 0) << false << mci::ErrInvalidFile;
        QTest::newRow("a NUL byte") << track(1, 0) + QByteArray(1, '\0') << false << mci::ErrInvalidFile;
    }

    void refusesCueSheetsNotNumberedInOrder()
    {
        QFETCH(QByteArray, tracks);
        QFETCH(bool, byBin);
        QFETCH(int, error);
        const QString name = QStringLiteral("sheet%1").arg(m_serial++);
        const QString bin = m_files.filePath(name + ".bin");
        QVERIFY(test::writeBytes(bin, QByteArray(300 * CDIO_CD_FRAMESIZE_RAW, '\0')));
        const QString cue = m_files.filePath(name + ".cue");
        QVERIFY(test::writeBytes(cue, "FILE \"" + name.toLatin1() + ".bin\" BINARY\r\n" + tracks));

        CdAudioDevice device(m_connection, byBin ? bin : cue);
        QCOMPARE(device.open(QString()), error);
        if (error != mci::NoError) {
            QVERIFY2(device.lastError().contains("not numbered"), qPrintable(device.lastError()));
            QCOMPARE(device.tracks(), 0);
        }
    }

    // Whatever the machine has (no drive, an empty one, a disc), opening the default drive answers
    // without hanging and leaves a consistent device.
    void defaultDriveOpensOrFailsCleanly()
    {
        CdAudioDevice device(m_connection, QString());
        const int error = device.open(QString());
        if (error == mci::NoError) {
            QVERIFY(device.tracks() >= 1);
            QCOMPARE(device.mode(), mci::ModeStop);
        } else {
            QVERIFY(!device.lastError().isEmpty());
            QCOMPARE(device.tracks(), 0);
            QCOMPARE(device.mode(), mci::ModeNotReady);
        }
        device.close();
        QCOMPARE(device.mode(), mci::ModeNotReady);
    }

    // An image whose data breaks off inside track 2: what is there plays, and every play ends by itself
    // or is refused.
    void cutOffImage()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        const QString path = m_files.filePath(QStringLiteral("cut.cue"));
        WRITE_FIXTURE(test::writeCdImage(path, {audio(0), audio(1), audio(2)}));
        WRITE_FIXTURE(test::cutCdImage(path, trackSectors + trackSectors / 2));
        CdAudioDevice device(m_connection, path);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(QString()), mci::NoError);
        QVERIFY(device.tracks() >= 2);

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        QCOMPARE(device.play(2, 3), mci::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), 1, 8000);
        QCOMPARE(device.mode(), mci::ModeStop);
        const double heard = recorder.toneSeconds(trackHz[1], heardLevel, startFrame);
        QVERIFY2(heard >= trackSeconds / 2 - 0.3 && heard <= trackSeconds / 2 + 0.2,
                 qPrintable(QStringLiteral("track 2 heard for %1 s").arg(heard)));

        // Track 3 lies past the end of the data.
        for (int number = 3; number <= device.tracks(); ++number) {
            if (device.play(number, std::nullopt) == mci::NoError)
                QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), 2, 8000);
            QCOMPARE(device.mode(), mci::ModeStop);
        }
    }

    // The image loses its data while a track plays, as a disc that cannot be read further: the play ends
    // as a failure once what could be read has played.
    void readErrorEndsThePlay()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        const QString path = m_files.filePath(QStringLiteral("failing.cue"));
        WRITE_FIXTURE(test::writeCdImage(path, {audio(0), audio(1), audio(2)}));
        CdAudioDevice device(m_connection, path);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(QString()), mci::NoError);

        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        QCOMPARE(device.play(2, 3), mci::NoError);
        // The reader keeps about a second (75 sectors) ahead: a cut 110 sectors into the track is still
        // before it.
        constexpr int keptOfTrack = 110;
        WRITE_FIXTURE(test::cutCdImage(path, trackSectors + keptOfTrack));
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifyFailure}, 8000);
        QCOMPARE(endings.modes.first(), mci::ModeStop);
        QTest::qWait(300);
        QCOMPARE(endings.codes.size(), 1);
        const double heard = recorder.toneSeconds(trackHz[1], heardLevel, startFrame);
        QVERIFY2(heard >= 0.3 && heard <= keptOfTrack / 75.0 + 0.3,
                 qPrintable(QStringLiteral("track 2 heard for %1 s").arg(heard)));

        // The next play finds the disc as it is now: track 3 lies past its data and cannot play; the
        // device stays usable for what can.
        if (device.play(3, std::nullopt) == mci::NoError)
            QTRY_COMPARE_WITH_TIMEOUT(endings.codes, (QList<int>{mci::NotifyFailure, mci::NotifyFailure}), 8000);
        QCOMPARE(device.mode(), mci::ModeStop);
        const qsizetype before = endings.codes.size();
        QCOMPARE(device.play(1, 2), mci::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), before + 1, 8000);
        QCOMPARE(endings.codes.last(), mci::NotifySuccessful);
    }

    // The disc is looked at before every play: taken out, the play fails at once (so the operator is told);
    // another one put in, it plays with that disc's own tracks.
    void aDiscTakenOutOrSwappedBetweenPlays()
    {
        REQUIRE_SOUND_SERVER(m_serverMissing);
        const QString path = m_files.filePath(QStringLiteral("swapped.cue"));
        WRITE_FIXTURE(test::writeCdImage(path, {audio(0), audio(1), audio(2)}));
        CdAudioDevice device(m_connection, path);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(QString()), mci::NoError);
        QCOMPARE(device.tracks(), 3);
        QCOMPARE(device.play(1, 2), mci::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), 1, 8000);

        QVERIFY(QFile::remove(path) && QFile::remove(test::binPathFor(path)));
        QVERIFY(device.play(2, 3) != mci::NoError);
        QCOMPARE(device.mode(), mci::ModeStop);
        QTest::qWait(300);
        QCOMPARE(endings.codes.size(), 1); // no Done for a play that never started

        // Another disc: two tracks, the first with the third track's tone.
        WRITE_FIXTURE(test::writeCdImage(path, {audio(2), audio(0)}));
        MonitorRecorder recorder;
        WRITE_FIXTURE(recorder.start());
        const qsizetype startFrame = recorder.frames();
        QCOMPARE(device.play(1, 2), mci::NoError);
        QCOMPARE(device.tracks(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes.size(), 2, 8000);
        QCOMPARE(endings.codes.last(), mci::NotifySuccessful);
        QVERIFY(recorder.toneSeconds(trackHz[2], heardLevel, startFrame) >= trackSeconds - 0.25);
        QCOMPARE(recorder.toneSeconds(trackHz[0], absentLevel, startFrame), 0.0);
        QCOMPARE(device.play(3, std::nullopt), mci::ErrOutOfRange);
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

        PulseConnection connection;
        CdAudioDevice device(connection, m_threeTracks);
        Endings endings;
        endings.watch(device);
        QCOMPARE(device.open(QString()), mci::NoError);

        QCOMPARE(device.play(std::nullopt, std::nullopt), mci::NoError);
        QTRY_COMPARE(server.playbackStreams(), 1);
        server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, QList<int>{mci::NotifyFailure}, 5000);
        QCOMPARE(endings.modes.first(), mci::ModeStop);

        // No server: nothing plays, nothing hangs; once it is back, the next play reconnects.
        QCOMPARE(device.play(1, 2), mci::ErrDeviceNotReady);
        QCOMPARE(device.mode(), mci::ModeStop);
        WRITE_FIXTURE(server.start());
        QCOMPARE(device.play(3, std::nullopt), mci::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(endings.codes, (QList<int>{mci::NotifyFailure, mci::NotifySuccessful}), 8000);
    }

private:
    QTemporaryDir m_files;
    QString m_serverMissing;
    QString m_threeTracks;
    QString m_mixed;
    PulseConnection m_connection;
    int m_serial = 0;
};

VX_TEST_MAIN(TestCdDevice)
#include "test_cd_device.moc"
