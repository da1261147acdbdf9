#pragma once

#include "Bench.h"
#include "Instruments.h"

#include "app/frmMain.h"
#include "platform/mixer/Mixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "playback/MMControl.h"

#include <memory>
#include <optional>

namespace vx::bench {

// The program's main window in this process, made as main() makes it: the real sound server
// connection, mixer and devices, over a program folder and settings of its own.
struct ProgramInProcess {
    explicit ProgramInProcess(const QString &root);
    ~ProgramInProcess();

    void setting(const QString &key, const QString &value);
    // Loads and shows the main window; returns once it is on the screen.
    frmMain &start();

    QString folder; // ends in "/"
    SilentBoxes boxes;
    SettingsStore settings;
    PulseConnection server;
    PulseConnection mixerServer; // the mixer's own, as the program has it
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<frmMain> window;
};

// The program's message player in this process: the real MMControl with the real WaveAudioDevice, on a
// server connection already made, as the program's is after its start (the sound card check).
class MessagePlayer {
public:
    MessagePlayer();

    struct Timing {
        double latencyMs = NAN;      // the Play command to the first loud sample at the monitor
        double doneLatenessMs = NAN; // the last loud sample at the monitor to Done
        double sinkLatencyMs = NAN;  // the sink's own latency while it played
    };
    // Once the monitor is quiet, plays `path` as PlayMessage does (Close, Open, Play) and waits for Done.
    Timing play(const QString &path, MonitorTap &tap, PulseConnection &instruments);
    MMControl &control() { return m_control; }

private:
    PulseConnection m_server;
    MMControl m_control;
    std::optional<Clock::time_point> m_done;
};

} // namespace vx::bench
