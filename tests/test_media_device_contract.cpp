#include "support/FakeMediaDevice.h"
#include "support/TestMain.h"

#include "platform/cd/CdAudioDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/wave/WaveAudioDevice.h"

#include <functional>
#include <memory>

using namespace vx;
using namespace vx::test;

using DeviceMaker = std::function<std::unique_ptr<MediaDevice>(PulseConnection &)>;
Q_DECLARE_METATYPE(DeviceMaker)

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
};

VX_TEST_MAIN(TestMediaDeviceContract)
#include "test_media_device_contract.moc"
