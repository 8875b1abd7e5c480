#include "instance_guard.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

// A directory only we can enter: ours, not a link, no access for group or others.
bool IsPrivateDirectory(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

std::optional<std::string> GuardDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/' && IsPrivateDirectory(runtime)) {
        return runtime;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    dir += "/tavrel-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!IsPrivateDirectory(dir)) {
        return std::nullopt;
    }
    return dir;
}

int fdOf(void* handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

} // namespace

// An exclusive lock on a file in a private directory. The kernel drops it when the process
// ends in any way, so no stale guard survives a crash. The file itself is never removed:
// removing it would let a second copy lock a new file while the first holds the old one.
InstanceGuard::InstanceGuard(const std::string& name) {
    const std::optional<std::string> dir = GuardDirectory();
    if (!dir) {
        return;
    }
    const std::string path = *dir + "/" + name + "lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
        handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::AlreadyRunning : State::Unavailable;
    close(fd);
}

InstanceGuard::~InstanceGuard() {
    if (state_ == State::Acquired) {
        close(fdOf(handle_));
    }
}

} // namespace tavrel
