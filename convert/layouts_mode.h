// SPDX-License-Identifier: MIT
#pragma once

// tavrel-convert's modes beyond the window's: values in other layouts (--bytes, --nibbles)
// and checksums (--checksum), on the command line or line by line from standard input.

#include "descriptors.h"

#include <optional>
#include <span>
#include <string>

namespace tavrel::convert {

// The options as given, their values unread.
struct Requested {
    bool toHex = false;
    bool nibble = false;
    bool lsbFirst = false;
    bool twos = false;
    bool append = false;
    bool verify = false;
    std::optional<std::string> bytes;
    std::optional<std::string> nibbles;
    std::optional<std::string> offset;
    std::optional<std::string> checksum;
    std::optional<std::string> from;
    std::optional<std::string> to;

    // Whether an option of these modes is given; without one, the window's modes run.
    bool AnyOfTheModes() const;
};

// Checks the options, converts the values (none: standard input) and returns the exit
// status: 0 everything converted or verified, 1 some input refused, 2 a usage error, a
// malformed word, or reading or writing failed (a closed standard output or error
// included).
int RunLayoutModes(const Requested& requested, std::span<const std::string> values,
                   const StandardDescriptors& standard);

} // namespace tavrel::convert
