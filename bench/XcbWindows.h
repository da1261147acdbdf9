/*
 * Reads a property of an X window as bytes in one blocking round trip, and a window's title
 * through it from WM_NAME.
 */
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::bench {

// A property of a window as bytes; empty when it has none.
inline std::string windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    // The length counts 4-byte units, so 256 cuts a value after 1024 bytes.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    // A window destroyed meanwhile yields no reply, and reads like one without the property.
    if (!reply)
        return {};
    const std::string value(static_cast<const char *>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return value;
}

inline std::string windowTitle(xcb_connection_t *connection, xcb_window_t window)
{
    return windowProperty(connection, window, XCB_ATOM_WM_NAME);
}

} // namespace vx::bench
