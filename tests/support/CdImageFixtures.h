#pragma once

#include <QList>
#include <QString>

namespace vx::test {

// One track of a generated disc image: a sine tone in both channels, or a data track.
struct CdImageTrack {
    double frequency = 440.0; // audio tracks only
    int sectors = 180;        // 75 sectors to the second; libcdio warns below 150
    bool data = false;        // a MODE1/2352 data track instead of audio
    double amplitude = 0.5;
};

// Each writer returns an empty string on success, else what went wrong.

// Writes a BIN/CUE disc image: `cuePath` and, beside it, the .bin of the same name (where libcdio looks
// for it), the tracks one after another as raw 2352-byte sectors of little-endian s16 stereo 44.1 kHz.
QString writeCdImage(const QString &cuePath, const QList<CdImageTrack> &tracks);

// Cuts the .bin of `cuePath` down to its first `keptSectors` sectors plus half a sector, as a copy that
// broke off leaves it; the cue sheet still describes the whole disc.
QString cutCdImage(const QString &cuePath, int keptSectors);

// The .bin that belongs to `cuePath`.
QString binPathFor(const QString &cuePath);

} // namespace vx::test
