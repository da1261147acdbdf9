#include "playback/MMControl.h"

#include "platform/Log.h"

#include <limits>
#include <utility>

namespace vx {

MMControl::MMControl(DeviceFactory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory))
{
    m_overdue.setSingleShot(true);
    connect(&m_overdue, &QTimer::timeout, this, &MMControl::giveUpOverdue);
}

MMControl::~MMControl()
{
    // The end of the session cuts short what still plays.
    asRunEnded("stopped");
    if (m_device)
        m_device->close();
}

void MMControl::run(Command command)
{
    switch (command) {
    case Command::Open:
        m_error = open();
        break;
    case Command::Close:
        close();
        m_openFailure.clear();
        m_error = mci::NoError;
        break;
    case Command::Play:
        m_error = play();
        break;
    case Command::Stop:
        m_error = stop();
        break;
    }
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
    const std::optional<vx::DeviceType> type = m_deviceType;
    if (m_device && m_openDeviceType != type) {
        close();
        m_device.reset();
    }
    if (!m_device) {
        m_device = type && m_factory ? m_factory(*type) : nullptr;
        if (!m_device) {
            m_openFailure = failureText(mci::ErrInvalidDeviceName);
            return mci::ErrInvalidDeviceName;
        }
        m_openDeviceType = type;
        m_device->playEnded = [this](int notifyCode) {
            m_overdue.stop();
            // Logged before Done, which may start the next item.
            if (notifyCode == mci::NotifySuccessful) {
                asRunEnded("played");
            } else {
                logFailure("broke off while playing", mci::NoError);
                asRunEnded("failed", "the play broke off");
            }
            setPlaying(std::nullopt);
            emit Done(notifyCode);
        };
    }
    if (m_open && m_device->mode() == mci::ModePlay)
        reportCutShort();
    const int error = m_device->open(m_fileName);
    m_open = error == mci::NoError;
    m_openFailure = m_open ? QString() : failureText(error);
    if (error != mci::NoError)
        logFailure("could not be opened", error);
    return error;
}

int MMControl::play()
{
    const QDateTime start = QDateTime::currentDateTime();
    m_overdue.stop();
    // The device replaces a play that still runs without a notification for it.
    asRunEnded("stopped");
    setPlaying(std::nullopt);
    if (!m_open) {
        asRunStarted(start, mci::ErrInvalidDeviceId);
        m_nextDetail.clear();
        return mci::ErrInvalidDeviceId;
    }
    ++m_playCount;
    const bool cd = m_openDeviceType == vx::DeviceType::CDAudio;
    const std::optional<double> gainDb = !cd && m_gainFor ? m_gainFor(m_fileName) : std::nullopt;
    m_device->setGainDb(gainDb.value_or(0));
    if (gainDb) {
        const QString term = QString("gain %1%2 dB").arg(*gainDb >= 0 ? "+" : "").arg(*gainDb, 0, 'f', 1);
        m_nextDetail = m_nextDetail.isEmpty() ? term : m_nextDetail + "; " + term;
    }
    const int error = m_device->play(m_from, m_to);
    if (error != mci::NoError)
        logFailure("could not be played", error);
    asRunStarted(start, error);
    m_nextDetail.clear();
    // The disc test plays without naming a track: no item of the run, as in the as-run log.
    if (error == mci::NoError && (!cd || m_from)) {
        setPlaying(Item{m_playCount, cd ? QString() : m_fileName, cd ? *m_from : 0, m_device->playLengthMs()});
        // An item whose length the device cannot tell has no limit: nothing says when it is overdue.
        if (const std::optional<qint64> length = m_playing->lengthMs)
            m_overdue.start(int(qMin<qint64>(*length + m_endGraceMs, std::numeric_limits<int>::max())));
    }
    return error;
}

// The sound server never reported the end of the item: it is stopped and ends as a failure, so that the run
// goes on with its next step as after a play that broke off.
void MMControl::giveUpOverdue()
{
    if (!m_playing || !m_device)
        return;
    const Item item = *m_playing;
    const QString name = item.track ? QStringLiteral("CD track %1").arg(item.track) : item.fileName;
    qCWarning(lcPlayback).noquote() << QStringLiteral("%1 (%2) still plays %3 s after its length of %4 s: no end "
                                                      "from the sound server; stopped")
                                           .arg(name, deviceTypeName(m_openDeviceType.value_or(DeviceType::WaveAudio)))
                                           .arg(m_endGraceMs / 1000.0)
                                           .arg(item.lengthMs.value_or(0) / 1000.0);
    // As Stop silences it, but with no cut-short notice: this Done is the item's one end.
    m_device->stop();
    asRunEnded("failed", "no end from the sound server");
    setPlaying(std::nullopt);
    emit Done(mci::NotifyFailure);
}

void MMControl::logFailure(const char *what, int error) const
{
    const QString reason = m_device ? m_device->errorText() : QString();
    const QString item = m_openDeviceType == vx::DeviceType::CDAudio
                             ? QStringLiteral("CD track %1").arg(m_from.value_or(1))
                             : m_fileName;
    const QString line = QStringLiteral("%1 (%2) %3: %4%5")
                             .arg(item, m_openDeviceType ? deviceTypeName(*m_openDeviceType) : QString(),
                                  QLatin1String(what), reason.isEmpty() ? QStringLiteral("no reason given") : reason,
                                  error ? QStringLiteral(" (error %1)").arg(error) : QString());
    if (m_failuresAsDebug)
        qCDebug(lcPlayback).noquote() << line;
    else
        qCWarning(lcPlayback).noquote() << line;
}

int MMControl::stop()
{
    m_overdue.stop();
    if (!m_open)
        return mci::ErrInvalidDeviceId;
    if (m_device->mode() == mci::ModePlay)
        reportCutShort();
    return m_device->stop();
}

void MMControl::close()
{
    m_overdue.stop();
    if (!m_open)
        return;
    if (m_device->mode() == mci::ModePlay)
        reportCutShort();
    m_device->close();
    m_open = false;
}

void MMControl::reportCutShort()
{
    m_overdue.stop();
    asRunEnded("stopped");
    setPlaying(std::nullopt);
    const quint64 play = m_playCount;
    QMetaObject::invokeMethod(
        this,
        [this, play] {
            if (play == m_playCount)
                emit Done(mci::NotifyAborted);
        },
        Qt::QueuedConnection);
}

void MMControl::asRunStarted(const QDateTime &start, int error)
{
    if (!m_asRun)
        return;
    AsRunEntry entry;
    entry.start = start;
    entry.detail = m_nextDetail;
    const std::optional<vx::DeviceType> type = m_deviceType;
    if (type == vx::DeviceType::WaveAudio) {
        entry.kind = "message";
        entry.item = m_asRun->messageItem(m_fileName);
    } else if (type == vx::DeviceType::CDAudio && m_from) {
        entry.kind = "cd-track";
        entry.item = QStringLiteral("Track %1").arg(*m_from);
    } else {
        // The disc test plays the CD without naming a track and stops it at once: no item of the run.
        return;
    }
    if (error == mci::NoError) {
        m_asRunItem = entry;
        return;
    }
    entry.end = QDateTime::currentDateTime();
    entry.result = "failed";
    const QString why =
        error == mci::ErrInvalidDeviceId && !m_openFailure.isEmpty() ? m_openFailure : failureText(error);
    entry.detail = entry.detail.isEmpty() ? why : entry.detail + "; " + why;
    m_asRun->write(entry);
}

void MMControl::asRunEnded(const QString &result, const QString &detail)
{
    if (!m_asRunItem)
        return;
    AsRunEntry entry = *std::exchange(m_asRunItem, std::nullopt);
    entry.end = QDateTime::currentDateTime();
    entry.result = result;
    if (!detail.isEmpty())
        entry.detail = entry.detail.isEmpty() ? detail : entry.detail + "; " + detail;
    if (m_asRun)
        m_asRun->write(entry);
}

void MMControl::setPlaying(std::optional<Item> item)
{
    if (item == m_playing)
        return;
    m_playing = std::move(item);
    emit playingChanged();
}

// What an error means for this control's device, with the device's own account after it where it gave one.
QString MMControl::failureText(int error) const
{
    const bool cd = isCd();
    QString words;
    switch (error) {
    case mci::ErrFileNotFound:
        words = "file not found";
        break;
    case mci::ErrInvalidFile:
        words = cd ? "not an audio disc" : "not a playable wave file";
        break;
    case mci::ErrDeviceNotReady:
        words = cd ? "not ready" : "no sound server";
        break;
    case mci::ErrHardware:
        words = cd ? "the CD drive failed" : "the sound device failed";
        break;
    case mci::ErrOutOfRange:
        words = cd ? "no such track" : "no such position";
        break;
    case mci::ErrInvalidDeviceName:
        words = "no such device";
        break;
    case mci::ErrInvalidDeviceId:
        words = "nothing open to play";
        break;
    default:
        words = QStringLiteral("error %1").arg(error);
    }
    const QString own = m_device ? m_device->errorText() : QString();
    if (own.isEmpty())
        return words;
    return own.startsWith(words, Qt::CaseInsensitive) ? own : words + ": " + own;
}

} // namespace vx
