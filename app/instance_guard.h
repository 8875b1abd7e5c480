// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The name of the guard: the program's file name up to and including its first ".".
std::string GuardName(std::string_view fileName);

#if !defined(_WIN32)
// Where a user's guard may be, found from the user id alone so that every start of the
// same user finds the same one, whatever the environment says.
struct GuardPlaces {
    std::string runtime; // the runtime directory the login manager makes, when it does
    std::string home;    // the home directory from the password database
};
GuardPlaces UserGuardPlaces();

// The private folder under the home directory used when there is no runtime directory.
inline constexpr const char* HomeGuardFolder = ".local/state/tavrel";
#endif

// Marks a running copy of the program for as long as the object lives. Scoped to the
// user (and, on Windows, the session), so another account cannot hold it.
class InstanceGuard {
public:
    enum class Outcome {
        Acquired,       // this copy is the one running
        AlreadyRunning, // another copy holds the guard
        Unavailable,    // no guard could be made; the program runs unguarded
    };

    explicit InstanceGuard(const std::string& name);
#if !defined(_WIN32)
    InstanceGuard(const std::string& name, const GuardPlaces& places);
#endif
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    Outcome State() const {
        return state_;
    }

private:
#if defined(_WIN32)
    using Handle = void*; // a HANDLE to the named mutex
    static constexpr Handle NoHandle = nullptr;
#else
    using Handle = int; // the locked file's descriptor
    static constexpr Handle NoHandle = -1;
#endif
    Outcome state_ = Outcome::Unavailable;
    Handle handle_ = NoHandle; // held for the life of the guard
};

} // namespace tavrel
