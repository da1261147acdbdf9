// How late an announcement starts after its clock time (to its first sample at the sink's monitor), with
// Late=now, while the loop's pause runs and in the middle of a message, beside the play latency of a message
// (its Play command to its first sample). Playback as the program runs it, on the wall clock, in process.

#include "Bench.h"
#include "Instruments.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/wave/WaveAudioDevice.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "schedule/AnnouncementClock.h"
#include "support/WavFixtures.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace vx::bench {

namespace {

constexpr int timeoutMs = 5000;

// The steady clock's time of a wall-clock instant, from one reading of both.
Clock::time_point steadyAt(const QDateTime &wall)
{
    const QDateTime wallNow = QDateTime::currentDateTime();
    const Clock::time_point steadyNow = Clock::now();
    return steadyNow + std::chrono::milliseconds(wallNow.msecsTo(wall));
}

} // namespace

QList<Row> announcementBench(const Context &context)
{
    const QString folder = context.work + "/announcement/";
    QDir().mkpath(folder);
    // The loop's messages are too quiet for the monitor's "loud": only the announcement counts as heard.
    test::Tone quiet;
    quiet.frequency = 440;
    quiet.amplitude = 0.005;
    quiet.seconds = 0.2;
    test::writeTone(folder + "Short.wav", quiet);
    quiet.seconds = 60;
    test::writeTone(folder + "Long.wav", quiet);
    test::Tone loud;
    loud.frequency = 1000;
    loud.seconds = 0.3;
    test::writeTone(folder + "Announcement.wav", loud);

    PulseConnection instruments;
    MonitorTap tap(instruments);
    if (const QString error = tap.start(); !error.isEmpty()) {
        std::fprintf(stderr, "announcement lateness: %s\n", qPrintable(error));
        return {};
    }

    PulseConnection server;
    server.sinkCount();
    SilentBoxes boxes;
    MixerLines lines(nullptr, boxes, nullptr); // no mixer: the fades cost nothing here
    Ducking ducking(lines);
    CurrentPlaylist playlist;
    playlist.setProgramFolder(folder);
    Playback playback(
        [&server](DeviceType type) -> std::unique_ptr<MediaDevice> {
            if (type == DeviceType::WaveAudio)
                return std::make_unique<WaveAudioDevice>(server);
            return nullptr;
        },
        nullptr, playlist, boxes, ducking, lines.state());
    playback.loadMode(false);
    playback.optMinutesClick();
    playback.setInterval(99);
    AnnouncementClock clock([] { return QDateTime::currentDateTime(); }, QTimeZone::systemTimeZone());
    QObject::connect(&clock, &AnnouncementClock::due, &playback, &Playback::announcementDue);
    clock.start();

    // The announcement at the next whole second at least `ahead` ms away; its first sample's lateness.
    auto lateness = [&](int ahead) {
        const QDateTime soonest = QDateTime::currentDateTime().addMSecs(ahead);
        const QDateTime due = soonest.addMSecs(1000 - soonest.time().msec());
        Announcement announcement;
        announcement.file = "Announcement.wav";
        announcement.times = {QTime(due.time().hour(), due.time().minute(), due.time().second())};
        announcement.late = {LateRule::Kind::Now, 0};
        Schedule schedule;
        schedule.announcements = {announcement};
        clock.setSchedule(schedule);
        tap.reset();
        const Clock::time_point dueSteady = steadyAt(due);
        waitFor([&tap] { return tap.firstLoud().has_value(); }, ahead + 1000 + timeoutMs);
        const double late = tap.msToFirstLoud(dueSteady);
        waitFor([&playback] { return !playback.announcing(); }, timeoutMs);
        return late;
    };

    QList<double> idle, midMessage, playLatency;
    for (int i = 0; i < context.repeats; ++i) {
        // In the pause: a short message has played and the 99 minutes run.
        playlist.openFile("Bench.ply", {"Short.wav"});
        playback.cmdStartClick();
        playback.tmrMessagesTimer();
        waitFor([&playback] { return !playback.isPlaying(); }, timeoutMs);
        playback.tmrMessagesTimer();
        tap.settle();
        idle << lateness(500);
        playback.cmdStopClick();

        // In the middle of a long message, which the announcement cuts.
        playlist.openFile("Bench.ply", {"Long.wav"});
        playback.cmdStartClick();
        playback.tmrMessagesTimer();
        tap.settle();
        midMessage << lateness(500);
        playback.cmdStopClick();

        // A message's own play latency: the Play command to its first sample.
        tap.settle();
        MMControl &device = *playback.mmcontrol1;
        device.run(MMControl::Command::Close);
        device.setDeviceType(DeviceType::WaveAudio);
        device.setFileName(folder + "Announcement.wav");
        device.run(MMControl::Command::Open);
        const Clock::time_point command = Clock::now();
        device.run(MMControl::Command::Play);
        waitFor([&tap] { return tap.firstLoud().has_value(); }, timeoutMs);
        playLatency << tap.msToFirstLoud(command);
        waitFor([&playback] { return !playback.isPlaying(); }, timeoutMs);
        device.run(MMControl::Command::Close);
    }
    clock.stop();

    Row inPause;
    inPause.figure = "Announcement lateness (Late=now): its time to first sample, in the pause";
    inPause.unit = "ms";
    inPause.ours = median(idle);
    inPause.referenceName = "play latency of a message";
    inPause.reference = median(playLatency);
    inPause.target = "under 50 ms";
    inPause.verdict = inPause.ours < 50 ? Verdict::Pass : Verdict::Fail;
    Row inMessage = inPause;
    inMessage.figure = "Announcement lateness (Late=now), cutting a message";
    inMessage.ours = median(midMessage);
    inMessage.verdict = inMessage.ours < 50 ? Verdict::Pass : Verdict::Fail;
    return {inPause, inMessage};
}

} // namespace vx::bench
