// SPDX-License-Identifier: MIT
#pragma once

// The conversions as the window's rules state them, written a second time without the
// conversion core, for the tests and the fuzz targets to compare the core with. Standard
// library only, so the fuzz targets, built by clang without Qt, can use it too.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace reference {

inline const std::u16string NG = u"NG";

inline std::u16string Decimal(std::uint64_t value) {
    const std::string ascii = std::to_string(value);
    return {ascii.begin(), ascii.end()};
}

// A data byte as two capital hexadecimal digits, "00" to "7F".
inline std::u16string ByteText(int value) {
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    return {digits[(value / 16) % 16], digits[value % 16]};
}

// The data byte a field text starts with: a first character '0' to '7', a second '0' to '9'
// or 'A' to 'F', whatever follows; nothing when refused.
inline std::optional<int> ByteValue(std::u16string_view text) {
    for (int value = 0; value < 128; ++value) {
        if (text.starts_with(ByteText(value))) {
            return value;
        }
    }
    return std::nullopt;
}

inline std::u16string HexByteToDecimal(std::u16string_view text) {
    const std::optional<int> value = ByteValue(text);
    return value ? Decimal(static_cast<std::uint64_t>(*value)) : NG;
}

// Two fields weighted 128 and 1, or four weighted 4096, 256, 16 and 1 (each still 00 to 7F).
inline std::u16string HexToDecimal(const std::array<std::u16string_view, 4>& fields, bool nibble) {
    const std::array<std::uint64_t, 4> weights =
        nibble ? std::array<std::uint64_t, 4>{4096, 256, 16, 1}
               : std::array<std::uint64_t, 4>{128, 1, 0, 0};
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (weights[i] == 0) {
            continue;
        }
        const std::optional<int> field = ByteValue(fields[i]);
        if (!field) {
            return NG;
        }
        value += static_cast<std::uint64_t>(*field) * weights[i];
    }
    return Decimal(value);
}

// One to ten characters, each a decimal digit.
inline bool IsDecimalText(std::u16string_view text) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    for (const char16_t c : text) {
        if (std::u16string_view(u"0123456789").find(c) == std::u16string_view::npos) {
            return false;
        }
    }
    return true;
}

// What the decimal-to-hexadecimal command makes of a decimal text.
struct Split {
    enum class Outcome {
        Refused, // not a decimal text, or above 16383: "NG"
        Raises,  // ten digits above the 32-bit range: the conversion error
        Bytes,   // the data bytes below
    };
    Outcome outcome = Outcome::Refused;
    std::array<int, 4> bytes{}; // most significant first; 0 for the unused two in byte mode
};

inline Split DecimalToHex(std::u16string_view text, bool nibble) {
    if (!IsDecimalText(text)) {
        return {};
    }
    std::uint64_t value = 0;
    for (const char16_t c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (value > 2147483647U) {
        return {Split::Outcome::Raises, {}};
    }
    if (value > 16383U) {
        return {};
    }
    const int n = static_cast<int>(value);
    if (nibble) {
        return {Split::Outcome::Bytes, {n >> 12, (n >> 8) & 0xF, (n >> 4) & 0xF, n & 0xF}};
    }
    return {Split::Outcome::Bytes, {n >> 7, n & 0x7F, 0, 0}};
}

// The text-to-integer conversion: decimal digits, or hexadecimal ones after a "$"; nothing
// where it raises.
inline std::optional<std::int32_t> StrToInt(std::u16string_view text) {
    constexpr std::u16string_view hexDigits = u"0123456789abcdef";
    std::u16string_view digits = text;
    std::uint64_t base = 10;
    if (digits.starts_with(u'$')) {
        digits.remove_prefix(1);
        base = 16;
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char16_t c : digits) {
        const char16_t lower =
            c >= u'A' && c <= u'F' && base == 16 ? static_cast<char16_t>(c - u'A' + u'a') : c;
        const std::size_t digit = hexDigits.substr(0, base).find(lower);
        if (digit == std::u16string_view::npos) {
            return std::nullopt;
        }
        // Once too big it stays too big; the cap keeps it from wrapping.
        value = std::min<std::uint64_t>(value * base + digit, std::uint64_t{1} << 40U);
    }
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The conversion error's message for a text.
inline std::u16string NotIntegerMessage(std::u16string_view text) {
    std::u16string message = u"'";
    message += text;
    message += u"' は整数ではありません";
    return message;
}

} // namespace reference
