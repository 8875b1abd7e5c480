// SPDX-License-Identifier: MIT
#include "wake.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tavrel::ports {

Waker::Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void Waker::Signal() const {
    const std::uint64_t one = 1;
    // Fails only when the count would overflow, and then the descriptor is readable anyway.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void Waker::Drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

} // namespace tavrel::ports
