// SPDX-License-Identifier: MIT
#include "batch.h"

#include <array>
#include <cstring>

namespace tavrel {

namespace {

// Whether a byte may stand in a word of a plain line, and what a second character of a
// data byte is worth (-1: none).
struct Tables {
    std::array<bool, 256> wordByte{};
    std::array<signed char, 256> secondDigit{};
};

constexpr Tables MakeTables() {
    Tables tables;
    for (int c = 0; c < 256; ++c) {
        tables.wordByte[static_cast<std::size_t>(c)] = c > ' ' && c < 0x7F;
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10; // the field turns it into a capital
        }
        tables.secondDigit[static_cast<std::size_t>(c)] = static_cast<signed char>(digit);
    }
    return tables;
}

constexpr Tables tables = MakeTables();

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsWordByte(char c) {
    return tables.wordByte[static_cast<unsigned char>(c)];
}

// The value of a data-byte word, -1 for NG. The first character is never a letter, so
// turning letters into capitals changes only the second.
int ByteValue(const char* word, std::size_t size) {
    if (size != 2 || word[0] < '0' || word[0] > '7') {
        return -1;
    }
    const int low = tables.secondDigit[static_cast<unsigned char>(word[1])];
    return low < 0 ? -1 : (word[0] - '0') * 16 + low;
}

// The result lines of every value, "0\n" to "16383\n", padded to eight bytes so that each
// is copied in one move, with their lengths.
struct Decimals {
    std::array<std::array<char, 8>, 16384> text{};
    std::array<unsigned char, 16384> size{};
};

Decimals MakeDecimals() {
    Decimals decimals;
    for (int value = 0; value < 16384; ++value) {
        char digits[5] = {};
        int count = 0;
        int rest = value;
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        auto& text = decimals.text[static_cast<std::size_t>(value)];
        for (int i = 0; i < count; ++i) {
            text[static_cast<std::size_t>(i)] = digits[count - 1 - i];
        }
        text[static_cast<std::size_t>(count)] = '\n';
        decimals.size[static_cast<std::size_t>(value)] = static_cast<unsigned char>(count + 1);
    }
    return decimals;
}

// Made when the program starts: as a constant it would take some compilers past their
// limit of evaluation steps.
const Decimals decimals = MakeDecimals();

char* WriteResult(char* to, int high, int low) {
    if (high < 0 || low < 0) {
        std::memcpy(to, "NG\n", 3);
        return to + 3;
    }
    const auto value = static_cast<std::size_t>(high * 128 + low);
    std::memcpy(to, decimals.text[value].data(), 8);
    return to + decimals.size[value];
}

} // namespace

std::size_t ConvertByteLines(std::string_view input, std::string& out, bool& allConverted) {
    // No result is longer than its line: "NG" and a newline for four bytes or more, and at
    // most six bytes for a value, whose line has six or more. A result is copied as eight
    // bytes, hence the room after the end.
    const std::size_t start = out.size();
    out.resize(start + input.size() + 8);
    char* to = out.data() + start;
    const char* const begin = input.data();
    const char* const end = begin + input.size();
    const char* line = begin;
    bool converted = true;
    while (line != end) {
        // Most lines are two data bytes and a blank.
        if (end - line >= 6 && line[2] == ' ' && line[5] == '\n' && IsWordByte(line[0]) &&
            IsWordByte(line[1]) && IsWordByte(line[3]) && IsWordByte(line[4])) {
            const int high = ByteValue(line, 2);
            const int low = ByteValue(line + 3, 2);
            converted = converted && high >= 0 && low >= 0;
            to = WriteResult(to, high, low);
            line += 6;
            continue;
        }
        const char* p = line;
        const char* words[2];
        std::size_t sizes[2];
        bool plain = true;
        for (int w = 0; w < 2 && plain; ++w) {
            const char* const afterBlanks = p;
            while (p != end && IsBlank(*p)) {
                ++p;
            }
            // The second word needs a blank before it.
            plain = w == 0 || p != afterBlanks;
            words[w] = p;
            while (p != end && IsWordByte(*p)) {
                ++p;
            }
            sizes[w] = static_cast<std::size_t>(p - words[w]);
            plain = plain && sizes[w] != 0;
        }
        while (plain && p != end && IsBlank(*p)) {
            ++p;
        }
        if (!plain || p == end || *p != '\n') {
            break;
        }
        line = p + 1;
        const int high = ByteValue(words[0], sizes[0]);
        const int low = ByteValue(words[1], sizes[1]);
        converted = converted && high >= 0 && low >= 0;
        to = WriteResult(to, high, low);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    allConverted = allConverted && converted;
    return static_cast<std::size_t>(line - begin);
}

} // namespace tavrel
