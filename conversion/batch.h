// SPDX-License-Identifier: MIT
#pragma once

// The window's byte-mode conversion (HexToDecimal of two fields) over many input lines at
// once, for tavrel-convert's standard input. It takes only lines of the plain shape that
// nearly every file has and leaves every other line to the general path, which gives the
// same results more slowly.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// Converts the lines at the start of input that are ended by a newline and hold two words
// of printable ASCII separated by blanks or tabs, and stops before the first other line.
// Each word is taken as the window's field holds it once typed (letters turned into
// capitals); a word longer than a field is refused. Appends one result line for each line
// ("16383", or "NG") to out, clears allConverted when a result is "NG", and returns the
// number of input bytes converted.
std::size_t ConvertByteLines(std::string_view input, std::string& out, bool& allConverted);

} // namespace tavrel
