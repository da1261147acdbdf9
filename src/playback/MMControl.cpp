#include "playback/MMControl.h"

#include "platform/Log.h"

namespace vx {

MMControl::MMControl(DeviceFactory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory)) {}

MMControl::~MMControl()
{
    if (m_device)
        m_device->close();
}

void MMControl::setCommand(const QString &word)
{
    const QString command = word.trimmed().toLower();
    if (command == "open")
        m_error = open();
    else if (command == "close") {
        close();
        m_error = mci::NoError;
    } else if (command == "play")
        m_error = play();
    else if (command == "stop")
        m_error = stop();
    else
        m_error = mci::ErrUnrecognizedCommand;
    // From and To belong to the command they were set for.
    m_from.reset();
    m_to.reset();
}

int MMControl::Mode() const
{
    return m_open && m_device ? m_device->mode() : mci::ModeNotReady;
}

int MMControl::Tracks() const
{
    return m_open && m_device ? m_device->tracks() : 0;
}

int MMControl::open()
{
    if (m_device && m_openDeviceType.compare(m_deviceType, Qt::CaseInsensitive) != 0) {
        close();
        m_device.reset();
    }
    if (!m_device) {
        m_device = m_factory ? m_factory(m_deviceType) : nullptr;
        if (!m_device)
            return mci::ErrInvalidDeviceName;
        m_openDeviceType = m_deviceType;
        m_device->playEnded = [this](int notifyCode) {
            if (notifyCode == mci::NotifyFailure)
                logFailure("broke off while playing", mci::NoError);
            emit Done(notifyCode);
        };
    }
    if (m_open && m_device->mode() == mci::ModePlay)
        reportCutShort();
    const int error = m_device->open(m_fileName);
    m_open = error == mci::NoError;
    if (error != mci::NoError)
        logFailure("could not be opened", error);
    return error;
}

int MMControl::play()
{
    if (!m_open)
        return mci::ErrInvalidDeviceId;
    ++m_playCount;
    const int error = m_device->play(m_from, m_to);
    if (error != mci::NoError)
        logFailure("could not be played", error);
    return error;
}

void MMControl::logFailure(const char *what, int error) const
{
    const QString reason = m_device ? m_device->errorText() : QString();
    const QString item = m_openDeviceType.compare("CDAudio", Qt::CaseInsensitive) == 0
                             ? QStringLiteral("CD track %1").arg(m_from.value_or(1))
                             : m_fileName;
    qCWarning(lcPlayback).noquote() << QStringLiteral("%1 (%2) %3: %4%5")
                                           .arg(item, m_openDeviceType, QLatin1String(what),
                                                reason.isEmpty() ? QStringLiteral("no reason given") : reason,
                                                error ? QStringLiteral(" (error %1)").arg(error) : QString());
}

int MMControl::stop()
{
    if (!m_open)
        return mci::ErrInvalidDeviceId;
    if (m_device->mode() == mci::ModePlay)
        reportCutShort();
    return m_device->stop();
}

void MMControl::close()
{
    if (!m_open)
        return;
    if (m_device->mode() == mci::ModePlay)
        reportCutShort();
    m_device->close();
    m_open = false;
}

void MMControl::reportCutShort()
{
    const quint64 play = m_playCount;
    QMetaObject::invokeMethod(
        this,
        [this, play] {
            if (play == m_playCount)
                emit Done(mci::NotifyAborted);
        },
        Qt::QueuedConnection);
}

} // namespace vx
