// A copy of the program's mixer in a process of its own, with its volume guard started as the program
// starts it, for tests that kill it while it has other applications ducked: it opens the sound server's
// mixer, sets the auxiliary line (other applications' music) to the level given as its argument, prints
// "ducked GUARD_PID" and runs until killed, or until its standard input ends: a normal end, in which the
// mixer gives the volumes back.

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/pulse/VolumeGuard.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (vx::VolumeGuard::asked(argc, argv))
        return vx::VolumeGuard::run(argc, argv);

    QCoreApplication app(argc, argv);
    const quint32 level = argc > 1 ? QByteArray(argv[1]).toUInt() : 0;
    vx::VolumeGuard guard;
    guard.start();
    vx::PulseConnection server;
    vx::PulseMixer mixer(server);
    quint32 handle = 0;
    if (mixer.open(&handle) != 0 || !mixer.setValue(handle, vx::mixerline::Auxiliary, level) || !mixer.settle()) {
        std::fprintf(stderr, "cannot duck: %s\n", qPrintable(mixer.lastError()));
        return 1;
    }
    std::printf("ducked %d\n", int(guard.pid()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
