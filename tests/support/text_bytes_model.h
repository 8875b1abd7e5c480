// SPDX-License-Identifier: MIT
#pragma once

// A model of reading MIDI bytes written as text, for the tests and the fuzz target: the
// whole text at once, line by line, by the rules tavrel-convert's manual page states for
// --hex-stream and --decimal. What it reads is written as one string of events in order:
// each byte as "XX ", each word that is not a byte as "[line:word] ".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_bytes_model {

inline bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline int Digit(char c) {
    const std::string digits = "0123456789abcdef";
    const std::size_t at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

inline std::vector<std::string> Words(std::string_view text, bool commas) {
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (Blank(c) || (commas && c == ',')) {
            if (!words.back().empty()) {
                words.emplace_back();
            }
        } else {
            words.back() += c;
        }
    }
    if (words.back().empty()) {
        words.pop_back();
    }
    return words;
}

inline bool AllDigits(const std::string& word) {
    for (const char c : word) {
        if (Digit(c) < 0) {
            return false;
        }
    }
    return true;
}

inline std::optional<std::vector<int>> HexWord(std::string word) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word = word.substr(2);
    } else if (!word.empty() && word[0] == '$') {
        word = word.substr(1);
    } else if (!word.empty() && (word.back() == 'h' || word.back() == 'H')) {
        word.pop_back();
    }
    std::vector<int> bytes;
    if (word.empty() || word.size() % 2 == 1) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < word.size(); i += 2) {
        if (Digit(word[i]) < 0 || Digit(word[i + 1]) < 0) {
            return std::nullopt;
        }
        bytes.push_back(Digit(word[i]) * 16 + Digit(word[i + 1]));
    }
    return bytes;
}

inline std::optional<int> DecimalWord(const std::string& word) {
    if (word.empty() || word.size() > 3) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? std::optional(value) : std::nullopt;
}

struct DumpLine {
    std::uint64_t offset = 0;
    std::vector<int> bytes;
};

// A dump line: an offset word, then the bytes up to the character column.
inline std::optional<DumpLine> Dump(const std::string& line, bool afterDump) {
    if (line.size() >= 256) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start < line.size() && Blank(line[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < line.size() && !Blank(line[end])) {
        ++end;
    }
    std::string first = line.substr(start, end - start);
    const bool colon = !first.empty() && first.back() == ':';
    if (colon) {
        first.pop_back();
    }
    if (first.size() < 6 || first.size() > 8 || !AllDigits(first)) {
        return std::nullopt;
    }
    std::string rest = line.substr(end);
    std::size_t cut = std::string::npos;
    for (std::size_t i = colon ? 1 : 0; i < rest.size(); ++i) {
        const bool twoBlanks = colon && i + 1 < rest.size() && rest[i] == ' ' && rest[i + 1] == ' ';
        if (twoBlanks || (!colon && (rest[i] == '|' || rest[i] == '>'))) {
            cut = i;
            break;
        }
    }
    DumpLine dump;
    for (const std::string& word : Words(rest.substr(0, cut), false)) {
        if (word.size() != 2 || !AllDigits(word)) {
            return std::nullopt;
        }
        dump.bytes.push_back((*HexWord(word))[0]);
    }
    for (const char c : first) {
        dump.offset = dump.offset * 16 + static_cast<std::uint64_t>(Digit(c));
    }
    if (dump.bytes.size() > 16) {
        return std::nullopt;
    }
    if (dump.bytes.empty()) {
        const bool restBlank = Words(rest, false).empty();
        return !colon && afterDump && restBlank ? std::optional(dump) : std::nullopt;
    }
    return dump.offset % 8 == 0 ? std::optional(dump) : std::nullopt;
}

inline std::string Byte(int value) {
    const char* digits = "0123456789ABCDEF";
    return {digits[value / 16], digits[value % 16], ' '};
}

// The events, or nothing when "*" lines would repeat more than limit bytes.
inline std::optional<std::string> Read(std::string_view text, bool decimal, std::size_t limit) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    std::string events;
    bool afterDump = false;
    bool star = false;
    DumpLine last;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::optional<DumpLine> dump = decimal ? std::nullopt : Dump(line, afterDump);
        if (dump) {
            if (star && !last.bytes.empty() && dump->offset > last.offset) {
                const std::uint64_t repeats = (dump->offset - last.offset) / last.bytes.size() - 1;
                if (repeats * last.bytes.size() > limit) {
                    return std::nullopt;
                }
                for (std::uint64_t r = 0; r < repeats; ++r) {
                    for (const int byte : last.bytes) {
                        events += Byte(byte);
                    }
                }
            }
            for (const int byte : dump->bytes) {
                events += Byte(byte);
            }
            afterDump = true;
            star = false;
            last = *dump;
            continue;
        }
        if (!decimal && afterDump && line.size() < 256 && Words(line, false).size() == 1 &&
            Words(line, false)[0] == "*") {
            star = true;
            continue;
        }
        afterDump = false;
        star = false;
        for (const std::string& word : Words(line, true)) {
            if (decimal && DecimalWord(word)) {
                events += Byte(*DecimalWord(word));
            } else if (const auto bytes = decimal ? std::nullopt : HexWord(word)) {
                for (const int byte : *bytes) {
                    events += Byte(byte);
                }
            } else {
                events += "[";
                events += std::to_string(n + 1);
                events += ":";
                events += word;
                events += "] ";
            }
        }
    }
    return events;
}

} // namespace text_bytes_model
