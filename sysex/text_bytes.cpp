// SPDX-License-Identifier: MIT
#include "text_bytes.h"

#include "layouts.h"

namespace tavrel::sysex {

namespace {

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool IsSeparator(char c) {
    return IsBlank(c) || c == ',';
}

bool AllHex(std::string_view word) {
    for (const char c : word) {
        if (HexDigitValue(c) < 0) {
            return false;
        }
    }
    return !word.empty();
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A decimal byte, 0 to 255, digits only.
bool ReadDecimalByte(std::string_view word, std::vector<std::uint8_t>& out) {
    if (word.empty() || word.size() > 3) {
        return false;
    }
    unsigned value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFU) {
        return false;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    return true;
}

// The byte words of a dump line's middle: 2 hexadecimal digits each, at most 16.
bool ReadDumpBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    std::size_t count = 0;
    while (!(text = TrimBlanks(text)).empty()) {
        std::size_t end = 0;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        if (end != 2 || !AllHex(text.substr(0, 2)) || ++count > 16) {
            return false;
        }
        bytes.push_back(
            static_cast<std::uint8_t>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1])));
        text.remove_prefix(2);
    }
    return true;
}

} // namespace

bool ReadDumpLine(std::string_view line, bool afterDump, std::vector<std::uint8_t>& bytes,
                  std::uint64_t& offset) {
    line = TrimBlanks(line);
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    std::string_view first = line.substr(0, end);
    const bool colon = !first.empty() && first.back() == ':';
    if (colon) {
        first.remove_suffix(1);
    }
    if (first.size() < 6 || first.size() > 8 || !AllHex(first)) {
        return false;
    }
    std::string_view rest = line.substr(end);
    // xxd's characters follow two blanks; hexdump's are in |...|, od's (with z) in >...<.
    const std::size_t characters =
        colon ? rest.find("  ", rest.empty() ? 0 : 1) : rest.find_first_of("|>");
    const std::string_view middle = rest.substr(0, characters);
    const std::size_t before = bytes.size();
    if (!ReadDumpBytes(middle, bytes)) {
        bytes.resize(before);
        return false;
    }
    if (bytes.size() == before && (colon || !afterDump || !TrimBlanks(rest).empty())) {
        return false;
    }
    std::uint64_t at = 0;
    for (const char c : first) {
        at = at * 16 + static_cast<std::uint64_t>(HexDigitValue(c));
    }
    // The tools' lines of bytes start at multiples of 8 (16 a line by default), which keeps
    // most bytes run together at the start of a line from reading as an offset.
    if (bytes.size() != before && at % 8 != 0) {
        bytes.resize(before);
        return false;
    }
    offset = at;
    return true;
}

void TextBytesReader::Feed(std::string_view text) {
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view part = text.substr(0, newline);
        if (inHead_) {
            const std::size_t room = HeadBytes - head_.size();
            head_.append(part.substr(0, room));
            if (part.size() >= room && head_.size() == HeadBytes) {
                // Longer than any dump line: plain text from here on.
                inHead_ = false;
                const std::string held = std::move(head_);
                head_.clear();
                Plain(held);
                Plain(part.substr(room));
            }
        } else {
            Plain(part);
        }
        if (newline == std::string_view::npos) {
            return;
        }
        EndLine();
        text.remove_prefix(newline + 1);
    }
}

void TextBytesReader::Finish() {
    if (!inHead_ || !head_.empty() || !word_.empty()) {
        EndLine();
    }
    Flush();
}

void TextBytesReader::EndHead() {
    std::uint64_t offset = 0;
    dump_.clear();
    if (notation_ == Notation::Hex && ReadDumpLine(head_, afterDump_, dump_, offset)) {
        if (star_) {
            Repeat(offset);
        }
        bytes_.insert(bytes_.end(), dump_.begin(), dump_.end());
        afterDump_ = true;
        star_ = false;
        lastDump_.swap(dump_);
        lastOffset_ = offset;
        return;
    }
    if (notation_ == Notation::Hex && afterDump_ && TrimBlanks(head_) == "*") {
        star_ = true;
        return;
    }
    afterDump_ = false;
    star_ = false;
    Plain(head_);
}

// "*" stood for the lines like the last one up to this offset.
void TextBytesReader::Repeat(std::uint64_t offset) {
    if (lastDump_.empty() || offset <= lastOffset_) {
        return;
    }
    const std::uint64_t width = lastDump_.size();
    const std::uint64_t lines = (offset - lastOffset_) / width;
    for (std::uint64_t i = 1; i < lines; ++i) {
        bytes_.insert(bytes_.end(), lastDump_.begin(), lastDump_.end());
        if (bytes_.size() >= std::size_t{1} << 16) {
            Flush();
        }
    }
}

void TextBytesReader::Plain(std::string_view text) {
    for (const char c : text) {
        if (IsSeparator(c)) {
            EndWord();
        } else if (word_.size() < MaxWord) {
            word_ += c;
        } else {
            wordTooLong_ = true;
        }
    }
}

void TextBytesReader::EndWord() {
    if (word_.empty()) {
        return;
    }
    const bool read =
        !wordTooLong_ &&
        (notation_ == Notation::Hex ? ReadByteWord(word_, bytes_) : ReadDecimalByte(word_, bytes_));
    if (!read) {
        Flush();
        sink_.Malformed(word_, line_);
    } else if (bytes_.size() >= std::size_t{1} << 16) {
        Flush();
    }
    word_.clear();
    wordTooLong_ = false;
}

void TextBytesReader::EndLine() {
    if (inHead_) {
        EndHead();
    } else {
        afterDump_ = false;
        star_ = false;
    }
    EndWord();
    Flush();
    head_.clear();
    inHead_ = true;
    ++line_;
}

void TextBytesReader::Flush() {
    if (!bytes_.empty()) {
        sink_.Bytes(bytes_, line_);
        bytes_.clear();
    }
}

} // namespace tavrel::sysex
