// SPDX-License-Identifier: MIT
#pragma once

namespace tavrel {

// Keeps the text the program put on the clipboard there after the program ends. On X11 the
// program itself serves its clipboard, so the text would go with it; a clipboard manager
// takes it over at exit where one runs, and where none does a small keeper process
// (tavrel-clipboard) is handed the text and serves it until another client copies.
// Call it once the event loop has ended, with the application object still alive; it
// returns once the keeper owns the selection, or at once when none is needed.
void HandOverClipboard();

} // namespace tavrel
