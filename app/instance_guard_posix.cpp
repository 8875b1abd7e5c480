// SPDX-License-Identifier: MIT
#include "instance_guard.h"

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A directory that is ours and that nobody else may write into; `private` also keeps
// group and others from entering it.
bool IsOurs(int fd, bool closed) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (closed ? 077 : 022)) == 0;
}

// The private folder under the home directory, made where missing. Every step is opened
// relative to the one before and checked on its descriptor, so that no swap of a path
// between check and use can lead anywhere else.
Descriptor HomeFolder(const std::string& home) {
    if (home.empty() || home.front() != '/') {
        return Descriptor();
    }
    // The home directory's path is the administrator's, so links in it are followed.
    Descriptor dir(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || !IsOurs(dir.get(), false)) {
        return Descriptor();
    }
    std::string_view rest = HomeGuardFolder;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string step(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (mkdirat(dir.get(), step.c_str(), 0700) != 0 && errno != EEXIST) {
            return Descriptor();
        }
        Descriptor next(openat(dir.get(), step.c_str(), DirectoryFlags));
        if (!next || !IsOurs(next.get(), rest.empty())) {
            return Descriptor();
        }
        dir = std::move(next);
    }
    return dir;
}

Descriptor GuardDirectory(const GuardPlaces& places) {
    if (!places.runtime.empty()) {
        Descriptor runtime(open(places.runtime.c_str(), DirectoryFlags));
        if (runtime && IsOurs(runtime.get(), true)) {
            return runtime;
        }
    }
    return HomeFolder(places.home);
}

} // namespace

GuardPlaces UserGuardPlaces() {
    const uid_t uid = geteuid();
    GuardPlaces places;
    places.runtime = "/run/user/" + std::to_string(uid);
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < 1U << 20U) {
        buffer.resize(buffer.size() * 2);
    }
    if (error == 0 && found != nullptr && found->pw_dir != nullptr) {
        places.home = found->pw_dir;
    }
    return places;
}

InstanceGuard::InstanceGuard(const std::string& name) : InstanceGuard(name, UserGuardPlaces()) {}

// An exclusive lock on a file in a private directory. The kernel drops it when the process
// ends in any way, so no stale guard survives a crash. The file itself is never removed:
// removing it would let a second copy lock a new file while the first holds the old one.
InstanceGuard::InstanceGuard(const std::string& name, const GuardPlaces& places) {
    const Descriptor dir = GuardDirectory(places);
    if (!dir) {
        return;
    }
    const std::string file = name + "lock";
    Descriptor lock(openat(dir.get(), file.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                           0600));
    if (!lock) {
        return;
    }
    struct stat info {};
    if (fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        return;
    }
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        state_ = Outcome::Acquired;
        handle_ = lock.release();
        return;
    }
    state_ = errno == EWOULDBLOCK ? Outcome::AlreadyRunning : Outcome::Unavailable;
}

InstanceGuard::~InstanceGuard() {
    if (handle_ != NoHandle) {
        close(handle_);
    }
}

} // namespace tavrel
