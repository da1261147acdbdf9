/*
 * Writes the sound files, good and broken, that the tests play. Tones go through libsndfile; the
 * cut-off files begin as such a tone and then lose their tail, while the damaged and the
 * hand-built ones are put together as bytes. Each writer finishes by dating the file back and
 * returns a text that is empty on success, so a later step runs only while that text is empty.
 */
#include "WavFixtures.h"

#include "FileTimes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <vector>

namespace vx::test {

namespace {

QString writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return file.errorString();
    // Closed before the dating, since buffered bytes flushed afterwards would give the file a new
    // modification time.
    file.close();
    return dateBack(path) ? QString() : file.errorString();
}

QString truncateTo(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.resize(size))
        return file.errorString();
    // The tone was dated back when it was written, but changing its size set a new time.
    if (!dateBack(path))
        return QStringLiteral("cannot date back %1").arg(path);
    return {};
}

} // namespace

QString writeTone(const QString &path, const Tone &tone)
{
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = SF_FORMAT_WAV | tone.subformat;
    // Checked before the file is opened, so a refused format leaves no file and its error can name
    // the values.
    if (!sf_format_check(&info))
        return QStringLiteral("libsndfile cannot write this WAV format (%1 channels, %2 Hz, subformat %3)")
            .arg(tone.channels)
            .arg(tone.rate)
            .arg(tone.subformat, 0, 16);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return QString::fromUtf8(sf_strerror(nullptr));

    // Half a second at 44100 Hz is 22050 frames: five blocks of 4096 and a last one of 1570.
    const sf_count_t frames = sf_count_t(std::llround(tone.seconds * tone.rate));
    const double step = 2 * std::numbers::pi * tone.frequency / tone.rate;
    constexpr sf_count_t blockFrames = 4096;
    std::vector<float> block(size_t(blockFrames) * size_t(tone.channels));
    QString error;
    for (sf_count_t done = 0; done < frames && error.isEmpty();) {
        const sf_count_t count = std::min(blockFrames, frames - done);
        for (sf_count_t i = 0; i < count; ++i) {
            // The phase comes from the frame's place in the whole tone, so the sine runs on across
            // blocks without a click.
            const float value = float(tone.amplitude * std::sin(step * double(done + i)));
            for (int c = 0; c < tone.channels; ++c)
                block[size_t(i * tone.channels + c)] = value;
        }
        // A failed write ends the loop through its condition, and the file is still closed below.
        // An error of the close is reported only if there was none before it.
        if (sf_writef_float(file, block.data(), count) != count)
            error = QString::fromUtf8(sf_strerror(file));
        done += count;
    }
    if (sf_close(file) != 0 && error.isEmpty())
        error = QStringLiteral("sf_close failed");
    if (error.isEmpty() && !dateBack(path))
        error = QStringLiteral("cannot date back %1").arg(path);
    return error;
}

QString writeTruncatedTone(const QString &path, const Tone &tone, double keptSeconds)
{
    // The cut is counted in bytes, which needs a fixed frame size, so the caller's subformat is
    // replaced.
    Tone pcm = tone;
    pcm.subformat = SF_FORMAT_PCM_16;
    if (QString error = writeTone(path, pcm); !error.isEmpty())
        return error;
    // 16-bit PCM data runs to the end of the file, so cutting the file's tail cuts the samples.
    const qint64 frameBytes = 2 * pcm.channels;
    const qint64 allFrames = std::llround(pcm.seconds * pcm.rate);
    const qint64 keptFrames = std::llround(keptSeconds * pcm.rate);
    // The default tone kept to 0.2 s loses 22050 - 8820 = 13230 frames of 4 bytes, 52920 bytes in
    // all. The header stays as it was.
    return truncateTo(path, QFile(path).size() - (allFrames - keptFrames) * frameBytes);
}

QString writeCutHeader(const QString &path)
{
    if (QString error = writeTone(path, Tone{}); !error.isEmpty())
        return error;
    return truncateTo(path, 30); // inside the 'fmt ' chunk
}

QString writeDamaged(const QString &path)
{
    // The length is given because the bytes hold zeros, at which a plain string would end.
    QByteArray bytes("RIFF\x24\x10\x00\x00WAVE", 12);
    QRandomGenerator garbage(20240611); // fixed, so every run sees the same damage
    for (int i = 0; i < 4096; ++i)
        bytes.append(char(garbage.bounded(256)));
    return writeWhole(path, bytes);
}

// The entry's size 0xFFFFFFF7, padded to even, is 0xFFFFFFF8, which is -8 in 32 bits. That cancels
// the 8 bytes of the entry's name and size, so a reader that adds them up stands at the same entry
// again.
QString writeEndlessListChunk(const QString &path, bool afterSamples)
{
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // 8 kHz mono 16-bit, 0.1 s of silence.
    const QByteArray fmt = "fmt " + le32(16) + QByteArray("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000)
                           + QByteArray("\x02\x00\x10\x00", 4);
    const QByteArray data = "data" + le32(1600) + QByteArray(1600, '\0');
    // An entry whose padded size wraps libsndfile's 32-bit count of the chunk back onto the entry itself.
    const QByteArray list = "LIST" + le32(20) + "INFOZZZZ" + le32(0xFFFFFFF7) + QByteArray(8, '\0');
    const QByteArray body = "WAVE" + fmt + (afterSamples ? data + list : list + data);
    // The RIFF size counts from "WAVE" on and is taken from the finished body, so it is right for
    // either order of the chunks.
    return writeWhole(path, "RIFF" + le32(quint32(body.size())) + body);
}

QString writeText(const QString &path)
{
    return writeWhole(path, "This is a shopping list, not a sound.\nMilk\nBread\n");
}

} // namespace vx::test
