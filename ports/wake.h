// SPDX-License-Identifier: MIT
#pragma once

// The descriptor a port gives its caller to poll: readable once a callback thread has
// something to say, emptied by Service(). Signal() is safe on a real-time thread: one
// write() that never blocks.

namespace tavrel::ports {

class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    void Signal() const;
    void Drain() const;

private:
    int fd_;
};

} // namespace tavrel::ports
