#include "platform/cd/CdDisc.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#define DO_NOT_WANT_PARANOIA_COMPATIBILITY // keep paranoia's old short names (TOC, cdda_read...) out
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace vx {

namespace {

// libcdio logs through one process-wide handler: the last message of each thread is kept to explain a
// failure.
thread_local std::string lastCdioMessage;

void keepCdioMessage(cdio_log_level_t level, const char *message)
{
    if (level >= CDIO_LOG_WARN && message)
        lastCdioMessage = message;
}

bool isImageSuffix(const QString &suffix)
{
    return suffix == "cue" || suffix == "bin" || suffix == "toc" || suffix == "nrg";
}

driver_id_t driverFor(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "cue" || suffix == "bin")
        return DRIVER_BINCUE;
    if (suffix == "toc")
        return DRIVER_CDRDAO;
    if (suffix == "nrg")
        return DRIVER_NRG;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode)))
        return DRIVER_DEVICE;
    return DRIVER_UNKNOWN; // libcdio tries each image format in turn
}

// libcdio 2.1 keeps a cue sheet's tracks in a table that it indexes by the track number minus the first
// track's number, and writes outside it (or crashes) for a sheet whose first track is not 1; a sheet of
// more than 99 tracks overruns it too. A real disc's sheet numbers its tracks 1, 2, 3... in order: other
// sheets are refused before libcdio reads them. The lines are read as libcdio reads them: pieces of at
// most 4095 bytes up to a line feed, words split at blanks, the number read with %d.
bool cueTracksInOrder(const QString &cuePath)
{
    QFile file(cuePath);
    if (!file.open(QIODevice::ReadOnly))
        return true; // libcdio reports it
    const QByteArray text = file.readAll();
    if (text.contains('\0'))
        return false; // not text: libcdio would read parts of such lines only
    constexpr qsizetype longestPiece = 4095;
    int expected = 1;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        end = std::min(end, start + longestPiece);
        std::string piece = text.mid(start, end - start).toStdString();
        start = end;
        char *rest = nullptr;
        const char *keyword = strtok_r(piece.data(), " \t\n\r", &rest);
        if (!keyword || std::strcmp(keyword, "TRACK") != 0)
            continue;
        const char *number = strtok_r(nullptr, " \t\n\r", &rest);
        int track = 0;
        if (!number || std::sscanf(number, "%d", &track) != 1 || track != expected || track > CDIO_CD_MAX_TRACKS)
            return false;
        ++expected;
    }
    return true;
}

// The cue sheet libcdio reads for a disc image: the image itself, or the sheet beside a .bin file.
QStringList cueSheetsOf(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix == "cue")
        return {path};
    if (suffix == "bin") {
        const QString base = path.left(path.size() - info.suffix().size());
        return {base + "cue", base + "CUE"};
    }
    return {};
}

OpenedDisc openFailure(int error, const QString &message)
{
    OpenedDisc opened;
    opened.error = error;
    opened.message =
        lastCdioMessage.empty() ? message : message + QStringLiteral(": ") + QString::fromStdString(lastCdioMessage);
    return opened;
}

} // namespace

CdDisc::~CdDisc()
{
    if (drive)
        cdio_cddap_close(drive); // closes the CdIo_t with it
    else if (cdio)
        cdio_destroy(cdio);
}

void setUpCdio()
{
    // cdio_init() is false only when libcdio was set up already, which serves as well.
    static std::once_flag setUp;
    std::call_once(setUp, [] {
        cdio_log_set_handler(&keepCdioMessage);
        cdio_init();
    });
}

OpenedDisc openCdDisc(const QString &cdDevice)
{
    lastCdioMessage.clear();
    QByteArray source;
    driver_id_t driver = DRIVER_DEVICE;
    if (cdDevice.isEmpty()) {
        char *name = cdio_get_default_device(nullptr);
        if (!name)
            return openFailure(mci::ErrHardware, QStringLiteral("no CD drive found"));
        source = name;
        cdio_free(name);
    } else {
        if (!QFileInfo::exists(cdDevice)) {
            const bool image = isImageSuffix(QFileInfo(cdDevice).suffix().toLower());
            return openFailure(image ? mci::ErrFileNotFound : mci::ErrHardware,
                               QStringLiteral("%1 does not exist").arg(cdDevice));
        }
        source = QFile::encodeName(cdDevice);
        driver = driverFor(cdDevice);
        for (const QString &cue : cueSheetsOf(cdDevice)) {
            if (QFileInfo::exists(cue) && !cueTracksInOrder(cue))
                return openFailure(mci::ErrInvalidFile,
                                   QStringLiteral("the tracks of %1 are not numbered 1, 2, 3... in order").arg(cue));
        }
    }

    auto disc = std::make_shared<CdDisc>();
    disc->cdio = cdio_open(source.constData(), driver);
    if (!disc->cdio) {
        // An image that libcdio cannot read is damaged, or names a data file that is missing.
        return openFailure(driver == DRIVER_DEVICE ? mci::ErrHardware : mci::ErrFileNotFound,
                           QStringLiteral("cannot open %1").arg(QFile::decodeName(source)));
    }
    const track_t firstTrack = cdio_get_first_track_num(disc->cdio);
    const track_t count = cdio_get_num_tracks(disc->cdio);
    const lsn_t leadOut = cdio_get_track_lsn(disc->cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (firstTrack == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || leadOut == CDIO_INVALID_LSN)
        return openFailure(mci::ErrDeviceNotReady, QStringLiteral("no disc in %1").arg(QFile::decodeName(source)));

    disc->drive = cdio_cddap_identify_cdio(disc->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!disc->drive)
        return openFailure(mci::ErrHardware, QStringLiteral("%1 cannot read audio").arg(QFile::decodeName(source)));
    cdio_cddap_verbose_set(disc->drive, CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
    if (cdio_cddap_open(disc->drive) != 0)
        return openFailure(mci::ErrDeviceNotReady, QStringLiteral("the disc cannot be read as audio"));

    OpenedDisc opened;
    for (track_t number = firstTrack; number < firstTrack + count; ++number) {
        CdTrack track;
        track.audio = cdio_get_track_format(disc->cdio, number) == TRACK_FORMAT_AUDIO;
        track.firstSector = cdio_get_track_lsn(disc->cdio, number);
        // A damaged image may end before its table of contents says.
        lsn_t last = std::min(cdio_get_track_last_lsn(disc->cdio, number), leadOut - 1);
        // Paranoia reads nothing past its own end of the audio, which also leaves out the gap before a
        // later session's data track.
        const lsn_t audioLast =
            std::min(cdio_cddap_track_lastsector(disc->drive, number), cdio_cddap_disc_lastsector(disc->drive));
        if (track.audio && audioLast >= track.firstSector && audioLast < last)
            last = audioLast;
        track.lastSector = last;
        opened.tracks.push_back(track);
    }
    opened.disc = std::move(disc);
    return opened;
}

int cdSectorRange(const std::vector<CdTrack> &tracks, std::optional<qint64> from, std::optional<qint64> to,
                  qint32 &first, qint32 &last, QString &error)
{
    const qint64 count = qint64(tracks.size());
    const qint64 start = from.value_or(1);
    if (start < 1 || start > count || (to && (*to <= start || *to > count + 1))) {
        error = QStringLiteral("no such track range on a disc of %1 tracks").arg(count);
        return mci::ErrOutOfRange;
    }
    const CdTrack &track = tracks[size_t(start - 1)];
    if (!track.audio || track.lastSector < track.firstSector) {
        error = track.audio ? QStringLiteral("track %1 lies past the end of the disc image").arg(start)
                            : QStringLiteral("track %1 is not audio").arg(start);
        return mci::ErrInvalidFile;
    }
    // The audio ends at a data track (an enhanced CD keeps its data after the music) or at a track
    // that lies past the end of a damaged image.
    qint64 end = start;
    const qint64 stopBefore = to.value_or(count + 1);
    while (end + 1 < stopBefore) {
        const CdTrack &next = tracks[size_t(end)];
        if (!next.audio || next.lastSector < next.firstSector)
            break;
        ++end;
    }
    first = track.firstSector;
    last = tracks[size_t(end - 1)].lastSector;
    return mci::NoError;
}

QString cdSourceText(const QString &cdDevice)
{
    if (cdDevice.isEmpty())
        return QStringLiteral("the system's default drive");
    if (driverFor(cdDevice) == DRIVER_DEVICE)
        return QStringLiteral("the drive %1").arg(cdDevice);
    if (QFileInfo::exists(cdDevice))
        return QStringLiteral("the disc image %1").arg(cdDevice);
    return QStringLiteral("%1, which is not there").arg(cdDevice);
}

QByteArray imageFingerprint(const QString &cdDevice)
{
    if (cdDevice.isEmpty() || driverFor(cdDevice) == DRIVER_DEVICE)
        return {};
    const QFileInfo image(cdDevice);
    QByteArray fingerprint;
    const QFileInfoList files =
        image.dir().entryInfoList({image.completeBaseName() + ".*"}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        fingerprint += QFile::encodeName(file.fileName()) + ' ' + QByteArray::number(file.size()) + ' '
                       + QByteArray::number(file.lastModified().toMSecsSinceEpoch()) + '\n';
    }
    // A missing image still differs from any image that was there.
    return fingerprint.isEmpty() ? QByteArrayLiteral("none") : fingerprint;
}

bool discChanged(const CdDisc &disc, const QString &cdDevice, const QByteArray &fingerprint)
{
    if (!fingerprint.isEmpty())
        return imageFingerprint(cdDevice) != fingerprint;
    // 1: a new medium (or none) since the last look; below 0: the drive cannot tell, which only a read shows.
    return disc.cdio && cdio_get_media_changed(disc.cdio) == 1;
}

} // namespace vx
