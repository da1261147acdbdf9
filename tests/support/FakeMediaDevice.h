#pragma once

#include "platform/media/MediaDevice.h"

#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <vector>

namespace vx::test {

// A device that plays nothing: a play of an existing file runs until the test ends it with finish().
class FakeMediaDevice : public MediaDevice {
public:
    bool isCd() const { return deviceType.compare("CDAudio", Qt::CaseInsensitive) == 0; }

    int open(const QString &fileName) override
    {
        m_file = fileName;
        if (!isCd() && !QFileInfo(fileName).isFile())
            return mci::ErrFileNotFound;
        if (isCd() && trackCount == 0)
            return mci::ErrDeviceNotReady;
        m_open = true;
        return mci::NoError;
    }
    int play(std::optional<qint64> from, std::optional<qint64> to) override
    {
        if (!m_open)
            return mci::ErrInvalidDeviceId;
        if (playError)
            return playError;
        if (isCd() && trackCount == 0)
            return mci::ErrDeviceNotReady;
        if (isCd() && from.value_or(1) > trackCount)
            return mci::ErrOutOfRange;
        m_playing = true;
        const QString item = isCd() ? QString("track %1").arg(from.value_or(1)) : QFileInfo(m_file).fileName();
        played << m_file;
        if (log)
            log->append(item);
        lastFrom = from;
        lastTo = to;
        if (duringPlay)
            duringPlay();
        return mci::NoError;
    }
    int stop() override
    {
        ++stops;
        if (!m_open)
            return mci::ErrInvalidDeviceId;
        m_playing = false;
        return mci::NoError;
    }
    void close() override
    {
        m_playing = false;
        m_open = false;
    }
    int mode() const override { return !m_open ? mci::ModeNotReady : m_playing ? mci::ModePlay : mci::ModeStop; }
    int tracks() const override { return trackCount; }
    std::optional<qint64> playLengthMs() const override { return lengthMs; }

    // Ends the current play by itself, as the real device does from the event loop.
    void finish(int notifyCode = mci::NotifySuccessful)
    {
        if (!m_playing)
            return;
        m_playing = false;
        if (playEnded)
            playEnded(notifyCode);
    }

    QString deviceType;
    QStringList played;
    std::optional<qint64> lastFrom, lastTo;
    int stops = 0;
    int playError = 0;
    int trackCount = 0;
    std::optional<qint64> lengthMs; // what the device tells of each play's length
    std::function<void()> duringPlay;
    QStringList *log = nullptr; // every play of every device, in order

private:
    QString m_file;
    bool m_open = false;
    bool m_playing = false;
};

// Makes fake devices and keeps track of them; the multimedia controls own what it makes.
class FakeDevices {
public:
    std::unique_ptr<MediaDevice> make(DeviceType deviceType)
    {
        const QString type = deviceTypeName(deviceType);
        if (!available.contains(type, Qt::CaseInsensitive))
            return nullptr;
        auto device = std::make_unique<FakeMediaDevice>();
        device->deviceType = type;
        device->log = &log;
        if (device->isCd())
            device->trackCount = cdTracks;
        device->lengthMs = lengthMs;
        made.push_back(device.get());
        return device;
    }
    // The newest device of a type, or nullptr.
    FakeMediaDevice *latest(const QString &type) const
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if ((*it)->deviceType.compare(type, Qt::CaseInsensitive) == 0)
                return *it;
        return nullptr;
    }

    QStringList available{"WaveAudio", "CDAudio"};
    int cdTracks = 0;               // tracks of the disc in the drive; 0 = no disc
    std::optional<qint64> lengthMs; // the play length the devices made from now on tell
    QStringList log;
    std::vector<FakeMediaDevice *> made;
};

} // namespace vx::test
