#pragma once

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMixer.h"

namespace vx::test {

// A sound server mixer on a connection of its own, opened as the program opens it at a start.
struct OpenPulseMixer {
    PulseConnection connection;
    PulseMixer mixer{connection};
    quint32 handle = 0;
    int opened = mixer.open(&handle);
};

} // namespace vx::test
