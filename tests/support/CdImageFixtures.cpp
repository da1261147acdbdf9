/*
 * Generates CD images for tests by computing each track's sectors in memory and appending them to
 * the .bin. A running sector count places each track, giving both its INDEX time in the sheet and
 * the addresses inside data sectors. The sheet is written last, so a failed .bin write returns
 * before the sheet is touched. Cutting works on an image already written and changes only its
 * .bin.
 */
#include "CdImageFixtures.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::test {

namespace {

constexpr int sectorBytes = 2352;
// A frame is two 16-bit samples, so a sector holds 588 frames, and 75 sectors make exactly 44100.
constexpr int framesPerSector = sectorBytes / 4;
constexpr int rate = 44100;

// Sector 4650 gives 01:02:00, as 4500 sectors make a minute and the other 150 two seconds.
QString msf(int sector)
{
    return QStringLiteral("%1:%2:%3")
        .arg(sector / (75 * 60), 2, 10, QLatin1Char('0'))
        .arg(sector / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(sector % 75, 2, 10, QLatin1Char('0'));
}

// Puts each decimal digit in its own half byte: 59 becomes 0x59. Holds for 0 to 99.
int toBcd(int value)
{
    return (value / 10) * 16 + value % 10;
}

QByteArray audioSectors(const CdImageTrack &track)
{
    QByteArray bytes(qsizetype(track.sectors) * sectorBytes, '\0');
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    const double step = 2 * std::numbers::pi * track.frequency / rate;
    for (qsizetype frame = 0; frame < qsizetype(track.sectors) * framesPerSector; ++frame) {
        // An amplitude above 1 would leave the 16-bit range at the peaks.
        const auto value = qint16(std::lround(track.amplitude * 32767 * std::sin(step * double(frame))));
        for (int channel = 0; channel < 2; ++channel) {
            out[frame * 4 + channel * 2] = uchar(value & 0xff);
            out[frame * 4 + channel * 2 + 1] = uchar((value >> 8) & 0xff);
        }
    }
    return bytes;
}

// Mode 1 sectors: sync pattern, address and mode, then empty user data (no error correction codes:
// nothing here reads them).
QByteArray dataSectors(const CdImageTrack &track, int firstSector)
{
    QByteArray bytes(qsizetype(track.sectors) * sectorBytes, '\0');
    for (int i = 0; i < track.sectors; ++i) {
        char *sector = bytes.data() + qsizetype(i) * sectorBytes;
        // Sets bytes 1 to 10; bytes 0 and 11 of the sync pattern stay zero.
        std::fill(sector + 1, sector + 11, char(0xff));
        const int address = firstSector + i + 150; // the two seconds before the first track
        sector[12] = char(toBcd(address / (75 * 60)));
        sector[13] = char(toBcd(address / 75 % 60));
        sector[14] = char(toBcd(address % 75));
        sector[15] = 1;
    }
    return bytes;
}

} // namespace

QString binPathFor(const QString &cuePath)
{
    const QFileInfo cue(cuePath);
    // Only the last suffix is replaced: "a.b.cue" gives "a.b.bin".
    return cue.path() + QLatin1Char('/') + cue.completeBaseName() + QStringLiteral(".bin");
}

QString writeCdImage(const QString &cuePath, const QList<CdImageTrack> &tracks)
{
    const QString binPath = binPathFor(cuePath);
    QFile bin(binPath);
    if (!bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return bin.errorString();
    QString sheet = QStringLiteral("FILE \"%1\" BINARY\n").arg(QFileInfo(binPath).fileName());
    int sector = 0;
    for (int number = 1; number <= tracks.size(); ++number) {
        const CdImageTrack &track = tracks[number - 1];
        const QByteArray bytes = track.data ? dataSectors(track, sector) : audioSectors(track);
        if (bin.write(bytes) != bytes.size())
            return bin.errorString();
        // INDEX counts from the start of the .bin, without the 150 sectors added in data sector
        // addresses.
        sheet += QStringLiteral("  TRACK %1 %2\n    INDEX 01 %3\n")
                     .arg(number, 2, 10, QLatin1Char('0'))
                     .arg(track.data ? QStringLiteral("MODE1/2352") : QStringLiteral("AUDIO"), msf(sector));
        sector += track.sectors;
    }
    // QFile buffers writes, so a full disk may show only here.
    if (!bin.flush())
        return bin.errorString();

    QFile cue(cuePath);
    const QByteArray text = sheet.toUtf8();
    if (!cue.open(QIODevice::WriteOnly | QIODevice::Truncate) || cue.write(text) != text.size())
        return cue.errorString();
    return {};
}

QString cutCdImage(const QString &cuePath, int keptSectors)
{
    QFile bin(binPathFor(cuePath));
    // Keeping 2 sectors leaves 5880 bytes, ending inside the third.
    if (!bin.resize(qint64(keptSectors) * sectorBytes + sectorBytes / 2))
        return bin.errorString();
    return {};
}

} // namespace vx::test
