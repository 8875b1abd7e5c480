// SPDX-License-Identifier: MIT
// A stand-in clipboard manager for the tests: owns CLIPBOARD_MANAGER on $DISPLAY, says
// "ready" once it does, and answers each SAVE_TARGETS request with success, saying
// "SAVE_TARGETS" for each. It stores nothing; it only shows whether a program at its end
// turned to a clipboard manager.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

} // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("cannot connect\n", stderr);
        return EXIT_FAILURE;
    }
    const xcb_atom_t manager = Intern(connection, "CLIPBOARD_MANAGER");
    const xcb_atom_t save = Intern(connection, "SAVE_TARGETS");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, manager),
                                      nullptr),
        &std::free);
    if (!owner || owner->owner != window) {
        std::fputs("cannot own CLIPBOARD_MANAGER\n", stderr);
        return EXIT_FAILURE;
    }
    std::puts("ready");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7FU) != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->target == save ? request->property : XCB_NONE;
        if (request->target == save) {
            std::puts("SAVE_TARGETS");
            std::fflush(stdout);
        }
        xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return EXIT_SUCCESS;
}
