// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace tavrel {

class TForm1;

// Runs the program: guard, application object, the window, the event loop. `shown`, when
// set, is called once the window has been shown.
int RunTavrel(int argc, char** argv, const std::function<void(TForm1&)>& shown = {});

} // namespace tavrel
