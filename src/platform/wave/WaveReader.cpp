#include "platform/wave/WaveReader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <utility>

namespace vx {

namespace {

quint32 number32(const char *bytes, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint32>(bytes) : qFromLittleEndian<quint32>(bytes);
}

// libsndfile 1.2 counts its way through the entries of a LIST or INFO chunk in 32 bits. An entry whose
// size makes that count wrap sends it back to the same entry, forever, inside sf_open. True when the
// chunk whose entries start at `start` has such an entry, or when `entriesLeft` runs out: far more
// entries than any real file has are damage too, and the search must stay short whatever the file.
bool entriesWrapAround(QFile &file, qint64 start, quint32 declared, bool bigEndian, int &entriesLeft)
{
    if (declared <= 8)
        return false; // libsndfile skips such a chunk whole
    const qint64 length = std::min<qint64>(declared, file.size() - start);
    quint32 counted = 0;
    while (counted < length) {
        if (--entriesLeft < 0)
            return true;
        if (!file.seek(start + counted))
            return false;
        const QByteArray entry = file.read(8);
        if (entry.size() < 4)
            return false;
        counted += 4;
        const QByteArray marker = entry.left(4);
        if (marker == "INFO" || marker == "adtl")
            continue; // a list type: no size follows
        if (marker == "data" || marker == "exif" || marker == QByteArray(4, '\0') || entry.size() < 8)
            return false; // libsndfile stops walking there
        quint32 size = number32(entry.constData() + 4, bigEndian);
        size += size & 1;
        if (quint64(counted) + 4 + size > std::numeric_limits<quint32>::max())
            return true;
        counted += 4 + size;
    }
    return false;
}

// The bytes [start, end) of a RIFF file's samples as its first data chunk declares them; empty when the
// chunks cannot be followed that far.
std::pair<qint64, qint64> sampleBytes(QFile &file, bool bigEndian, bool rf64)
{
    quint64 ds64DataSize = 0;
    qint64 position = 12;
    for (int chunks = 0; chunks < 10000 && position + 8 <= file.size(); ++chunks) {
        if (!file.seek(position))
            break;
        const QByteArray header = file.read(24); // a ds64 chunk's data size follows its header
        if (header.size() < 8)
            break;
        quint64 size = number32(header.constData() + 4, bigEndian);
        if (header.startsWith("ds64") && header.size() >= 24)
            ds64DataSize = qFromLittleEndian<quint64>(header.constData() + 16);
        if (header.startsWith("data")) {
            if (rf64 && size == 0xFFFFFFFF)
                size = ds64DataSize;
            return {position + 8, position + 8 + qint64(std::min<quint64>(size, quint64(file.size())))};
        }
        position += 8 + qint64(size) + qint64(size & 1);
    }
    return {0, 0};
}

// Looks for the LIST and INFO chunks libsndfile would loop on in a RIFF, RIFX or RF64 WAVE file. Every
// byte outside the samples is searched, not only where the chunk sizes lead: libsndfile steps through
// a damaged header byte by byte.
bool hasEndlessListChunk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // libsndfile will say why
    const QByteArray head = file.read(12);
    if (head.size() < 12 || head.mid(8) != "WAVE")
        return false;
    const bool bigEndian = head.startsWith("RIFX");
    const bool rf64 = head.startsWith("RF64") || head.startsWith("BW64");
    if (!bigEndian && !rf64 && !head.startsWith("RIFF"))
        return false;

    constexpr qint64 blockBytes = 64 * 1024;
    int entriesLeft = 10000;
    const auto [samplesStart, samplesEnd] = sampleBytes(file, bigEndian, rf64);
    const qint64 fileSize = file.size();
    for (qint64 offset = 12; offset < fileSize;) {
        if (offset >= samplesStart && offset < samplesEnd) {
            offset = samplesEnd;
            continue;
        }
        const qint64 stop = offset < samplesStart ? samplesStart : fileSize;
        const qint64 blockEnd = std::min(stop, offset + blockBytes);
        if (!file.seek(offset))
            return false;
        const QByteArray block = file.read(blockEnd - offset + 7); // with a chunk header that starts in the block
        for (const char *marker : {"LIST", "INFO"}) {
            for (qsizetype at = block.indexOf(marker); at >= 0 && at < blockEnd - offset;
                 at = block.indexOf(marker, at + 1)) {
                if (at + 8 > block.size())
                    break;
                const quint32 declared = number32(block.constData() + at + 4, bigEndian);
                if (entriesWrapAround(file, offset + at + 8, declared, bigEndian, entriesLeft))
                    return true;
            }
        }
        offset = blockEnd;
    }
    return false;
}

} // namespace

WaveReader::~WaveReader()
{
    close();
}

bool WaveReader::open(const QString &path)
{
    close();
    if (hasEndlessListChunk(path)) {
        m_error = QStringLiteral("damaged LIST chunk");
        return false;
    }
    SF_INFO info{};
    m_file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!m_file) {
        m_error = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    m_info = info;
    m_framesLeft = std::max<sf_count_t>(0, info.frames);
    return true;
}

void WaveReader::close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_info = SF_INFO{};
    m_framesLeft = 0;
    m_error.clear();
}

qint64 WaveReader::lengthMs(const SF_INFO &info)
{
    return info.samplerate > 0 ? qint64(info.frames) * 1000 / info.samplerate : 0;
}

bool WaveReader::setRangeMs(qint64 startMs, std::optional<qint64> endMs)
{
    const sf_count_t startFrame = startMs * m_info.samplerate / 1000;
    const sf_count_t endFrame =
        endMs ? std::min<sf_count_t>(*endMs * m_info.samplerate / 1000, m_info.frames) : m_info.frames;
    if (startFrame > 0 && sf_seek(m_file, startFrame, SEEK_SET) < 0)
        return false;
    m_framesLeft = endFrame - startFrame;
    return true;
}

sf_count_t WaveReader::readFrames(float *buffer, sf_count_t frames)
{
    const sf_count_t chunk = std::min(frames, m_framesLeft);
    const sf_count_t got = chunk > 0 ? sf_readf_float(m_file, buffer, chunk) : 0;
    m_framesLeft -= got;
    return got;
}

bool WaveReader::readFailed() const
{
    return m_file && sf_error(m_file) != SF_ERR_NO_ERROR;
}

QString WaveReader::errorString() const
{
    return m_file ? QString::fromUtf8(sf_strerror(m_file)) : m_error;
}

} // namespace vx
