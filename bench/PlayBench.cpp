// Play latency (the Play command to the first sample at the sink's monitor) and Done lateness (the last
// sample at the monitor to Done on the UI thread), for the program's wave device beside a minimal
// libpulse player and paplay.

#include "Bench.h"
#include "InProcess.h"
#include "Instruments.h"

#include "platform/pulse/PulseConnection.h"
#include "support/WavFixtures.h"

#include <QDir>
#include <QProcess>

#include <cstdio>

namespace vx::bench {

namespace {

// The longest wait for one player to end. After it the round goes on with whatever the tap heard.
constexpr int timeoutMs = 5000;

} // namespace

// Each round plays the same tone once with each of the three players, so a slow spell of the
// machine tends to touch them all. There are two rounds per repeat: 10 repeats give 20 plays of
// each.
QList<Row> playBench(const Context &context)
{
    const QString folder = context.work + "/play/";
    QDir().mkpath(folder);
    const QString tone = folder + "tone.wav";
    test::Tone spec;
    spec.frequency = 1000;
    spec.seconds = 0.4;
    test::writeTone(tone, spec);

    PulseConnection instruments;
    MonitorTap tap(instruments);
    if (const QString error = tap.start(); !error.isEmpty()) {
        std::fprintf(stderr, "play latency: %s\n", qPrintable(error));
        // Without the monitor nothing can be timed, so there are no rows at all.
        return {};
    }

    MessagePlayer program;
    PulseConnection minimalServer;
    MinimalPlayer minimal(minimalServer);

    QList<double> ours, minimalLatency, paplay, lateness, sinkLatency;
    for (int i = 0; i < context.repeats * 2; ++i) {
        // play() settles the tap itself; the two other players need the explicit settle() before
        // theirs, or the tail of the previous play would count as their first sample.
        const MessagePlayer::Timing timing = program.play(tone, tap, instruments);
        ours << timing.latencyMs;
        lateness << timing.doneLatenessMs;
        sinkLatency << timing.sinkLatencyMs;

        tap.settle();
        // Opening the file and connecting to the server come before the clock is read, so neither
        // is part of the latency.
        minimal.open(tone);
        Clock::time_point command = Clock::now();
        minimal.play();
        waitFor([&minimal] { return minimal.finished(); }, timeoutMs);
        // NaN when no loud sample came, for instance when the stream could not be made.
        minimalLatency << tap.msToFirstLoud(command);
        minimal.stop();

        tap.settle();
        QProcess player;
        // Read before the process starts, so paplay's figure includes its launch and its own
        // connection to the server.
        command = Clock::now();
        player.start("paplay", {tone});
        waitFor([&player] { return player.state() == QProcess::NotRunning; }, timeoutMs);
        paplay << tap.msToFirstLoud(command);
    }
    program.control().run(MMControl::Command::Close);

    Row vsPaplay;
    vsPaplay.figure = "Play latency: Play command to first sample at the monitor";
    vsPaplay.unit = "ms";
    vsPaplay.ours = median(ours);
    vsPaplay.referenceName = "paplay (from its start)";
    vsPaplay.reference = median(paplay);
    vsPaplay.target = "no slower than paplay";
    // A comparison with NaN is false, so a missing figure on either side fails the row.
    vsPaplay.verdict = vsPaplay.ours <= vsPaplay.reference ? Verdict::Pass : Verdict::Fail;

    // The copy keeps the unit and the program's own median; only the reference side and the
    // verdict change.
    Row vsMinimal = vsPaplay;
    vsMinimal.figure = "Play latency, beside a player in the same process";
    vsMinimal.referenceName = "minimal libpulse player";
    vsMinimal.reference = median(minimalLatency);
    vsMinimal.target = "report";
    vsMinimal.verdict = Verdict::Report;

    Row lateRow;
    lateRow.figure = "Done lateness: last sample at the monitor to Done";
    lateRow.unit = "ms";
    lateRow.ours = median(lateness);
    lateRow.referenceName = "the sink's own latency";
    lateRow.reference = median(sinkLatency);
    lateRow.target = "under 50 ms";
    // Exactly 50 ms already fails, and so does NaN.
    lateRow.verdict = lateRow.ours < 50 ? Verdict::Pass : Verdict::Fail;
    return {vsPaplay, vsMinimal, lateRow};
}

} // namespace vx::bench
