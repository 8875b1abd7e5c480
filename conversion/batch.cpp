#include "batch.h"

#include <array>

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

// Writes "0" to "16383" and a newline; returns the end.
char* WriteValue(char* to, int value) {
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *to++ = digits[--count];
    }
    *to++ = '\n';
    return to;
}

} // namespace

std::size_t ConvertByteLines(std::string_view input, std::string& out, bool& allConverted) {
    // No result is longer than its line: "NG" and a newline for four bytes or more, and at
    // most six bytes for a value, whose line has six or more.
    const std::size_t start = out.size();
    out.resize(start + input.size());
    char* to = out.data() + start;
    const char* const begin = input.data();
    const char* const end = begin + input.size();
    const char* line = begin;
    bool converted = true;
    while (line != end) {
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
        if (high < 0 || low < 0) {
            converted = false;
            *to++ = 'N';
            *to++ = 'G';
            *to++ = '\n';
        } else {
            to = WriteValue(to, high * 128 + low);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    allConverted = allConverted && converted;
    return static_cast<std::size_t>(line - begin);
}

} // namespace tavrel
