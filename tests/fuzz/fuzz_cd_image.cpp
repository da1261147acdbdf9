// A disc image of any cue sheet through the CD device's open: the table of contents it reads and the
// sector ranges a play of its tracks would read. The cue sheet may name "disc.bin", an image beside it.
#include "FuzzSupport.h"

#include "platform/cd/CdDisc.h"

#include <cdio/sector.h>

#include <optional>

using namespace vx;
using vx::fuzz::check;

namespace {

// Small, since opening reads sectors of every track: the seeds' later tracks lie past its end, as on a
// damaged image.
constexpr int binSectors = 100;

void checkRanges(const std::vector<CdTrack> &tracks)
{
    const qint64 count = qint64(tracks.size());
    // The tracks a play can name, and the ends around them.
    const QList<qint64> starts = {-1, 0, 1, 2, count - 1, count, count + 1};
    for (const qint64 from : starts) {
        for (const std::optional<qint64> to :
             {std::optional<qint64>(), std::optional(from + 1), std::optional(count + 1), std::optional(from)}) {
            qint32 first = 0;
            qint32 last = 0;
            QString error;
            const int result = cdSectorRange(tracks, from, to, first, last, error);
            fuzz::mark({3, result, fuzz::magnitude(qint64(last) - first)});
            if (result != mci::NoError) {
                check(result == mci::ErrOutOfRange || result == mci::ErrInvalidFile, "a range is refused as such");
                check(!error.isEmpty(), "a refused range says why");
                continue;
            }
            check(from >= 1 && from <= count, "only a track of the disc plays");
            const CdTrack &track = tracks[size_t(from - 1)];
            check(track.audio && first == track.firstSector, "a play starts at an audio track");
            check(first <= last, "a play covers at least one sector");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setUpCdio();
    fuzz::writeFile(fuzz::scratchFolder() + "/disc.bin", QByteArray(binSectors * CDIO_CD_FRAMESIZE_RAW, '\x11'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString cuePath = fuzz::scratchFolder() + "/disc.cue";
    fuzz::writeFile(cuePath, fuzz::bytesOf(data, size));

    const OpenedDisc opened = openCdDisc(cuePath);
    fuzz::mark({1, opened.error, fuzz::kindOf(opened.message), qint64(opened.tracks.size())});
    for (const CdTrack &track : opened.tracks)
        fuzz::mark({2, track.audio, fuzz::magnitude(track.firstSector),
                    fuzz::magnitude(qint64(track.lastSector) - track.firstSector)});
    if (opened.error != mci::NoError) {
        check(!opened.disc && opened.tracks.empty(), "a failed open holds nothing");
        check(!opened.message.isEmpty(), "a failed open says why");
        return 0;
    }
    check(opened.disc && opened.disc->cdio && opened.disc->drive, "an open disc can be read");
    check(!opened.tracks.empty(), "an open disc has tracks");
    checkRanges(opened.tracks);
    return 0;
}
