#pragma once

#include "platform/cd/CdDisc.h"
#include "platform/media/MediaDevice.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace vx {

class PulseConnection;

// "CDAudio": plays the tracks of an audio CD, from a drive or a disc image, by reading their sectors
// digitally (libcdio-paranoia) on a reader thread and streaming them to the sound server. Positions are
// track numbers 1..tracks(). Lives on the UI thread; `connection` must outlive it.
class CdAudioDevice : public QObject, public MediaDevice {
    Q_OBJECT
public:
    // `cdDevice` names what to open: empty for libcdio's default drive, else a drive (/dev/sr0) or a disc
    // image (.cue/.bin, .toc, .nrg; other files are left to libcdio to recognise).
    CdAudioDevice(PulseConnection &connection, const QString &cdDevice, QObject *parent = nullptr);
    ~CdAudioDevice() override;

    // Opens the drive or image and reads its table of contents (fileName is unused). Waits at most
    // openTimeoutMs for a drive that does not answer.
    int open(const QString &fileName) override;
    // Plays from the start of track `from` (default 1) to the start of track `to` (default: the end of
    // the disc's audio; a data track ends it too). Looks at the disc first: one taken out gives an error,
    // one swapped is played with its own table of contents.
    int play(std::optional<qint64> from, std::optional<qint64> to) override;
    int stop() override;
    void close() override;
    int mode() const override;
    int tracks() const override;
    std::optional<qint64> playLengthMs() const override { return m_playLengthMs; }

    // The text of the last failure, for diagnostics.
    QString lastError() const { return m_lastError; }
    QString errorText() const override { return m_lastError; }

    static constexpr int openTimeoutMs = 10000;

private:
    struct Reader;
    struct Playback;

    int openDisc();
    int sectorRange(std::optional<qint64> from, std::optional<qint64> to, qint32 &first, qint32 &last);
    void releasePlayback();
    void playFinished(int notifyCode);

    PulseConnection &m_connection;
    const QString m_cdDevice;
    bool m_open = false;
    std::shared_ptr<CdDisc> m_disc; // null while open only when a hung reader kept the handle
    std::vector<CdTrack> m_tracks;
    QByteArray m_fingerprint;             // an image's files as they were at the open (imageFingerprint)
    std::unique_ptr<Playback> m_playback; // set while a play runs
    QString m_lastError;
    std::optional<qint64> m_playLengthMs;
};

} // namespace vx
