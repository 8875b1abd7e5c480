// SPDX-License-Identifier: MIT
#pragma once

// The texts the program shows around its conversions: its title and the error display.

#include <string>
#include <string_view>

namespace tavrel {

// The application's title: the window caption, the task-bar entry and the error box's caption.
inline constexpr std::u16string_view ApplicationTitle = u"Tavrelデータコンバート";

// An error message as the error display shows it: a "." is appended unless the text is empty
// or already ends in a character that sorts at or below ".".
std::u16string WithFullStop(std::u16string message);

} // namespace tavrel
