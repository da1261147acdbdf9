// A message file of any bytes through the wave device: opening it validates it, then it is decoded as a
// play does, from the start and from the middle, block by block. No sound server is needed: a play
// only hands the decoded blocks on.
#include "FuzzSupport.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/wave/WaveAudioDevice.h"
#include "platform/wave/WaveReader.h"

#include <pulse/sample.h>

#include <vector>

using namespace vx;
using vx::fuzz::check;

namespace {

constexpr sf_count_t blockFrames = 4096;
// A few bytes can announce hours of sound; a few seconds of it show how the decoder copes.
constexpr sf_count_t framesPerPlay = 1 << 18;

PulseConnection *connection = nullptr;
WaveAudioDevice *device = nullptr;

// Decodes the range as a play does, with a reader of its own; the frames decoded.
sf_count_t decode(const QString &path, const SF_INFO &opened, qint64 fromMs, std::optional<qint64> toMs)
{
    WaveReader reader;
    check(reader.open(path), "a file the device opened opens again");
    const SF_INFO &info = reader.info();
    check(info.channels == opened.channels && info.samplerate == opened.samplerate && info.frames == opened.frames,
          "the same file reads the same header");
    const bool seeked = reader.setRangeMs(fromMs, toMs);
    fuzz::mark({6, fromMs > 0, seeked});
    if (!seeked)
        return 0;
    std::vector<float> buffer(size_t(blockFrames) * size_t(info.channels));
    sf_count_t total = 0;
    while (total < framesPerPlay) {
        const sf_count_t got = reader.readFrames(buffer.data(), blockFrames);
        check(got >= 0 && got <= blockFrames, "a block holds at most what was asked");
        total += got;
        if (got < blockFrames || reader.rangeEnded())
            break;
    }
    fuzz::mark({7, fromMs > 0, fuzz::magnitude(total), reader.readFailed()});
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Never connected: opening a file does not need the server.
    connection = new PulseConnection;
    device = new WaveAudioDevice(*connection);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFolder() + "/Message.wav";
    fuzz::writeFile(path, fuzz::bytesOf(data, size));

    const int error = device->open(path);
    fuzz::mark({1, error, error ? fuzz::kindOf(device->lastError()) : 0});
    check(error == mci::NoError || error == mci::ErrInvalidFile, "a file that is there opens or is invalid");
    if (error != mci::NoError) {
        check(device->mode() == mci::ModeNotReady, "a refused file leaves nothing open");
        return 0;
    }
    check(device->mode() == mci::ModeStop, "an opened file is ready to play");
    const qint64 lengthMs = device->length();
    check(lengthMs >= 0, "the length is not negative");

    WaveReader header;
    check(header.open(path), "a file the device opened opens again");
    const SF_INFO info = header.info();
    header.close();
    fuzz::mark({2, info.format});
    fuzz::mark({3, info.channels, fuzz::magnitude(info.samplerate), info.seekable, info.sections});
    fuzz::mark({4, fuzz::magnitude(info.frames)});
    check(info.channels >= 1 && info.channels <= int(PA_CHANNELS_MAX) && info.samplerate >= 1
              && info.samplerate <= int(PA_RATE_MAX) && info.frames >= 0,
          "the device opens only formats the sound server takes");

    const sf_count_t whole = decode(path, info, 0, std::nullopt);
    check(whole <= info.frames, "no more frames than the header announces");
    const qint64 fromMs = lengthMs / 2;
    check(decode(path, info, fromMs, lengthMs) <= (lengthMs - fromMs) * info.samplerate / 1000 + 1,
          "a play reads no more than its range");
    device->close();
    return 0;
}
