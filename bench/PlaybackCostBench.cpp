// What playing costs the real program, seen from outside its process: memory while it plays a 1-hour
// 48 kHz stereo WAV (beside paplay on the same file and the program on a 1-minute file), the same without a
// window (--headless), and CPU per minute of playback of a WAV and of a CD image (beside paplay on the same
// audio). All seven players run side by side, so a burst of load elsewhere falls on all of them alike.

#include "Bench.h"
#include "Instruments.h"

#include "platform/pulse/PulseConnection.h"
#include "support/CdImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>

#include <cstdio>
#include <memory>

namespace vx::bench {

namespace {

constexpr int windowSeconds = 20;
constexpr int longSeconds = 3600;
constexpr int rate = 48000;

// CPU time of a process's threads so far, in seconds, to the nanosecond (the scheduler's own account;
// /proc/PID/stat counts 10 ms ticks, too coarse for a window of seconds). A thread that ended is no longer
// counted: the players keep theirs for the whole window.
double cpuSeconds(qint64 pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return NAN;
    double seconds = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + "/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            seconds += file.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// Resident memory of a process, in MB.
double residentMB(qint64 pid)
{
    QFile file(QString("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return NAN;
}

// A process's own memory, its heap and stacks (what no file backs), in MB.
double anonymousMB(qint64 pid)
{
    QFile file(QString("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Anonymous:"))
            return line.mid(10).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return NAN;
}

struct Player {
    QString name;
    QProcess process;
    double idleMB = NAN;       // the largest resident size seen before it played
    double peakMB = NAN;       // ... while it played, in the measured window
    double cpuPerMinute = NAN; // CPU seconds per minute of playback, in the window
    double cpuAtStart = NAN;
    double anonymousMB = NAN;
};

} // namespace

QList<Row> playbackCostBench(const Context &context)
{
    Row memory;
    memory.figure = "Memory while playing a 1-hour 48 kHz stereo WAV";
    memory.unit = "MB";
    memory.referenceName = "paplay on the same file";
    memory.target = "at most 1.5x paplay";
    Row memoryLength = memory;
    memoryLength.figure = "Memory, 1-hour file against a 1-minute file";
    memoryLength.referenceName = "the program on a 1-minute file";
    memoryLength.target = "within 5 MB";
    Row headless = memory;
    headless.figure = "Memory without a window (--headless), 1-hour 48 kHz stereo WAV";
    headless.target = "at most 2.5x paplay";
    Row headlessLength = memoryLength;
    headlessLength.figure = "Memory without a window, 1-hour file against a 1-minute file";
    headlessLength.referenceName = "--headless on a 1-minute file";
    Row cpuWave;
    cpuWave.figure = "CPU per minute of playback, WAV (48 kHz stereo)";
    cpuWave.unit = "CPU ms/min";
    cpuWave.referenceName = "paplay on the same file";
    cpuWave.target = "at most 1.5x";
    Row cpuCd = cpuWave;
    cpuCd.figure = "CPU per minute of playback, CD image";
    cpuCd.referenceName = "paplay on the image's audio";

    const QString data = context.work + "/cost/";
    QDir().mkpath(data);
    // The hour of audio takes 691 MB; leave room beside it.
    const qint64 free = QStorageInfo(data).bytesAvailable();
    if (free < qint64(1500) << 20) {
        const QString note = QString("skipped: only %1 MB free in %2").arg(free >> 20).arg(data);
        memory.note = memoryLength.note = headless.note = headlessLength.note = cpuWave.note = cpuCd.note = note;
        return {memory, memoryLength, headless, headlessLength, cpuWave, cpuCd};
    }
    writeLongTone(data + "long.wav", rate, longSeconds, 440, 0.3);
    writeLongTone(data + "short.wav", rate, 60, 440, 0.3);
    // One track of 70 seconds, longer than the measured window.
    test::writeCdImage(data + "disc.cue", {{440, 75 * 70, false, 0.3}});

    ProgramCopy longCopy(context, "cost-long"), shortCopy(context, "cost-short"), cdCopy(context, "cost-cd");
    ProgramCopy headlessLong(context, "cost-headless-long"), headlessShort(context, "cost-headless-short");
    for (ProgramCopy *copy : {&longCopy, &shortCopy, &cdCopy, &headlessLong, &headlessShort}) {
        QFile::link(data + "long.wav", copy->folder() + "long.wav");
        QFile::link(data + "short.wav", copy->folder() + "short.wav");
        // AutoPlay starts playback a few seconds after the window opens; a 99-minute pause follows a message.
        copy->setting("AutoPlay", "True");
        copy->setting("ScrollPlayValue", "99");
        copy->setting("OptMinutes", "True");
        copy->setting("OptSeconds", "False");
        copy->setting("PlaylistName", "Bench.ply");
    }
    longCopy.writePlaylist("Bench.ply", {"long.wav"});
    shortCopy.writePlaylist("Bench.ply", {"short.wav"});
    headlessLong.writePlaylist("Bench.ply", {"long.wav"});
    headlessShort.writePlaylist("Bench.ply", {"short.wav"});
    // CD tracks first, then a message.
    cdCopy.writePlaylist("Bench.ply", {"short.wav"});
    cdCopy.setting("MenuAlternate", "True");
    cdCopy.setting("MenuTimed", "False");
    cdCopy.setting("ScrollPlayValue", "1");
    cdCopy.setting("CDDevice", data + "disc.cue");

    PulseConnection instruments;
    QList<double> ourPeak, paplayPeak, shortPeak, ourIdle, ourAnonymous, paplayAnonymous, ourCpu, paplayCpu, cdCpu,
        paplayCdCpu, headlessPeak, headlessShortPeak, headlessAnonymous;
    const int batches = qMax(3, (context.repeats + 1) / 2);
    for (int batch = 0; batch < batches; ++batch) {
        std::vector<std::unique_ptr<Player>> players;
        auto program = [&](const QString &name, const ProgramCopy &copy) {
            auto player = std::make_unique<Player>();
            player->name = name;
            player->process.setProcessEnvironment(copy.environment());
            player->process.start(copy.executable(), {});
            players.push_back(std::move(player));
        };
        auto paplay = [&](const QString &name, const QStringList &arguments) {
            auto player = std::make_unique<Player>();
            player->name = name;
            player->process.start("paplay", arguments);
            players.push_back(std::move(player));
        };
        program("long", longCopy);
        program("short", shortCopy);
        program("cd", cdCopy);
        // Without a window manager nobody activates a new window; AutoPlay waits for that.
        for (auto &player : players)
            QProcess::execute(context.binFolder + "/vx_bench_focus_window",
                              {"Vantorix V.", QString::number(player->process.processId()), "15000"});
        paplay("paplay long", {data + "long.wav"});
        paplay("paplay cd", {"--raw", "--format=s16le", "--rate=44100", "--channels=2", data + "disc.bin"});
        // Without a display at all; they start playing 5 s after their start, whatever AutoPlay's mark.
        auto withoutWindow = [&](const QString &name, const ProgramCopy &copy) {
            auto player = std::make_unique<Player>();
            player->name = name;
            QProcessEnvironment env = copy.environment();
            env.remove("DISPLAY");
            player->process.setProcessEnvironment(env);
            player->process.start(copy.executable(), {"--headless"});
            players.push_back(std::move(player));
        };
        withoutWindow("headless long", headlessLong);
        withoutWindow("headless short", headlessShort);

        auto allPlaying = [&] {
            bool all = true;
            for (auto &player : players) {
                const qint64 pid = player->process.processId();
                if (streamOfProcess(instruments, pid))
                    continue;
                all = false;
                player->idleMB = std::fmax(std::isnan(player->idleMB) ? 0 : player->idleMB, residentMB(pid));
            }
            return all;
        };
        auto stopAll = [&players] {
            for (auto &player : players) {
                player->process.kill();
                player->process.waitForFinished(5000);
            }
        };
        if (!waitFor(allPlaying, 30000, 100)) {
            for (auto &player : players)
                if (!streamOfProcess(instruments, player->process.processId()))
                    std::fprintf(stderr, "playback cost: %s did not play\n", qPrintable(player->name));
            stopAll();
            continue;
        }
        waitFor([] { return false; }, 2000);
        for (auto &player : players)
            player->cpuAtStart = cpuSeconds(player->process.processId());
        const Clock::time_point start = Clock::now();
        while (msBetween(start, Clock::now()) < windowSeconds * 1000.0) {
            for (auto &player : players)
                player->peakMB =
                    std::fmax(std::isnan(player->peakMB) ? 0 : player->peakMB, residentMB(player->process.processId()));
            waitFor([] { return false; }, 250);
        }
        const double minutes = msBetween(start, Clock::now()) / 60000.0;
        bool stillPlaying = true;
        for (auto &player : players) {
            player->cpuPerMinute = (cpuSeconds(player->process.processId()) - player->cpuAtStart) / minutes;
            player->anonymousMB = anonymousMB(player->process.processId());
            stillPlaying = stillPlaying && streamOfProcess(instruments, player->process.processId());
        }
        stopAll();
        if (!stillPlaying) {
            std::fprintf(stderr, "playback cost: a player stopped inside the measured window\n");
            continue;
        }
        ourPeak << players[0]->peakMB;
        ourIdle << players[0]->idleMB;
        ourAnonymous << players[0]->anonymousMB;
        paplayAnonymous << players[3]->anonymousMB;
        ourCpu << players[0]->cpuPerMinute * 1000;
        shortPeak << players[1]->peakMB;
        cdCpu << players[2]->cpuPerMinute * 1000;
        paplayPeak << players[3]->peakMB;
        paplayCpu << players[3]->cpuPerMinute * 1000;
        paplayCdCpu << players[4]->cpuPerMinute * 1000;
        headlessPeak << players[5]->peakMB;
        headlessShortPeak << players[6]->peakMB;
        headlessAnonymous << players[5]->anonymousMB;
    }
    QFile::remove(data + "long.wav");

    memory.ours = median(ourPeak);
    memory.reference = median(paplayPeak);
    memory.verdict = memory.ours <= 1.5 * memory.reference ? Verdict::Pass : Verdict::Fail;
    memory.note = QString("before Start the program held %1 MB; its own heap and stacks %2 MB, paplay's %3 MB")
                      .arg(median(ourIdle), 0, 'f', 1)
                      .arg(median(ourAnonymous), 0, 'f', 1)
                      .arg(median(paplayAnonymous), 0, 'f', 1);
    memoryLength.ours = memory.ours;
    memoryLength.reference = median(shortPeak);
    memoryLength.verdict = std::abs(memoryLength.ours - memoryLength.reference) <= 5 ? Verdict::Pass : Verdict::Fail;
    memoryLength.note = QString("%1 MB apart").arg(memoryLength.ours - memoryLength.reference, 0, 'f', 1);
    headless.ours = median(headlessPeak);
    headless.reference = memory.reference;
    headless.verdict = headless.ours <= 2.5 * headless.reference ? Verdict::Pass : Verdict::Fail;
    headless.note = QString("its own heap and stacks %1 MB").arg(median(headlessAnonymous), 0, 'f', 1);
    headlessLength.ours = headless.ours;
    headlessLength.reference = median(headlessShortPeak);
    headlessLength.verdict =
        std::abs(headlessLength.ours - headlessLength.reference) <= 5 ? Verdict::Pass : Verdict::Fail;
    headlessLength.note = QString("%1 MB apart").arg(headlessLength.ours - headlessLength.reference, 0, 'f', 1);
    cpuWave.ours = median(ourCpu);
    cpuWave.reference = median(paplayCpu);
    cpuWave.verdict = cpuWave.ours <= 1.5 * cpuWave.reference ? Verdict::Pass : Verdict::Fail;
    cpuCd.ours = median(cdCpu);
    cpuCd.reference = median(paplayCdCpu);
    cpuCd.verdict = cpuCd.ours <= 1.5 * cpuCd.reference ? Verdict::Pass : Verdict::Fail;
    return {memory, memoryLength, headless, headlessLength, cpuWave, cpuCd};
}

} // namespace vx::bench
