// SPDX-License-Identifier: MIT
#include "conversion.h"

#include "textint.h"

namespace tavrel {

namespace {

constexpr int MaxValue = 16383;
constexpr std::size_t MaxDecimalDigits = 10;

bool IsFirstHexDigit(char16_t c) {
    return c >= u'0' && c <= u'7';
}

bool IsSecondHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

} // namespace

std::u16string HexByteToDecimal(std::u16string_view text) {
    // Only the first two characters count; a single digit is never a byte of its own.
    if (text.size() < 2 || !IsFirstHexDigit(text[0]) || !IsSecondHexDigit(text[1])) {
        return std::u16string(NG);
    }
    std::u16string hex = u"$";
    hex += text.substr(0, 2);
    return IntToStr(StrToInt(hex));
}

std::u16string HexToDecimal(std::u16string_view text1, std::u16string_view text2,
                            std::u16string_view text3, std::u16string_view text4, bool nibble) {
    const std::u16string h[] = {HexByteToDecimal(text1), HexByteToDecimal(text2),
                                HexByteToDecimal(text3), HexByteToDecimal(text4)};
    const int used = ByteFieldCount(nibble);
    const int weight = nibble ? 16 : 128;
    std::int32_t value = 0;
    for (int i = 0; i < used; ++i) {
        if (h[i] == NG) {
            return std::u16string(NG);
        }
        value = value * weight + StrToInt(h[i]);
    }
    return IntToStr(value);
}

bool IsDecimalText(std::u16string_view text) {
    if (text.empty() || text.size() > MaxDecimalDigits) {
        return false;
    }
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

bool DecimalToHex(std::u16string_view text, int& byte1, int& byte2, int& byte3, int& byte4,
                  bool nibble) {
    if (!IsDecimalText(text)) {
        return false;
    }
    const std::int32_t n = StrToInt(text);
    if (n > MaxValue) {
        return false;
    }
    if (nibble) {
        byte1 = (n / 4096) % 16;
        byte2 = (n / 256) % 16;
        byte3 = (n / 16) % 16;
        byte4 = n % 16;
    } else {
        byte1 = n / 128;
        byte2 = n % 128;
        byte3 = 0;
        byte4 = 0;
    }
    return true;
}

std::u16string CopyText(std::span<const std::u16string_view> bytes) {
    std::u16string text;
    bool first = true;
    for (const std::u16string_view byte : bytes) {
        if (!first) {
            text += u' ';
        }
        text += byte;
        first = false;
    }
    return text;
}

} // namespace tavrel
