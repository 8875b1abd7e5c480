// SPDX-License-Identifier: MIT
#include "lines.h"

namespace tavrel::convert {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

void LineSplitter::Split(std::string_view part) {
    if (part.empty()) {
        return;
    }
    pending_ = true;
    // Locals in the loop: a byte stored into a word could otherwise alias any member.
    bool inWord = inWord_;
    std::size_t count = line_.count;
    for (const char c : part) {
        if (IsBlank(c)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            inWord = true;
            ++count;
        }
        if (count <= Line::MaxWords) {
            Word& word = line_.words[count - 1];
            if (word.size < Word::MaxBytes) {
                word.bytes[word.size++] = c;
            }
        }
    }
    inWord_ = inWord;
    line_.count = count;
}

void LineSplitter::Reset() {
    for (std::size_t i = 0; i < line_.count && i < Line::MaxWords; ++i) {
        line_.words[i].size = 0;
    }
    line_.count = 0;
    inWord_ = false;
    pending_ = false;
}

} // namespace tavrel::convert
