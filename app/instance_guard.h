#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The name of the guard: the program's file name up to and including its first ".".
std::string GuardName(std::string_view fileName);

// Marks a running copy of the program for as long as the object lives. Scoped to the
// user (and, on Windows, the session), so another account cannot hold it.
class InstanceGuard {
public:
    enum class State {
        Acquired,       // this copy is the one running
        AlreadyRunning, // another copy holds the guard
        Unavailable,    // no guard could be made; the program runs unguarded
    };

    explicit InstanceGuard(const std::string& name);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    State state() const { return state_; }

private:
    State state_ = State::Unavailable;
    void* handle_ = nullptr; // the platform's handle, held for the life of the guard
};

} // namespace tavrel
