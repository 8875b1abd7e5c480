// SPDX-License-Identifier: MIT
#pragma once

#include <thread>

namespace tavrel {

// Reads the system's font configuration on a thread of its own while Qt starts.
// Qt reads it on the main thread when the first control is made, and the start waits for
// it there: it is the largest single step before the first frame, and needs no display.
// Qt then finds it read. Joined when destroyed.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;
    ~FontConfigurationReader();

private:
    std::thread thread_;
};

} // namespace tavrel
