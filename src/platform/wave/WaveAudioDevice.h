#pragma once

#include "platform/media/MediaDevice.h"

#include <QObject>
#include <QString>

#include <sndfile.h>

#include <memory>

namespace vx {

class PulseConnection;

// "WaveAudio": plays a sound file through a sound server playback stream, decoding it block by block
// on the connection's mainloop thread (a file is never read whole). Positions are milliseconds.
// Lives on the UI thread; `connection` must outlive it.
class WaveAudioDevice : public QObject, public MediaDevice {
    Q_OBJECT
public:
    explicit WaveAudioDevice(PulseConnection &connection, QObject *parent = nullptr);
    ~WaveAudioDevice() override;

    int open(const QString &fileName) override;
    int play(std::optional<qint64> from, std::optional<qint64> to) override;
    int stop() override;
    void close() override;
    int mode() const override;
    void setGainDb(double gainDb) override;

    // Length of the open file in milliseconds (0 when nothing is open).
    qint64 length() const;
    std::optional<qint64> playLengthMs() const override { return m_playLengthMs; }

    // The text of the last failure, for diagnostics.
    QString lastError() const { return m_lastError; }
    QString errorText() const override { return m_lastError; }

private:
    struct Playback;

    void releasePlayback();
    void playFinished(int notifyCode);

    PulseConnection &m_connection;
    QString m_fileName; // empty when nothing is open
    SF_INFO m_info{};
    std::unique_ptr<Playback> m_playback; // set while a play runs
    QString m_lastError;
    std::optional<qint64> m_playLengthMs;
    float m_gain = 1.0f; // linear
};

} // namespace vx
