// vx_bench_window_watch TITLE TIMEOUT_MS PROGRAM [ARGUMENT...]
//
// Starts PROGRAM and prints how many milliseconds after its start the X server mapped a top-level window
// whose title begins with TITLE, then ends the program (SIGTERM). Exits 1 when no such window appeared
// within TIMEOUT_MS or the program ended first. Run without a window manager: top-level windows are then
// children of the root window, whose substructure events tell us of every map.

#include "XcbWindows.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using vx::bench::windowTitle;
using Clock = std::chrono::steady_clock;

void endProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE TIMEOUT_MS PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::string wanted = argv[1];
    const auto timeout = std::chrono::milliseconds(std::atoi(argv[2]));

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the selection is in force before the program starts.
    if (xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask))) {
        std::fprintf(stderr, "cannot watch the root window (error %d)\n", error->error_code);
        free(error);
        return 2;
    }

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }

    pollfd xfd{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (Clock::now() - start < timeout) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
            free(event);
            if (mapped && windowTitle(connection, window).rfind(wanted, 0) == 0) {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                std::printf("%.2f\n", ms);
                std::fflush(stdout);
                endProgram(pid);
                xcb_disconnect(connection);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection) || waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended before its window appeared\n");
            xcb_disconnect(connection);
            return 1;
        }
        poll(&xfd, 1, 20);
    }
    std::fprintf(stderr, "no window titled \"%s...\" within %s ms\n", wanted.c_str(), argv[2]);
    endProgram(pid);
    xcb_disconnect(connection);
    return 1;
}
