// What evening out the loudness of messages costs: measuring a message (integrated loudness and true
// peak) per minute of its audio, beside only reading it; and the play latency of a message played with the
// gain the leveler gives it, beside the same message played as recorded.

#include "Bench.h"
#include "InProcess.h"
#include "Instruments.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/wave/LoudnessMeter.h"
#include "playback/Loudness.h"
#include "support/WavFixtures.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace vx::bench {

namespace {

constexpr int timeoutMs = 5000;
constexpr int measuredRate = 48000;
constexpr int measuredSeconds = 180;
constexpr double raiseDb = 6;

// Reads every sample of the file as floats, in blocks as the meter does; the frames read, -1 when it
// cannot be opened.
sf_count_t readWhole(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1;
    constexpr sf_count_t blockFrames = 16384;
    std::vector<float> block(size_t(blockFrames) * size_t(info.channels));
    sf_count_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), blockFrames)) > 0;)
        frames += got;
    sf_close(file);
    return frames;
}

// The lowest to the highest of the plays heard.
QString spread(QList<double> values)
{
    values.removeIf([](double v) { return std::isnan(v); });
    if (values.isEmpty())
        return "none heard";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QString("%1 to %2 ms").arg(*low, 0, 'f', 1).arg(*high, 0, 'f', 1);
}

Row measuringCost(const Context &context, const QString &folder)
{
    Row row;
    row.figure = "Measuring a message's loudness, per minute of audio (3-minute 48 kHz stereo 16-bit WAV)";
    row.unit = "ms/min";
    row.referenceName = "reading it whole with libsndfile (sf_readf_float)";
    row.target = "under 1.2 s per minute";
    row.verdict = Verdict::Fail; // until there is a figure
    const QString path = folder + "Three minutes.wav";
    if (const QString error = writeLongTone(path, measuredRate, measuredSeconds, 1000, 0.5); !error.isEmpty()) {
        row.note = "the file could not be written: " + error;
        return row;
    }
    constexpr double minutes = measuredSeconds / 60.0;
    const sf_count_t frames = qint64(measuredRate) * measuredSeconds;
    readWhole(path); // the file in the page cache for both

    QList<double> measuring, reading;
    std::optional<LoudnessReading> found;
    QString why;
    auto measure = [&] {
        const Clock::time_point start = Clock::now();
        found = measureLoudness(path, why);
        measuring << (found ? msBetween(start, Clock::now()) / minutes : NAN);
    };
    auto read = [&] {
        const Clock::time_point start = Clock::now();
        const bool whole = readWhole(path) == frames;
        reading << (whole ? msBetween(start, Clock::now()) / minutes : NAN);
    };
    for (int i = 0; i < context.repeats; ++i) {
        // Each first in turn: neither always finds the other's cache lines.
        if (i % 2 == 0) {
            measure();
            read();
        } else {
            read();
            measure();
        }
    }
    row.ours = median(measuring);
    row.reference = median(reading);
    row.verdict = row.ours < 1200 ? Verdict::Pass : Verdict::Fail;
    row.note = found ? QString("%1 runs each; the tone read %2 LUFS, true peak %3 dBTP")
                           .arg(context.repeats)
                           .arg(found->integratedLufs, 0, 'f', 1)
                           .arg(found->truePeakDbtp, 0, 'f', 1)
                     : "not measured: " + why;
    return row;
}

Row latencyWithGain(const Context &context, const QString &folder)
{
    Row row;
    row.figure = QString("Play latency, evening on (+%1 dB on the samples)").arg(raiseDb, 0, 'f', 1);
    row.unit = "ms";
    row.referenceName = "the same, evening off (as recorded)";
    row.target = "at most 2 ms more";
    row.verdict = Verdict::Fail; // until there is a figure

    // Quiet enough that the leveler's raise is not held down by the peak ceiling.
    const QString tone = folder + "tone.wav";
    test::Tone spec;
    spec.frequency = 1000;
    spec.seconds = 0.4;
    spec.amplitude = 0.25;
    test::writeTone(tone, spec);
    QString why;
    const std::optional<LoudnessReading> reading = measureLoudness(tone, why);
    if (!reading) {
        row.note = "the tone could not be measured: " + why;
        return row;
    }

    PulseConnection instruments;
    MonitorTap tap(instruments);
    if (const QString error = tap.start(); !error.isEmpty()) {
        row.note = "the monitor: " + error;
        return row;
    }

    // The program's way: the leveler's gain for each play, asked by MMControl as the play starts.
    LoudnessLeveler leveler(folder + "loudness.json");
    MessagePlayer program;
    program.control().setGainFor([&leveler](const QString &path) { return leveler.gainFor(path); });
    const double target = reading->integratedLufs + raiseDb;
    leveler.setTarget(target);
    leveler.gainFor(tone); // measured off the UI thread, for the plays to come
    waitFor([&leveler] { return !leveler.busy(); }, timeoutMs);
    const std::optional<double> gain = leveler.gainFor(tone);
    if (!gain) {
        row.note = "the leveler gave no gain";
        return row;
    }

    const int plays = std::max(30, 2 * context.repeats);
    QList<double> on, off;
    for (int i = 0; i < plays; ++i) {
        // Each first in turn, so neither always follows the other's play.
        for (const bool evening : {i % 2 == 0, i % 2 != 0}) {
            leveler.setTarget(evening ? std::optional(target) : std::nullopt);
            (evening ? on : off) << program.play(tone, tap, instruments).latencyMs;
        }
    }
    program.control().run(MMControl::Command::Close);

    row.ours = median(on);
    row.reference = median(off);
    row.verdict = row.ours - row.reference <= 2 ? Verdict::Pass : Verdict::Fail;
    row.note = QString("%1 plays each, the leveler's gain %2 dB; on %3, off %4")
                   .arg(plays)
                   .arg(*gain, 0, 'f', 1)
                   .arg(spread(on), spread(off));
    return row;
}

} // namespace

QList<Row> loudnessBench(const Context &context)
{
    const QString folder = context.work + "/loudness/";
    QDir().mkpath(folder);
    return {measuringCost(context, folder), latencyWithGain(context, folder)};
}

} // namespace vx::bench
