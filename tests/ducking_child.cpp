// A copy of the program's mixer in a process of its own, for tests that kill it while it has other
// applications ducked: it opens the sound server's mixer, sets the auxiliary line (other applications'
// music) to the level given as its argument, prints "ducked" and waits to be killed.

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint32 level = argc > 1 ? QByteArray(argv[1]).toUInt() : 0;
    vx::PulseConnection server;
    vx::PulseMixer mixer(server);
    quint32 handle = 0;
    if (mixer.open(&handle) != 0 || !mixer.setValue(handle, vx::mixerline::Auxiliary, level)) {
        std::fprintf(stderr, "cannot duck: %s\n", qPrintable(mixer.lastError()));
        return 1;
    }
    std::puts("ducked");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
