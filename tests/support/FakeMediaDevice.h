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
    int open(const QString &fileName) override
    {
        m_file = fileName;
        if (deviceType.compare("WaveAudio", Qt::CaseInsensitive) == 0 && !QFileInfo(fileName).isFile())
            return mci::ErrFileNotFound;
        m_open = true;
        return mci::NoError;
    }
    int play(std::optional<qint64> from, std::optional<qint64> to) override
    {
        if (!m_open)
            return mci::ErrInvalidDeviceId;
        if (playError)
            return playError;
        m_playing = true;
        played << m_file;
        lastFrom = from;
        lastTo = to;
        if (duringPlay)
            duringPlay();
        return mci::NoError;
    }
    int stop() override
    {
        m_playing = false;
        ++stops;
        return mci::NoError;
    }
    void close() override
    {
        m_playing = false;
        m_open = false;
    }
    int mode() const override
    {
        return !m_open ? mci::ModeNotReady : m_playing ? mci::ModePlay : mci::ModeStop;
    }
    int tracks() const override { return trackCount; }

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
    std::function<void()> duringPlay;

private:
    QString m_file;
    bool m_open = false;
    bool m_playing = false;
};

// Makes fake devices and keeps track of them; the multimedia controls own what it makes.
class FakeDevices {
public:
    std::unique_ptr<MediaDevice> make(const QString &type)
    {
        if (!available.contains(type, Qt::CaseInsensitive))
            return nullptr;
        auto device = std::make_unique<FakeMediaDevice>();
        device->deviceType = type;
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

    QStringList available{"WaveAudio"};
    std::vector<FakeMediaDevice *> made;
};

} // namespace vx::test
