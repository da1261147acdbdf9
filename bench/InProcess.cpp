/*
 * Runs the program's window, or only its message player, inside the bench process, so that plays
 * can be timed against what the monitor hears. ProgramInProcess::start() makes the mixer, hands it
 * to the window, then lets events run until the window is exposed. MessagePlayer drives an
 * MMControl through Close, Open and Play, and sets the times of the command and of Done against
 * the loud samples a MonitorTap noted.
 */
#include "InProcess.h"

#include "app/MixerFactory.h"
#include "app/RealServices.h"
#include "platform/wave/WaveAudioDevice.h"

#include <QDir>
#include <QWindow>

namespace vx::bench {

ProgramInProcess::ProgramInProcess(const QString &root) : folder(root + "/program/"), settings(root + "/config")
{
    QDir().mkpath(folder);
}

ProgramInProcess::~ProgramInProcess()
{
    // The window was given a bare pointer to the mixer, so it has to go first.
    window.reset();
    mixer.reset(); // gives other programs' volumes back
}

void ProgramInProcess::setting(const QString &key, const QString &value)
{
    settings.save({{{key, {}}, value}});
}

frmMain &ProgramInProcess::start()
{
    // Made before the window, whose services take the bare pointer.
    mixer = makeMixer(QString(), mixerServer, &server);
    window = std::make_unique<frmMain>(realServices(boxes, settings, server, mixer.get(), folder));
    window->load();
    window->show();
    waitFor([this] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
            5000);
    return *window;
}

MessagePlayer::MessagePlayer()
    : m_control([this](DeviceType type) -> std::unique_ptr<MediaDevice> {
        if (type == DeviceType::WaveAudio)
            return std::make_unique<WaveAudioDevice>(m_server);
        return nullptr;
    })
{
    m_server.sinkCount();
    QObject::connect(&m_control, &MMControl::Done, [this] { m_done = Clock::now(); });
}

MessagePlayer::Timing MessagePlayer::play(const QString &path, MonitorTap &tap, PulseConnection &instruments)
{
    constexpr int timeoutMs = 5000;
    tap.settle();
    m_control.run(MMControl::Command::Close);
    m_control.setDeviceType(DeviceType::WaveAudio);
    m_control.setFileName(path);
    m_control.run(MMControl::Command::Open);
    // Cleared after Open and just before Play, so a Done from the earlier commands cannot count as
    // this play's end.
    m_done.reset();
    const Clock::time_point command = Clock::now();
    m_control.run(MMControl::Command::Play);
    Timing timing;
    // The sink is asked for its latency as soon as sound is heard, while it is still playing.
    if (waitFor([&tap] { return tap.firstLoud().has_value(); }, timeoutMs))
        timing.sinkLatencyMs = sinkLatencyMs(instruments);
    waitFor([this] { return m_done.has_value(); }, timeoutMs);
    waitFor([] { return false; }, 100); // the monitor's last fragment
    timing.latencyMs = tap.msToFirstLoud(command);
    const std::optional<Clock::time_point> last = tap.lastLoud();
    // Last loud sample at 400 ms and Done at 430 ms give 30; NaN when either is missing.
    timing.doneLatenessMs = m_done && last ? msBetween(*last, *m_done) : NAN;
    return timing;
}

} // namespace vx::bench
