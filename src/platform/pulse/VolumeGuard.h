#pragma once

#include <sys/types.h>

namespace vx {

// A small process of the program's own executable that gives other applications' volumes back when the
// program dies while it has them ducked (killed, crashed), without waiting for a next start: the sound
// servers remember each program's volume, so a player left ducked would start its next streams ducked too.
//
// The program holds the write end of a pipe that is the guard's standard input, and never writes to it.
// The guard waits for the pipe's end of file, which comes when the program's process is gone however it
// ended, then gives back what the program's DuckRecord left behind (after a normal end there is nothing: the
// mixer gave the volumes back itself) and exits. It runs in a process group of its own and ignores the
// signals with which a terminal or a session ends its processes (SIGINT, SIGTERM, SIGHUP, SIGQUIT), so what
// ends the program leaves the guard to do its work. SIGKILL ends it too; the next start then gives back.
class VolumeGuard {
public:
    // The hidden first argument that makes the executable a guard: `--volume-guard PROGRAM_PID`.
    static constexpr const char *argument = "--volume-guard";

    VolumeGuard() = default;
    // Closes the pipe: the guard ends once this process has. Keep the guard for as long as the mixer.
    ~VolumeGuard();
    VolumeGuard(const VolumeGuard &) = delete;
    VolumeGuard &operator=(const VolumeGuard &) = delete;

    // Starts the guard of this process from its own executable. False, with one line logged, when it
    // cannot be started: the program runs on without it, and a next start gives the volumes back.
    bool start();
    // The guard's process id; 0 while none was started.
    pid_t pid() const { return m_pid; }

    // For main(), before anything else: whether the arguments make this process a guard.
    static bool asked(int argc, char **argv);
    // Runs the guard and returns its exit status: 0 when nothing was left to give back or it was given
    // back, 1 when the sound server could not be reached (one line logged; the record stays for the next
    // start). Every wait is bounded.
    static int run(int argc, char **argv);

private:
    pid_t m_pid = 0;
    int m_pipe = -1; // the write end, never written
};

} // namespace vx
