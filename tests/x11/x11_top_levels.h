#pragma once
// The start menu is shown outside the manager's care: a top-level window in
// no client list, found among the root window's children.
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/x11/x11_connection.h"

namespace x11test {

// The process's start menu while it is open.
inline platform::x11::WindowInfo startMenuOf(platform::x11::Connection& conn, int pid) {
    platform::x11::WindowInfo found;
    auto* tree = xcb_query_tree_reply(conn.xcb(), xcb_query_tree(conn.xcb(), conn.root()), nullptr);
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found.exists; ++i) {
        const auto info = conn.windowInfo(xcb_query_tree_children(tree)[i]);
        if (info.processID == pid && info.viewable && info.title == "Quorvel Start") found = info;
    }
    std::free(tree);
    return found;
}

// The window with the keyboard focus.
inline xcb_window_t keyboardFocus(platform::x11::Connection& conn) {
    auto* r = xcb_get_input_focus_reply(conn.xcb(), xcb_get_input_focus(conn.xcb()), nullptr);
    const xcb_window_t w = r ? r->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return w;
}

// Whether the process's start menu has the keyboard: focused, or grabbed, which refuses a
// grab of ours (the server ours alone meanwhile, so no other grab meets ours).
inline bool startMenuHasKeyboard(platform::x11::Connection& conn, int pid) {
    const auto menu = startMenuOf(conn, pid);
    if (!menu.exists || keyboardFocus(conn) == menu.window) return menu.exists;
    xcb_connection_t* c = conn.xcb();
    xcb_grab_server(c);
    auto* r = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, conn.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool taken = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (r && r->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::free(r);
    xcb_ungrab_server(c);
    xcb_flush(c);
    return taken;
}

}  // namespace x11test
