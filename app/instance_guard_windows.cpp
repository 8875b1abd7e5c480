// SPDX-License-Identifier: MIT
#include "instance_guard.h"

#include <windows.h>

namespace tavrel {

// A named mutex in the session's own namespace. It exists exactly while a copy holds a
// handle to it; the handle goes with the process.
InstanceGuard::InstanceGuard(const std::string& name) {
    const std::string scoped = "Local\\" + name;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, scoped.c_str());
    if (mutex == nullptr) {
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        state_ = Outcome::AlreadyRunning;
        return;
    }
    state_ = Outcome::Acquired;
    handle_ = mutex;
}

InstanceGuard::~InstanceGuard() {
    if (handle_ != NoHandle) {
        CloseHandle(handle_);
    }
}

} // namespace tavrel
