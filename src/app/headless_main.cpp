#include "app/CommandLine.h"
#include "app/Headless.h"
#include "app/LoggedBoxes.h"
#include "app/MixerFactory.h"
#include "app/RealServices.h"
#include "app/SessionEnd.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/pulse/VolumeGuard.h"
#include "platform/settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstring>

namespace {

// A PC that starts us before its sound server: wait for it, up to 30 s, so the boot order does not matter.
void awaitSoundServer(vx::PulseConnection &server, const vx::SessionEnd &sessionEnd)
{
    const QDeadlineTimer deadline(30 * 1000);
    bool said = false;
    while (!sessionEnd.requested()) {
        if (server.ensureConnected() && server.sinkCount() > 0)
            return;
        if (deadline.hasExpired())
            break;
        if (!said)
            qCInfo(lcSound).noquote() << "Waiting up to 30 s for the sound server:" << server.lastError();
        said = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 250);
        QThread::msleep(250);
    }
}

} // namespace

// Playback without a screen: Qt Core only, no display server needed. `vantorix --headless` runs this.
int main(int argc, char **argv)
{
    if (vx::VolumeGuard::asked(argc, argv))
        return vx::VolumeGuard::run(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--headless") != 0) {
        if (const std::optional<int> status = vx::answerCommandLine(argc, argv))
            return *status;
    }

    QCoreApplication app(argc, argv);
    vx::SingleInstance instance;
    if (!instance.acquire()) {
        qCWarning(lcPlayback) << "Vantorix runs already for this user; this copy ends";
        return 0;
    }
    vx::SessionEnd sessionEnd;
    vx::SettingsStore settings;
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (const QString problem = vx::headlessPlaylistProblem(settings, programFolder); !problem.isEmpty()) {
        qCCritical(lcPlayback).noquote() << "Nothing to play:" << problem;
        return vx::headlessstatus::NothingToPlay;
    }

    vx::LoggedBoxes boxes;
    vx::PulseConnection server;
    server.setObjectName("playback");
    awaitSoundServer(server, sessionEnd);
    // Ended meanwhile (a service stopped during the boot): nothing was played or changed, so nothing is
    // written, and neither a mixer nor the sound cards are looked at.
    if (sessionEnd.requested()) {
        qCInfo(lcSound) << "Ended while waiting for the sound server";
        return 0;
    }
    vx::PulseConnection mixerServer;
    mixerServer.setObjectName("mixer");
    vx::VolumeGuard guard;
    std::unique_ptr<vx::Mixer> mixer = vx::makeMixer(settings.text(vx::settings::MixerDevice), mixerServer, &server);
    if (dynamic_cast<vx::PulseMixer *>(mixer.get()))
        guard.start();
    return vx::runHeadless(vx::realServices(boxes, settings, server, mixer.get(), programFolder), boxes, sessionEnd);
}
