// SPDX-License-Identifier: MIT
#pragma once

// The conversions between hexadecimal data-byte texts and decimal values. The nibble
// setting is passed in by the caller, which reads it from the window when a command runs.

#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// The marker shown in place of a result for refused input.
inline constexpr std::u16string_view NG = u"NG";

// The data-byte fields a value takes: two 7-bit bytes, or four nibbles.
constexpr int ByteFieldCount(bool nibble) {
    return nibble ? 4 : 2;
}

// The data bytes as Copy puts them on the clipboard: joined by one blank, none at the ends.
std::u16string CopyText(std::span<const std::u16string_view> bytes);

// One data byte "00" to "7F" (capitals) as decimal text "0" to "127", or "NG".
std::u16string HexByteToDecimal(std::u16string_view text);

// Two data bytes (byte mode: b1 * 128 + b2, the third and fourth are ignored) or four
// nibble bytes (b1 * 4096 + b2 * 256 + b3 * 16 + b4, each field still 00 to 7F) as
// decimal text, or "NG".
std::u16string HexToDecimal(std::u16string_view text1, std::u16string_view text2,
                            std::u16string_view text3, std::u16string_view text4, bool nibble);

// One to ten decimal digits, nothing else.
bool IsDecimalText(std::u16string_view text);

// Splits a decimal value 0 to 16383 into two 7-bit bytes (byte 3 and 4 set to 0) or four
// nibbles, most significant first. False, with no output written, for a refused text or a
// value above 16383. Ten digits above 2147483647 raise EConvertError.
bool DecimalToHex(std::u16string_view text, int& byte1, int& byte2, int& byte3, int& byte4,
                  bool nibble);

} // namespace tavrel
