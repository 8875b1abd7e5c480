// SPDX-License-Identifier: MIT
#include "descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tavrel::convert {

namespace {

bool IsClosed(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

// Waits until the descriptor is ready for events; false with errno set when waiting failed.
bool Await(int descriptor, short events) {
    pollfd wanted{descriptor, events, 0};
    for (;;) {
        if (::poll(&wanted, 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

StandardDescriptors OpenStandardDescriptors() {
    StandardDescriptors standard;
    bool* closed[] = {&standard.inputClosed, &standard.outputClosed, &standard.errorClosed};
    // In order: open() takes the lowest free number, which is then the one closed.
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (!IsClosed(descriptor)) {
            continue;
        }
        *closed[descriptor] = true;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0) {
            standard.error = errno;
        } else if (opened != descriptor) {
            standard.error = EBADF;
            ::close(opened);
        }
    }
    return standard;
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!Await(descriptor, POLLOUT)) {
                return false;
            }
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

ssize_t ReadSome(int descriptor, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0) {
            return got;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!Await(descriptor, POLLIN)) {
                return -1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace tavrel::convert
