#include "app/CommandLine.h"
#include "app/MixerFactory.h"
#include "app/RealServices.h"
#include "app/Startup.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/pulse/VolumeGuard.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/MessageBoxes.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Playback without a screen is a program of its own beside this one, linking neither Qt Gui nor Qt Widgets
// (a shop PC without a screen keeps that memory): `vantorix --headless` becomes it.
int becomeHeadless(char **argv)
{
    std::string path = "/proc/self/exe";
    char self[4096];
    if (const ssize_t length = ::readlink(path.c_str(), self, sizeof self - 1); length > 0) {
        self[length] = '\0';
        path = self;
    }
    path = path.substr(0, path.rfind('/') + 1) + "vantorix-headless";
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "vantorix: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

// The one place where the real platform services are made and handed to the program.
int main(int argc, char **argv)
{
    // The volume guard is this same executable: it needs no display and must not take the single-instance
    // lock, so it branches off before anything is made.
    if (vx::VolumeGuard::asked(argc, argv))
        return vx::VolumeGuard::run(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--headless") == 0)
        return becomeHeadless(argv);
    // --help and --report need no display, sound server or lock either.
    if (const std::optional<int> status = vx::answerCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    // Ties the windows to the installed launcher, for its icon in the task bar and the media widget.
    QGuiApplication::setDesktopFileName("vantorix");
    // A second copy ends here, silently, before it reads a setting or reaches the sound server.
    if (!vx::isOnlyCopy())
        return 0;

    vx::QtMessageBoxes boxes;
    vx::SettingsStore settings;
    vx::PulseConnection server;
    server.setObjectName("playback");
    // The mixer talks to the sound server on a connection of its own: its requests and its watching of
    // other programs' streams never wait behind, or hold up, the creation of a message's stream.
    vx::PulseConnection mixerServer;
    mixerServer.setObjectName("mixer");
    const QString mixerDevice = settings.text(vx::settings::MixerDevice);
    // Outlives the mixer, so it ends only after the mixer gave other programs' volumes back.
    vx::VolumeGuard guard;
    // Destroyed before the server connections: it gives other programs' volumes back as it goes.
    std::unique_ptr<vx::Mixer> mixer = vx::makeMixer(mixerDevice, mixerServer, &server);
    // Only the sound server's mixer changes other programs' volumes; it does so once Main() runs.
    if (dynamic_cast<vx::PulseMixer *>(mixer.get()))
        guard.start();

    return vx::Main(vx::realServices(boxes, settings, server, mixer.get(), QCoreApplication::applicationDirPath()));
}
