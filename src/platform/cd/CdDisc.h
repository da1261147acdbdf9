#pragma once

#include "platform/media/MediaDevice.h"

#include <QString>
#include <QtGlobal>

#include <cdio/cdio.h>

#include <memory>
#include <optional>
#include <vector>

struct cdrom_drive_s; // libcdio-paranoia's drive

namespace vx {

// One track of the open disc, as sectors of 2352 bytes (75 to the second).
struct CdTrack {
    qint32 firstSector = 0;
    qint32 lastSector = -1; // before firstSector: the track lies past the end of a damaged image
    bool audio = false;
};

// An open drive or image. One thread at a time reads through it.
struct CdDisc {
    CdIo_t *cdio = nullptr;
    cdrom_drive_s *drive = nullptr;

    CdDisc() = default;
    CdDisc(const CdDisc &) = delete;
    CdDisc &operator=(const CdDisc &) = delete;
    ~CdDisc();
};

// Routes libcdio's log to us (nothing reaches the terminal; the last warning explains a failure) and
// sets libcdio up. Call before any thread opens a disc; later calls do nothing.
void setUpCdio();

struct OpenedDisc {
    std::shared_ptr<CdDisc> disc; // null on failure
    std::vector<CdTrack> tracks;
    int error = mci::NoError;
    QString message;
};

// Opens what `cdDevice` names (empty: libcdio's default drive; else a drive such as /dev/sr0 or a disc
// image: .cue/.bin, .toc, .nrg, other files left to libcdio to recognise) and reads its table of
// contents. May take seconds on a real drive.
OpenedDisc openCdDisc(const QString &cdDevice);

// What `cdDevice` names, in words for the log: the system's default drive, a drive, a disc image, or a
// file that is not there.
QString cdSourceText(const QString &cdDevice);

// What can tell that the disc in `cdDevice` was taken out or swapped since it was opened: for a disc image,
// its files (the image and those beside it of the same name, such as a cue sheet's .bin) with their sizes
// and times; empty for a drive, which libcdio asks instead (discChanged).
QByteArray imageFingerprint(const QString &cdDevice);

// Whether the disc of an open drive or image may differ from the one `disc` read: the image's files
// changed (`fingerprint` as imageFingerprint gave it at the open), or the drive reports a new medium.
bool discChanged(const CdDisc &disc, const QString &cdDevice, const QByteArray &fingerprint);

// The sectors a play from the start of track `from` (default 1) to the start of track `to` covers
// (default: the end of the disc's audio; a data track, or a track past the end of a damaged image, ends
// it too). An MCI error, with `error` saying why, when the tracks cannot be played.
int cdSectorRange(const std::vector<CdTrack> &tracks, std::optional<qint64> from, std::optional<qint64> to,
                  qint32 &first, qint32 &last, QString &error);

} // namespace vx
