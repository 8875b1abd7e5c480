// SPDX-License-Identifier: MIT
#pragma once

// Splits a byte stream into lines of blank-separated words while keeping only what a
// conversion can use: the first few words of a line, each cut at a length no accepted
// input reaches. A line of any length therefore takes a fixed amount of memory.

#include <array>
#include <cstddef>
#include <string_view>

namespace tavrel::convert {

// A longer word is cut to its first MaxBytes bytes. Those already hold more than ten
// characters (four UTF-8 bytes at most to one), more than any accepted word has, so the
// cut word is refused just as the whole one would be.
struct Word {
    static constexpr std::size_t MaxBytes = 44;

    std::array<char, MaxBytes> bytes{};
    std::size_t size = 0;

    std::string_view View() const { return {bytes.data(), size}; }
};

struct Line {
    static constexpr std::size_t MaxWords = 4;

    std::array<Word, MaxWords> words{};
    std::size_t count = 0; // every word of the line, also those beyond MaxWords
};

class LineSplitter {
public:
    // Calls onLine(const Line&) for each line ended by a newline.
    template <typename OnLine> void Feed(std::string_view bytes, OnLine&& onLine);
    // A last line without a newline still counts.
    template <typename OnLine> void Finish(OnLine&& onLine);

private:
    // Adds a part of a line that holds no newline.
    void Split(std::string_view part);
    void Reset();

    Line line_;
    bool inWord_ = false;
    bool pending_ = false; // bytes seen since the last newline
};

template <typename OnLine> void LineSplitter::Feed(std::string_view bytes, OnLine&& onLine) {
    for (;;) {
        const std::size_t end = bytes.find('\n');
        Split(bytes.substr(0, end));
        if (end == std::string_view::npos) {
            return;
        }
        onLine(static_cast<const Line&>(line_));
        Reset();
        bytes.remove_prefix(end + 1);
    }
}

template <typename OnLine> void LineSplitter::Finish(OnLine&& onLine) {
    if (pending_) {
        onLine(static_cast<const Line&>(line_));
        Reset();
    }
}

} // namespace tavrel::convert
