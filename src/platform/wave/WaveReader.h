#pragma once

#include <QString>
#include <QtGlobal>

#include <sndfile.h>

#include <optional>

namespace vx {

// Decodes a sound file with libsndfile into float frames, a block at a time (a file is never read
// whole). Float, so float files keep their full range.
class WaveReader {
public:
    WaveReader() = default;
    ~WaveReader();
    WaveReader(const WaveReader &) = delete;
    WaveReader &operator=(const WaveReader &) = delete;

    // Reads and checks the whole header. False when the file cannot be read as sound (errorString() says
    // why), including damage that would make libsndfile loop without end.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    // The header as libsndfile read it; zeroes when nothing is open.
    const SF_INFO &info() const { return m_info; }
    static qint64 lengthMs(const SF_INFO &info);

    // Limits reading to the milliseconds [startMs, endMs) (unset end: the end of the file) and seeks to
    // the start. False when the file cannot seek there.
    bool setRangeMs(qint64 startMs, std::optional<qint64> endMs);

    // Reads up to `frames` frames of the range into `buffer` (room for frames * channels floats). Fewer
    // at the end of the range or of the data (a file shorter than its header says ends there), or when
    // reading fails.
    sf_count_t readFrames(float *buffer, sf_count_t frames);
    // Whether every frame of the range has been read.
    bool rangeEnded() const { return m_framesLeft <= 0; }
    // Whether reading stopped on an error rather than at the end of the data.
    bool readFailed() const;

    QString errorString() const;

private:
    SNDFILE *m_file = nullptr;
    SF_INFO m_info{};
    sf_count_t m_framesLeft = 0;
    QString m_error; // why the last open failed
};

} // namespace vx
