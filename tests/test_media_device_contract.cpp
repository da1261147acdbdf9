#include "support/CdImageFixtures.h"
#include "support/FakeMediaDevice.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include "platform/cd/CdAudioDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/wave/WaveAudioDevice.h"

#include <functional>
#include <memory>

using namespace vx;
using namespace vx::test;

using DeviceMaker = std::function<std::unique_ptr<MediaDevice>(PulseConnection &)>;
Q_DECLARE_METATYPE(DeviceMaker)

namespace {

// A device to play something short with: what to open, and how its play runs out (a real device ends
// by itself; the fake is told to).
struct Player {
    DeviceMaker make;
    QString item;
    bool real = true;
};

void runOut(MediaDevice &device, const Player &player)
{
    if (!player.real)
        static_cast<FakeMediaDevice &>(device).finish();
}

} // namespace

Q_DECLARE_METATYPE(Player)

// What every MediaDevice promises the multimedia control while nothing is open, whichever device it is:
// the fake the logic tests use must not promise more than the real ones.
class TestMediaDeviceContract : public QObject {
    Q_OBJECT
private slots:
    void closedDevice_data()
    {
        QTest::addColumn<DeviceMaker>("make");
        QTest::newRow("fake wave") << DeviceMaker([](PulseConnection &) -> std::unique_ptr<MediaDevice> {
            auto device = std::make_unique<FakeMediaDevice>();
            device->deviceType = "WaveAudio";
            return device;
        });
        QTest::newRow("fake CD") << DeviceMaker([](PulseConnection &) -> std::unique_ptr<MediaDevice> {
            auto device = std::make_unique<FakeMediaDevice>();
            device->deviceType = "CDAudio";
            device->trackCount = 3;
            return device;
        });
        QTest::newRow("wave") << DeviceMaker([](PulseConnection &server) -> std::unique_ptr<MediaDevice> {
            return std::make_unique<WaveAudioDevice>(server);
        });
        QTest::newRow("CD") << DeviceMaker([](PulseConnection &server) -> std::unique_ptr<MediaDevice> {
            return std::make_unique<CdAudioDevice>(server, "/nowhere/disc.cue");
        });
    }
    // Open, play, stop, play to the end, a play replaced by another, close and open again: the
    // notifications and modes the multimedia control relies on.
    void lifecycle_data()
    {
        QVERIFY(m_files.isValid());
        const QString wave = m_files.filePath("short.wav");
        test::Tone tone;
        tone.frequency = 3130.0;
        tone.seconds = 0.6;
        WRITE_FIXTURE(test::writeTone(wave, tone));
        const QString disc = m_files.filePath("disc.cue");
        test::CdImageTrack track;
        track.frequency = 3390.0;
        track.sectors = 150; // two seconds, the shortest libcdio takes without a warning
        WRITE_FIXTURE(test::writeCdImage(disc, {track, track}));

        QTest::addColumn<Player>("player");
        QTest::newRow("fake wave") << Player{[](PulseConnection &) -> std::unique_ptr<MediaDevice> {
                                                 auto device = std::make_unique<FakeMediaDevice>();
                                                 device->deviceType = "WaveAudio";
                                                 return device;
                                             },
                                             wave, false};
        QTest::newRow("fake CD") << Player{[](PulseConnection &) -> std::unique_ptr<MediaDevice> {
                                               auto device = std::make_unique<FakeMediaDevice>();
                                               device->deviceType = "CDAudio";
                                               device->trackCount = 2;
                                               return device;
                                           },
                                           QString(), false};
        QTest::newRow("wave") << Player{[](PulseConnection &server) -> std::unique_ptr<MediaDevice> {
                                            return std::make_unique<WaveAudioDevice>(server);
                                        },
                                        wave};
        QTest::newRow("CD") << Player{[disc](PulseConnection &server) -> std::unique_ptr<MediaDevice> {
                                          return std::make_unique<CdAudioDevice>(server, disc);
                                      },
                                      QString()};
    }
    void lifecycle()
    {
        QFETCH(Player, player);
        if (player.real) {
            const QString missing = test::soundServer::unavailableReason();
            REQUIRE_SOUND_SERVER(missing);
        }
        PulseConnection server;
        const std::unique_ptr<MediaDevice> device = player.make(server);
        QList<int> codes;
        QList<int> modesWhenEnded;
        device->playEnded = [&](int code) {
            codes << code;
            modesWhenEnded << device->mode();
        };
        auto ended = [&] { return QTest::qWaitFor([&] { return !codes.isEmpty(); }, 10000); };
        auto staysSilent = [&] {
            QTest::qWait(player.real ? 2500 : 0); // longer than a play of the item
            return codes.isEmpty();
        };
        // The last track only: a play of the CD item lasts one track.
        const std::optional<qint64> from = player.item.isEmpty() ? std::optional<qint64>(2) : std::nullopt;

        for (int round = 0; round < 2; ++round) { // the second time after close() and open() again
            QCOMPARE(device->open(player.item), mci::NoError);
            QCOMPARE(device->mode(), mci::ModeStop);

            // Stopped: silent at once, and never reported.
            QCOMPARE(device->play(from, std::nullopt), mci::NoError);
            QCOMPARE(device->mode(), mci::ModePlay);
            QCOMPARE(device->stop(), mci::NoError);
            QCOMPARE(device->mode(), mci::ModeStop);
            QVERIFY(staysSilent());

            // Run to its end: reported once, as successful, and the mode no longer reads play by then.
            QCOMPARE(device->play(from, std::nullopt), mci::NoError);
            runOut(*device, player);
            QVERIFY(ended());
            QTest::qWait(player.real ? 300 : 0);
            QCOMPARE(codes, QList<int>{mci::NotifySuccessful});
            QVERIFY(modesWhenEnded.first() != mci::ModePlay);
            QCOMPARE(device->mode(), mci::ModeStop);
            codes.clear();
            modesWhenEnded.clear();

            // Replaced by another play: only the second one is reported.
            QCOMPARE(device->play(from, std::nullopt), mci::NoError);
            QCOMPARE(device->play(from, std::nullopt), mci::NoError);
            QCOMPARE(device->mode(), mci::ModePlay);
            runOut(*device, player);
            QVERIFY(ended());
            QTest::qWait(player.real ? 2500 : 0);
            QCOMPARE(codes, QList<int>{mci::NotifySuccessful});
            codes.clear();
            modesWhenEnded.clear();

            device->close();
            QCOMPARE(device->mode(), mci::ModeNotReady);
        }
    }

    void closedDevice()
    {
        QFETCH(DeviceMaker, make);
        PulseConnection server;
        const std::unique_ptr<MediaDevice> device = make(server);
        // Never opened, then closed again: the same answers both times.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(device->mode(), mci::ModeNotReady);
            QCOMPARE(device->stop(), mci::ErrInvalidDeviceId);
            QCOMPARE(device->play(std::nullopt, std::nullopt), mci::ErrInvalidDeviceId);
            QCOMPARE(device->mode(), mci::ModeNotReady);
            device->close();
        }
    }

private:
    QTemporaryDir m_files;
};

VX_TEST_MAIN(TestMediaDeviceContract)
#include "test_media_device_contract.moc"
