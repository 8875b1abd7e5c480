// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tavrel::test {

// Ends the test program, naming what hung, when something armed does not come back in
// time: a modal loop left open or a handler that never finishes. The test's own checks
// cannot report then, its thread being stuck.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // From now on `what` must be disarmed within timeoutMs, or the program aborts with
    // "FAIL!  : <what> <failure> (<seconds> s)".
    void Arm(std::string what, const char* failure, int timeoutMs);
    void Disarm();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool armed_ = false;
    QDeadlineTimer deadline_;
    std::string what_;
    const char* failure_ = "";
    int timeoutMs_ = 0;
    // Last, so that it starts once the members it reads exist.
    std::thread thread_;
};

} // namespace tavrel::test
