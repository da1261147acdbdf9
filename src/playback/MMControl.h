#pragma once

#include "platform/media/MediaDevice.h"
#include "playback/AsRunLog.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

// The multimedia control: properties are set, then a command is run, at once. A failing command only
// leaves Error() non-zero; nothing is thrown or shown.
class MMControl : public QObject {
    Q_OBJECT
public:
    // Makes the device of a type; nullptr for a type this machine lacks.
    using DeviceFactory = std::function<std::unique_ptr<MediaDevice>(vx::DeviceType type)>;

    explicit MMControl(DeviceFactory factory, QObject *parent = nullptr);
    ~MMControl() override;

    void setDeviceType(vx::DeviceType type) { m_deviceType = type; }
    void setFileName(const QString &path) { m_fileName = path; }
    QString FileName() const { return m_fileName; }
    // From and To apply to the next command only: track numbers on a CD, unused for a wave file.
    void setFrom(qint64 position) { m_from = position; }
    qint64 From() const { return m_from.value_or(0); }
    void setTo(qint64 position) { m_to = position; }
    qint64 To() const { return m_to.value_or(0); }

    enum class Command { Open, Close, Play, Stop };
    void run(Command command);

    int Mode() const;
    int Error() const { return m_error; }
    int Tracks() const;

    // Every message and CD track this control starts goes to `log` as it ends; null logs nothing.
    void setAsRunLog(std::shared_ptr<AsRunLog> log) { m_asRun = std::move(log); }
    // The first terms of the as-run detail of the next play only (the terms are joined with "; ").
    void setAsRunDetail(const QString &detail) { m_nextDetail = detail; }

    // The gain in dB for each message this control plays, asked as it starts; nothing plays it as recorded.
    using GainFor = std::function<std::optional<double>(const QString &path)>;
    void setGainFor(GainFor gainFor) { m_gainFor = std::move(gainFor); }

    // An open or play that fails is logged as a warning, or only as a debug line while `debug` is set:
    // for a device that is only being tested and whose absence is no fault.
    void setFailuresLoggedAsDebug(bool debug) { m_failuresAsDebug = debug; }

    // How long an item may play past its length before it is taken for one whose end the sound server
    // will never report (a lost drain, a stuck stream).
    static constexpr int EndGraceMs = 60'000;
    // For tests only: a shorter grace than EndGraceMs, for the plays that start from now on.
    void setEndGraceMsForTests(int ms) { m_endGraceMs = ms; }

    // A message or CD track that this control started and that still plays.
    struct Item {
        quint64 number = 0; // counts this control's plays: the same file played again is another item
        QString fileName;   // the message's full path; empty for a CD track
        qint64 track = 0;   // the CD track; 0 for a message
        std::optional<qint64> lengthMs;
        bool operator==(const Item &) const = default;
    };
    // What plays now; unset between items and while the disc test plays.
    const std::optional<Item> &playing() const { return m_playing; }

signals:
    // Once when a play ends by itself (NotifyFailure also for one stopped as overdue, see EndGraceMs), and
    // once (queued, NotifyAborted) for a play that Stop or Close cut short.
    void Done(int notifyCode);
    // When playing() has changed.
    void playingChanged();

private:
    int open();
    int play();
    int stop();
    void close();
    void reportCutShort();
    void giveUpOverdue();
    void logFailure(const char *what, int error) const;
    bool isCd() const { return m_deviceType == vx::DeviceType::CDAudio; }
    void asRunStarted(const QDateTime &start, int error);
    void asRunEnded(const QString &result, const QString &detail = {});
    QString failureText(int error) const;
    void setPlaying(std::optional<Item> item);

    DeviceFactory m_factory;
    std::unique_ptr<MediaDevice> m_device;
    std::optional<vx::DeviceType> m_openDeviceType;
    bool m_open = false;
    std::optional<vx::DeviceType> m_deviceType;
    QString m_fileName;
    bool m_failuresAsDebug = false;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    int m_error = 0;
    // Counts plays, so that a cut-short notification is dropped once a newer play has started.
    quint64 m_playCount = 0;
    std::shared_ptr<AsRunLog> m_asRun;
    std::optional<AsRunEntry> m_asRunItem; // the item playing now
    QString m_openFailure;                 // why the device is not open, for a play that finds it so
    QString m_nextDetail;
    GainFor m_gainFor;
    std::optional<Item> m_playing;
    QTimer m_overdue; // runs while an item of known length plays: its length and the grace
    int m_endGraceMs = EndGraceMs;
};

} // namespace vx
