// SPDX-License-Identifier: MIT
#pragma once

// Shared libraries opened at run time, by the first call that needs one: a program linking
// the port library starts without ALSA or JACK installed, and one that never touches a port
// never loads them.

namespace tavrel::ports {

class Library {
public:
    // Opens name (RTLD_NOW | RTLD_LOCAL); Loaded() says whether that worked. The handle is
    // never closed: the libraries start threads and register handlers of their own that
    // may outlive any object of ours.
    explicit Library(const char* name);

    bool Loaded() const { return handle_ != nullptr; }

    // Finds symbol as function, typed by the declaration it is given (decltype(&name)); a
    // missing one leaves function null and the library marked incomplete.
    template <typename Function> void Bind(Function& function, const char* symbol) {
        function = reinterpret_cast<Function>(Find(symbol));
    }
    // Every Bind() so far found its symbol.
    bool Complete() const { return Loaded() && complete_; }

private:
    void* Find(const char* symbol);

    void* handle_ = nullptr;
    bool complete_ = true;
};

} // namespace tavrel::ports
