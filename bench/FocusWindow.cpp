// vx_bench_focus_window TITLE PID TIMEOUT_MS
//
// Gives the keyboard focus to the window of process PID whose title begins with TITLE, once it is on the
// screen, as a window manager does with a new window: the program sees its window activated. Exits 1 when
// no such window appeared within TIMEOUT_MS. Run without a window manager: top-level windows are then
// children of the root window.

#include "XcbWindows.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using vx::bench::windowProperty;
using vx::bench::windowTitle;

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

bool viewable(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return shown;
}

xcb_window_t focused(xcb_connection_t *connection)
{
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t window = reply ? reply->focus : XCB_NONE;
    free(reply);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TITLE PID TIMEOUT_MS\n", argv[0]);
        return 2;
    }
    const std::string wanted = argv[1];
    const uint32_t pid = uint32_t(std::atol(argv[2]));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");

    while (std::chrono::steady_clock::now() < deadline) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        const xcb_window_t *children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; i < count; ++i) {
            const std::string owner = windowProperty(connection, children[i], pidAtom);
            if (owner.size() != sizeof(uint32_t) || *reinterpret_cast<const uint32_t *>(owner.data()) != pid
                || windowTitle(connection, children[i]).rfind(wanted, 0) != 0 || !viewable(connection, children[i]))
                continue;
            // A window that is still settling may lose the focus again: it must hold it for a moment.
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, children[i], XCB_CURRENT_TIME);
            xcb_flush(connection);
            usleep(200 * 1000);
            if (focused(connection) == children[i]) {
                free(tree);
                xcb_disconnect(connection);
                return 0;
            }
        }
        free(tree);
        usleep(50 * 1000);
    }
    std::fprintf(stderr, "no window \"%s...\" of process %u\n", wanted.c_str(), pid);
    xcb_disconnect(connection);
    return 1;
}
