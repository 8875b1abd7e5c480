// SPDX-License-Identifier: MIT
#pragma once

// Standard input, output and error as plain descriptors: made safe to use when the caller
// closed them, and read and written whether they block or not.

#include <cstddef>
#include <string_view>

#include <sys/types.h>

namespace tavrel::convert {

struct StandardDescriptors {
    bool inputClosed = false;
    bool outputClosed = false;
    bool errorClosed = false;
    int error = 0; // errno when a closed one could not be opened on /dev/null
};

// Opens each closed one of descriptors 0, 1 and 2 on /dev/null, so that no descriptor opened
// later (by Qt or the C library) takes its number and receives what is meant for it. Call
// it before anything opens a descriptor.
StandardDescriptors OpenStandardDescriptors();

// Writes all of bytes, waiting while a non-blocking descriptor is full. False with errno
// set when writing failed.
bool WriteAll(int descriptor, std::string_view bytes);

// Reads what is there, at most size bytes, waiting while a non-blocking descriptor has
// nothing yet: the count, 0 at the end, -1 with errno set when reading failed.
ssize_t ReadSome(int descriptor, char* buffer, std::size_t size);

} // namespace tavrel::convert
