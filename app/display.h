// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tavrel {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed, so that
// nothing the program opens later (its display connection, an event descriptor) takes one
// of them and receives what is meant for standard output or error.
void KeepStandardDescriptorsOpen();

// Finds a display the program can open before anything tries to: the chosen platform
// (QT_QPA_PLATFORM) or, when none is chosen, X11 when it answers and else Wayland, which
// it then sets as the chosen one. Returns an empty text when one answers, else the line
// that says what was tried and how to go on. `programName` names the program in it.
std::string ChooseDisplay(const char* programName);

} // namespace tavrel
