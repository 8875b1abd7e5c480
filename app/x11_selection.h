// SPDX-License-Identifier: MIT
#pragma once

// The few libxcb calls the program makes itself, and whether a client owns an X selection:
// how the program learns that a clipboard manager or a launched session bus runs. X11 only.

#include <xcb/xcb.h>

#include <string_view>

namespace tavrel {

// libxcb, opened at run time. Linked in, it would stand ahead of Qt's libraries in the
// order the loader searches for every symbol of every library at start, which costs the
// start more than these calls ever do; Qt's X11 plugin loads the same library later.
struct XcbCalls {
    decltype(&xcb_connect) connect;
    decltype(&xcb_connection_has_error) connectionHasError;
    decltype(&xcb_disconnect) disconnect;
    decltype(&xcb_intern_atom) internAtom;
    decltype(&xcb_intern_atom_reply) internAtomReply;
    decltype(&xcb_get_selection_owner) getSelectionOwner;
    decltype(&xcb_get_selection_owner_reply) getSelectionOwnerReply;
};

// nullptr where libxcb cannot be loaded.
const XcbCalls* Xcb();

bool SelectionOwned(const XcbCalls& xcb, xcb_connection_t* connection, std::string_view name);

} // namespace tavrel
