// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tavrel {

// Finds a display the program can open before anything tries to: the chosen platform
// (QT_QPA_PLATFORM) or, when none is chosen, X11 when it answers and else Wayland, which
// it then sets as the chosen one. Returns an empty text when one answers, else the line
// that says what was tried and how to go on. `programName` names the program in it.
std::string ChooseDisplay(const char* programName);

} // namespace tavrel
