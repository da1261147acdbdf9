// Ducking tightness (a message's end to another program's music back at Max, seen on the real server)
// and a full 219-step fade on each mixer backend, each beside the time of one mixer call x the steps.

#include "Bench.h"
#include "InProcess.h"
#include "Instruments.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/mixer/MixerFactory.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"
#include "support/WavFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace vx::bench {

namespace {

using namespace mixerline;

// A fade from 0 to Max 100 %: 0, 300, ... 65400.
constexpr int fadeSteps = FullScale / Ducking::Step + 1;

// The control value as the sound server's volume, as the program's mixer maps it.
pa_volume_t serverVolume(quint32 value)
{
    return pa_volume_t((quint64(value) * PA_VOLUME_NORM + FullScale / 2) / FullScale);
}

// Passes every call on, counting the sets: a fade's step count as the mixer saw it.
class CountingMixer : public Mixer {
public:
    explicit CountingMixer(Mixer &mixer) : m_mixer(mixer) {}
    int open(quint32 *handle) override { return m_mixer.open(handle); }
    quint32 findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType) override
    {
        return m_mixer.findVolumeControl(handle, componentType, controlType);
    }
    bool setValue(quint32 handle, quint32 controlId, quint32 value) override
    {
        ++sets;
        return m_mixer.setValue(handle, controlId, value);
    }
    std::optional<quint32> value(quint32 handle, quint32 controlId) override
    {
        return m_mixer.value(handle, controlId);
    }
    // A fade ends by confirming its last set: without it a fade of other programs' streams is timed
    // before the server took its last steps.
    bool settle() override { return m_mixer.settle(); }
    int sets = 0;

private:
    Mixer &m_mixer;
};

// Another program's music: a quiet steady tone, below the monitor tap's "loud", so that only the
// message counts as heard.
struct Music {
    QProcess player;
    QString start(const QString &folder)
    {
        const QString path = folder + "music.wav";
        if (const QString error = writeLongTone(path, 44100, 600, 600, 0.02); !error.isEmpty())
            return error;
        player.start("paplay", {path});
        return player.waitForStarted(5000) ? QString() : player.errorString();
    }
    ~Music()
    {
        player.kill();
        player.waitForFinished(5000);
    }
};

// A full fade up on `line` of `real`, `repeats` times, beside one set call alone, answered, x the steps.
Row fadeRow(const QString &name, Mixer &real, quint32 line, int repeats)
{
    Row row;
    row.figure = QString("Fade of %1 steps: %2").arg(fadeSteps).arg(name);
    row.unit = "ms";
    row.referenceName = QString("one answered set call x %1").arg(fadeSteps);
    row.target = "report";

    CountingMixer mixer(real);
    SilentBoxes boxes;
    MixerLines lines(&mixer, boxes, nullptr);
    Ducking ducking(lines);
    MixerState &s = lines.state();
    s.DuckLineComponentType = qint32(line);
    if (!lines.openMixer()
        || !lines.GetLineVolumeControl(s.MixerHandle, s.DuckLineComponentType, VolumeControl,
                                       s.DuckLineVolumeControl)) {
        row.note = "the mixer has no such line here";
        return row;
    }
    QList<double> fades, calls;
    int steps = 0;
    for (int i = 0; i < repeats; ++i) {
        lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, 0);
        mixer.sets = 0;
        const Clock::time_point start = Clock::now();
        ducking.RaiseVolume(100);
        fades << msBetween(start, Clock::now());
        steps = mixer.sets;
    }
    for (int i = 0; i < 20 * repeats; ++i) {
        const Clock::time_point start = Clock::now();
        lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, i % 2 ? 65400 : 65100);
        lines.settle();
        calls << msBetween(start, Clock::now());
    }
    lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, FullScale);
    lines.settle();
    row.ours = median(fades);
    row.reference = median(calls) * fadeSteps;
    if (steps != fadeSteps)
        row.note = QString("the fade made %1 sets").arg(steps);
    return row;
}

} // namespace

QList<Row> duckingBench(const Context &context)
{
    const QString root = context.work + "/ducking";
    QDir().mkpath(root);
    PulseConnection instruments;
    MonitorTap tap(instruments);
    Music music;
    QString error = tap.start();
    if (error.isEmpty())
        error = music.start(root + "/");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "ducking: %s\n", qPrintable(error));
        return {};
    }
    std::optional<uint32_t> musicStream;
    waitFor([&] { return (musicStream = streamOfProcess(instruments, music.player.processId())).has_value(); }, 5000,
            50);
    VolumeWatch watch(instruments, musicStream.value_or(PA_INVALID_INDEX));
    if (!musicStream || !watch.start()) {
        std::fprintf(stderr, "ducking: the music does not play\n");
        return {};
    }

    QList<Row> rows;
    Row tight;
    tight.figure = "Ducking tightness: message end to music back at Max";
    tight.unit = "ms";
    tight.referenceName = QString("%1 steps x one answered mixer call").arg(fadeSteps);
    tight.target = "under 150 ms";
    {
        // The program's window lives in this block: its mixer gives the music its volume back as it goes.
        ProgramInProcess program(root);
        test::Tone message;
        message.frequency = 1000;
        message.seconds = 1.5;
        test::writeTone(program.folder + "Message.wav", message);
        QFile playlist(program.folder + "Default.ply");
        if (playlist.open(QIODevice::WriteOnly))
            playlist.write("Message.wav\r\n");
        playlist.close();
        // A pause of 99 minutes after the message: one message per Start. Min 0 %, Max 100 %.
        program.setting("ScrollPlayValue", "99");
        program.setting("OptMinutes", "True");
        program.setting("OptSeconds", "False");
        program.setting("MinVol", "0");
        program.setting("MaxVol", "100");
        frmMain &w = program.start();

        bool done = false;
        // Connected after the window's own handler, so it runs once the music has been raised.
        QObject::connect(w.playbackControls().mmcontrol1, &MMControl::Done, &w, [&done] { done = true; });
        const pa_volume_t backAtMax = serverVolume(FullScale - Ducking::Step + 1);
        QList<double> tightness, untilFirstStep;
        for (int i = 0; i < context.repeats; ++i) {
            waitFor([&tap] { return tap.quietFor(200); }, 5000);
            tap.reset();
            watch.reset();
            done = false;
            w.playback().cmdStartClick();
            w.playback().tmrMessagesTimer(); // plays the message and fades the music down
            waitFor([&done] { return done; }, 10000);
            waitFor([] { return false; }, 150); // the last reports of the monitor and of the volume
            const auto end = tap.lastLoud();
            const auto back = end ? watch.firstAtLeast(backAtMax, *end) : std::nullopt;
            const auto firstStep = end ? watch.firstAtLeast(1, *end) : std::nullopt;
            tightness << (back ? msBetween(*end, *back) : NAN);
            untilFirstStep << (firstStep ? msBetween(*end, *firstStep) : NAN);
            w.playback().cmdStopClick();
        }
        tight.ours = median(tightness);

        // One call on the ducked line of the window's own mixer, until the server answered it (a fade's
        // steps need not wait for theirs).
        MixerLines &lines = w.mixerLines();
        const MixerState &s = lines.state();
        QList<double> calls;
        for (int i = 0; i < 20 * context.repeats; ++i) {
            const Clock::time_point start = Clock::now();
            lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, i % 2 ? 65400 : 65100);
            lines.settle();
            calls << msBetween(start, Clock::now());
        }
        tight.reference = median(calls) * fadeSteps;
        tight.note = QString("the first step %1 ms after the end").arg(median(untilFirstStep), 0, 'f', 1);
        if (!program.boxes.shown.isEmpty())
            tight.note += "; a box was shown: " + program.boxes.shown.join("; ");
    }
    tight.verdict = tight.ours < 150 ? Verdict::Pass : Verdict::Fail;
    rows << tight;

    PulseConnection server;
    const std::unique_ptr<Mixer> pulse = makeMixer("pulse", server);
    rows << fadeRow("pulse, other programs' streams", *pulse, Auxiliary, context.repeats);
    rows << fadeRow("pulse, speakers (the sink)", *pulse, Speakers, context.repeats);
    // The pulse plugin's control device, named in the bench's own ~/.asoundrc.
    AlsaMixer alsa("vxbench");
    rows << fadeRow("ALSA, Master via the pulse plugin", alsa, Speakers, context.repeats);
    return rows;
}

} // namespace vx::bench
