// SPDX-License-Identifier: MIT
#pragma once

struct xcb_connection_t;

namespace tavrel {

struct XcbCalls;

// Keeps the program from launching a session bus of its own. Qt's accessibility bridge asks
// for the session bus as the window is made; where none is named and the user has none,
// libdbus starts one for the X display (dbus-launch --autolaunch), and it lives on after
// the program, with the display. Where no bus runs no screen reader listens either, so the
// program then asks for none. A bus the session has, named, in the runtime directory or
// already launched for the display, is used as before.
//
// Whether the bus is still to be found: none is named, and the runtime directory has none
// (when it has one, it is named here, as libdbus finds it only through XDG_RUNTIME_DIR).
bool SessionBusUnknown();
// On the connection to the X display the program is to use: whether dbus-launch has
// launched a bus there for this user.
bool BusLaunchedOn(const XcbCalls& xcb, xcb_connection_t* connection);
// Names no bus, so that none is launched.
void AvoidSessionBusLaunch();

} // namespace tavrel
