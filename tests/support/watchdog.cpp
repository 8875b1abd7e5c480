// SPDX-License-Identifier: MIT
#include "watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tavrel::test {

Watchdog::Watchdog() : thread_([this] { Run(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Watchdog::Arm(std::string what, const char* failure, int timeoutMs) {
    std::lock_guard lock(mutex_);
    what_ = std::move(what);
    failure_ = failure;
    timeoutMs_ = timeoutMs;
    deadline_ = QDeadlineTimer(timeoutMs);
    armed_ = true;
}

void Watchdog::Disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void Watchdog::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (armed_ && deadline_.hasExpired()) {
            std::fprintf(stderr, "FAIL!  : %s %s (%d s)\n", what_.c_str(), failure_,
                         timeoutMs_ / 1000);
            std::fflush(stderr);
            std::abort();
        }
        wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

} // namespace tavrel::test
