// Ducking as another program's music lives it on the real server: its tightness (a message's end to the
// music back at Max), how deep it is 50 ms into a message and how soon it is back after one, quiet and
// with every core busy; and a full 219-step fade on each mixer backend, each beside the time of one
// mixer call x the steps.

#include "Bench.h"
#include "InProcess.h"
#include "Instruments.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/alsa/AlsaMixer.h"
#include "app/MixerFactory.h"
#include "platform/pulse/PulseMixer.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"
#include "support/WavFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/prctl.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace vx::bench {

namespace {

using namespace mixerline;

// A fade from 0 to Max 100 %: 0, 300, ... 65400.
constexpr int fadeSteps = FullScale / Ducking::Step + 1;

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
    std::chrono::microseconds fadeStepInterval() const override { return m_mixer.fadeStepInterval(); }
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
    // The levels that reached the server: a busy server takes only the latest of a fade's steps.
    auto *pulse = dynamic_cast<PulseMixer *>(&real);
    QList<double> fades, calls, sent;
    int steps = 0;
    for (int i = 0; i < repeats; ++i) {
        lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, 0);
        lines.settle();
        mixer.sets = 0;
        const quint64 sentBefore = pulse ? pulse->streamSetsSent() : 0;
        const Clock::time_point start = Clock::now();
        ducking.RaiseVolume(100);
        fades << msBetween(start, Clock::now());
        steps = mixer.sets;
        if (pulse)
            sent << double(pulse->streamSetsSent() - sentBefore);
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
    QStringList notes;
    if (steps != fadeSteps)
        notes << QString("the fade made %1 sets").arg(steps);
    if (line != Speakers && pulse)
        notes << QString("the music's stream was given %1 of its levels (median)").arg(median(sent), 0, 'f', 0);
    row.note = notes.join("; ");
    return row;
}

// The music's volume against its own, in dB of amplitude: the server's volume scale is cubic.
double decibels(pa_volume_t volume, pa_volume_t own)
{
    return 60 * std::log10(double(volume) / double(own));
}

// The least volume within `dB` of `own`.
pa_volume_t volumeWithin(pa_volume_t own, double dB)
{
    return pa_volume_t(std::ceil(own * std::pow(10.0, -dB / 60)));
}

// The least and the most of `values`, runs without a figure left out; "" when there are none.
QString spread(QList<double> values, const QString &unit)
{
    values.removeIf([](double v) { return std::isnan(v); });
    if (values.isEmpty())
        return {};
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return QString("%1 runs: %2 to %3 %4").arg(values.size()).arg(*least, 0, 'f', 1).arg(*most, 0, 'f', 1).arg(unit);
}

// One busy loop per core beside the bench while it lives, as other programs that keep the machine busy.
// A loop dies with the bench, so a bench that is killed leaves none spinning.
class BusyCores {
public:
    BusyCores()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            auto &loop = m_loops.emplace_back(std::make_unique<QProcess>());
            loop->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
            loop->start("sh", {"-c", "while :; do :; done"});
            loop->waitForStarted(5000);
        }
    }
    ~BusyCores()
    {
        for (auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }
    static QString name()
    {
        const int cores = QThread::idealThreadCount();
        return cores == 2 ? QStringLiteral("both cores busy") : QString("all %1 cores busy").arg(cores);
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// What one message did: when it was heard at the monitor, the music's own volume just before it, and when
// the program was done with the fade down (Play and the fade are one handler) and with the fade up.
struct Heard {
    std::optional<Clock::time_point> first, last;
    pa_volume_t own = PA_VOLUME_MUTED;
    Clock::time_point playing, fadedDown;
    std::optional<Clock::time_point> fadedUp;
};

// The program in this process, playing one 1.5 s message per Start (a pause of 99 minutes after it),
// which ducks other programs' music to Min while it plays and raises it to Max 100 % after.
class DuckingProgram {
public:
    DuckingProgram(const QString &root, int minVol) : m_program(root)
    {
        test::Tone message;
        message.frequency = 1000;
        message.seconds = 1.5;
        test::writeTone(m_program.folder + "Message.wav", message);
        QFile playlist(m_program.folder + "Default.ply");
        if (playlist.open(QIODevice::WriteOnly))
            playlist.write("Message.wav\r\n");
        playlist.close();
        m_program.setting("ScrollPlayValue", "99");
        m_program.setting("OptMinutes", "True");
        m_program.setting("OptSeconds", "False");
        m_program.setting("MinVol", QString::number(minVol));
        m_program.setting("MaxVol", "100");
        m_window = &m_program.start();
        // Connected after the window's own handler, so it runs once the music has been raised.
        QObject::connect(m_window->playbackControls().mmcontrol1, &MMControl::Done, m_window, [this] {
            m_done = true;
            m_doneAt = Clock::now();
        });
    }

    // Plays the message (Start, then the message timer, which fades the music down as it plays) and
    // returns once the fade up after it is over and the last reports of the monitor and volume are in.
    Heard playMessage(MonitorTap &tap, VolumeWatch &watch, PulseConnection &instruments, uint32_t music)
    {
        waitFor([&tap] { return tap.quietFor(200); }, 5000);
        Heard heard;
        heard.own = streamVolume(instruments, music).value_or(PA_VOLUME_MUTED);
        tap.reset();
        watch.reset();
        m_done = false;
        m_window->playback().cmdStartClick();
        heard.playing = Clock::now();
        m_window->playback().tmrMessagesTimer();
        heard.fadedDown = Clock::now();
        waitFor([this] { return m_done; }, 10000);
        if (m_done)
            heard.fadedUp = m_doneAt;
        waitFor([] { return false; }, 150);
        heard.first = tap.firstLoud();
        heard.last = tap.lastLoud();
        m_window->playback().cmdStopClick();
        return heard;
    }

    // The median time of one set on the ducked line until the server answered it (a fade's steps need not
    // wait for theirs), of `count` sets.
    double oneSetMs(int count)
    {
        MixerLines &lines = m_window->mixerLines();
        const MixerState &s = lines.state();
        QList<double> calls;
        for (int i = 0; i < count; ++i) {
            const Clock::time_point start = Clock::now();
            lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, i % 2 ? 65400 : 65100);
            lines.settle();
            calls << msBetween(start, Clock::now());
        }
        lines.SetLineVolume(s.MixerHandle, s.DuckLineVolumeControl, FullScale);
        lines.settle();
        return median(calls);
    }

    QString boxesShown() const
    {
        const QStringList &shown = m_program.boxes.shown;
        return shown.isEmpty() ? QString() : "a box was shown: " + shown.join("; ");
    }

private:
    ProgramInProcess m_program;
    frmMain *m_window = nullptr;
    bool m_done = false;
    Clock::time_point m_doneAt;
};

// Tightness with Min 0 %: the message's last loud fragment to the music at the fade's last step.
Row tightnessRow(const QString &root, const QString &server, MonitorTap &tap, VolumeWatch &watch,
                 PulseConnection &instruments, uint32_t music, int repeats)
{
    Row row;
    row.figure = QString("Ducking tightness: message end to music back at Max (%1)").arg(server);
    row.unit = "ms";
    row.referenceName = QString("%1 steps x one answered mixer call").arg(fadeSteps);
    row.target = "under 150 ms";
    DuckingProgram program(root + "/min0", 0);
    QList<double> tightness, untilFirstStep;
    for (int i = 0; i < repeats; ++i) {
        const Heard heard = program.playMessage(tap, watch, instruments, music);
        if (!heard.last || heard.own == PA_VOLUME_MUTED)
            continue;
        // Above the step before the last, whatever the server rounds.
        const auto backAtMax = pa_volume_t(quint64(heard.own) * (FullScale - Ducking::Step / 2) / FullScale);
        const auto back = watch.firstAtLeast(backAtMax, *heard.last);
        const auto firstStep = watch.firstAtLeast(1, *heard.last);
        tightness << (back ? msBetween(*heard.last, *back) : NAN);
        untilFirstStep << (firstStep ? msBetween(*heard.last, *firstStep) : NAN);
    }
    row.ours = median(tightness);
    row.reference = program.oneSetMs(20 * repeats) * fadeSteps;
    row.note = QString("the first step %1 ms after the end").arg(median(untilFirstStep), 0, 'f', 1);
    if (const QString boxes = program.boxesShown(); !boxes.isEmpty())
        row.note += "; " + boxes;
    row.verdict = row.ours < 150 ? Verdict::Pass : Verdict::Fail;
    return row;
}

// With the users' Min 20 % and Max 100 %, quiet and with every core busy, in alternation: how far down the
// music is 50 ms after the message's first loud fragment, and how long after its last the music is back
// within 3 dB of its level before the message. Levels are the music stream's volume as the server reports
// it, against its own.
QList<Row> duckRows(const QString &root, const QString &server, MonitorTap &tap, VolumeWatch &watch,
                    PulseConnection &instruments, uint32_t music, int repeats)
{
    constexpr int minVol = 20;
    constexpr double within = 3;
    DuckingProgram program(root + "/min20", minVol);
    // The fade up's steps from where the fade down ends until the line is within 3 dB of Max.
    const qint32 ducked = FullScale - (FullScale - PercentToControlValue(minVol)) / Ducking::Step * Ducking::Step;
    const int stepsBack = int(std::ceil((FullScale * std::pow(10.0, -within / 60) - ducked) / Ducking::Step)) + 1;

    struct Condition {
        QString name;
        QList<double> depth, fullDuck, recovery, oneSet, fadeDown, fadeUp;
    };
    std::array<Condition, 2> conditions;
    conditions[0].name = "quiet";
    conditions[1].name = BusyCores::name();
    for (int i = 0; i < repeats; ++i) {
        for (Condition &condition : conditions) {
            std::optional<BusyCores> busy;
            if (&condition == &conditions[1]) {
                busy.emplace();
                waitFor([] { return false; }, 300); // the loops in full swing before the message
            }
            const Heard heard = program.playMessage(tap, watch, instruments, music);
            if (!heard.first || !heard.last || heard.own == PA_VOLUME_MUTED) {
                condition.depth << NAN;
                continue;
            }
            // No report yet by then: still at its own volume.
            const auto intoMessage = watch.volumeAt(*heard.first + std::chrono::milliseconds(50));
            const auto atEnd = watch.volumeAt(*heard.last);
            condition.depth << -decibels(intoMessage.value_or(heard.own), heard.own);
            condition.fullDuck << -decibels(atEnd.value_or(heard.own), heard.own);
            const auto back = watch.firstAtLeast(volumeWithin(heard.own, within), *heard.last);
            // Not back by the time the fade up was over and its reports were in: a run that missed, not one
            // to leave out.
            condition.recovery << (back ? msBetween(*heard.last, *back) : INFINITY);
            condition.oneSet << program.oneSetMs(20);
            condition.fadeDown << msBetween(heard.playing, heard.fadedDown);
            condition.fadeUp << (heard.fadedUp ? msBetween(*heard.last, *heard.fadedUp) : NAN);
        }
    }

    QList<Row> rows;
    for (const Condition &condition : conditions) {
        Row depth;
        depth.figure =
            QString("Duck depth 50 ms into a message, Min %1 % (%2, %3)").arg(minVol).arg(server, condition.name);
        depth.unit = "dB";
        depth.ours = median(condition.depth);
        depth.referenceName = "the duck at the message's end";
        depth.reference = median(condition.fullDuck);
        depth.target = "at least 20 dB down";
        depth.verdict = depth.ours >= 20 ? Verdict::Pass : Verdict::Fail;
        depth.note = spread(condition.depth, "dB")
                     + QString("; Play and the fade down took %1 ms").arg(median(condition.fadeDown), 0, 'f', 0);

        Row recovery;
        recovery.figure =
            QString("Duck recovery: message end to music within 3 dB (%1, %2)").arg(server, condition.name);
        recovery.unit = "ms";
        recovery.ours = median(condition.recovery);
        recovery.referenceName = QString("%1 steps x one answered mixer call").arg(stepsBack);
        recovery.reference = median(condition.oneSet) * stepsBack;
        recovery.target = "under 150 ms";
        recovery.verdict = recovery.ours < 150 ? Verdict::Pass : Verdict::Fail;
        recovery.note = spread(condition.recovery, "ms")
                        + QString("; the fade up over %1 ms after the end").arg(median(condition.fadeUp), 0, 'f', 0);
        if (const QString boxes = program.boxesShown(); !boxes.isEmpty()) {
            depth.note += "; " + boxes;
            recovery.note += "; " + boxes;
        }
        rows << depth << recovery;
    }
    return rows;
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
    // Its listener turned it down to 50 %: ducking scales the music's own volume, not the server's 100 %.
    // Set once it plays, as PipeWire gives a new stream the volume it remembers, not the one asked for.
    const pa_volume_t own = PA_VOLUME_NORM / 2;
    setStreamVolume(instruments, *musicStream, own);
    waitFor([&] { return streamVolume(instruments, *musicStream).value_or(0) + 1 >= own; }, 5000, 50);

    const QString server = serverKind(instruments);
    QList<Row> rows;
    rows << tightnessRow(root, server, tap, watch, instruments, *musicStream, context.repeats);
    rows << duckRows(root, server, tap, watch, instruments, *musicStream, context.repeats);

    PulseConnection mixerServer;
    const std::unique_ptr<Mixer> pulse = makeMixer("pulse", mixerServer);
    rows << fadeRow(QString("pulse, other programs' streams (%1)").arg(server), *pulse, Auxiliary, context.repeats);
    rows << fadeRow(QString("pulse, speakers (the sink) (%1)").arg(server), *pulse, Speakers, context.repeats);
    // The pulse plugin's control device, named in the bench's own ~/.asoundrc.
    AlsaMixer alsa("vxbench");
    rows << fadeRow(QString("ALSA, Master via the pulse plugin (%1)").arg(server), alsa, Speakers, context.repeats);
    return rows;
}

} // namespace vx::bench
