/*
 * Measures a sound file by streaming it in blocks through a libebur128 state, then reads the
 * loudness and peak from that state. Each failure leaves through an empty result with its reason
 * in `why`, and the state is freed on every way out.
 */
#include "platform/wave/LoudnessMeter.h"

#include "platform/wave/WaveReader.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vx {

std::optional<LoudnessReading> measureLoudness(const QString &path, QString &why, const std::atomic<bool> *cancel)
{
    WaveReader reader;
    if (!reader.open(path)) {
        why = reader.errorString();
        return std::nullopt;
    }
    const SF_INFO info = reader.info();
    if (info.channels <= 0 || info.samplerate <= 0) {
        why = QString("unplayable format: %1 channels at %2 Hz").arg(info.channels).arg(info.samplerate);
        return std::nullopt;
    }
    // ebur128_destroy wants the address of a pointer, which it sets to null, so it is given the
    // deleter's own copy.
    const auto destroy = [](ebur128_state *state) { ebur128_destroy(&state); };
    const std::unique_ptr<ebur128_state, decltype(destroy)> state(
        ebur128_init(unsigned(info.channels), unsigned(info.samplerate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        destroy);
    if (!state) {
        why = "the meter could not be made for this format";
        return std::nullopt;
    }
    // Has to be set before any frames are added; the channel then counts twice, about 3 LU louder
    // than it would singly.
    if (info.channels == 1)
        ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO);

    constexpr sf_count_t blockFrames = 16384;
    std::vector<float> block(size_t(blockFrames) * size_t(info.channels));
    for (sf_count_t got; (got = reader.readFrames(block.data(), blockFrames)) > 0;) {
        // Looked at once per block, so at 48000 Hz a cancel waits for at most about 0.34 s of
        // sound to be decoded.
        if (cancel && *cancel) {
            why = "cancelled";
            return std::nullopt;
        }
        if (ebur128_add_frames_float(state.get(), block.data(), size_t(got)) != EBUR128_SUCCESS) {
            why = "the meter ran out of memory";
            return std::nullopt;
        }
    }
    // The loop ends alike at the end of the file and on a read error; without this check a partial
    // reading would pass as whole.
    if (reader.readFailed()) {
        why = reader.errorString();
        return std::nullopt;
    }

    LoudnessReading reading;
    // When no block passes the gate the library reports success with minus infinity, hence the
    // second test.
    if (ebur128_loudness_global(state.get(), &reading.integratedLufs) != EBUR128_SUCCESS
        || !std::isfinite(reading.integratedLufs)) {
        why = "silent, or shorter than 0.4 s";
        return std::nullopt;
    }
    double peak = 0;
    for (int channel = 0; channel < info.channels; ++channel) {
        double channelPeak = 0;
        if (ebur128_true_peak(state.get(), unsigned(channel), &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    // The library's peak is linear with 1.0 as full scale: 0.5 gives about -6 dBTP, and a peak
    // between samples may exceed 0.
    reading.truePeakDbtp = 20 * std::log10(peak);
    return reading;
}

} // namespace vx
