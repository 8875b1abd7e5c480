// SPDX-License-Identifier: MIT
#pragma once

// MIDI bytes written as text, as manuals, MIDI monitors and dump tools print them: a
// message may wrap over several lines and several may share a line, so the text is read
// as one stream of bytes for the framer. Hexadecimal text may also be the lines of
// `hexdump -C`, `od -A x -t x1` or `xxd -g1`, whose offset and character columns are left
// out; decimal text is bytes 0 to 255 separated by commas or blanks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::sysex {

enum class Notation { Hex, Decimal };

// Where the bytes read go, in the order of the text.
class TextBytesSink {
public:
    virtual ~TextBytesSink() = default;
    // Bytes read from the line (counted from 1).
    virtual void Bytes(std::span<const std::uint8_t> bytes, std::size_t line) = 0;
    // A word that is not a byte of the notation: left out.
    virtual void Malformed(std::string_view word, std::size_t line) = 0;
};

// The bytes of a dump line (its offset and character column left out), or false when the
// line is not one: a first word of 6 to 8 hexadecimal digits, a multiple of 8, with ':'
// after it in xxd's form, then 1 to 16 words of 2 digits up to the characters (in |...| or
// >...<, or after two blanks in xxd's form). A line of an offset alone, as a dump's last,
// counts only after a dump line (afterDump). offset gets the line's offset.
bool ReadDumpLine(std::string_view line, bool afterDump, std::vector<std::uint8_t>& bytes,
                  std::uint64_t& offset);

class TextBytesReader {
public:
    TextBytesReader(Notation notation, TextBytesSink& sink) : notation_(notation), sink_(sink) {}

    // Text in chunks of any size.
    void Feed(std::string_view text);
    // A last line without a newline.
    void Finish();

    // A word longer than this is not read (a message of MaxMessageBytes fits, run together).
    static constexpr std::size_t MaxWord = (std::size_t{16} << 21) + 4;
    // The start of a line held to see whether it is a dump line: longer than any.
    static constexpr std::size_t HeadBytes = 256;

private:
    void EndHead();
    void Plain(std::string_view text);
    void EndWord();
    void EndLine();
    void Flush();
    void Repeat(std::uint64_t offset);

    Notation notation_;
    TextBytesSink& sink_;
    std::size_t line_ = 1;
    bool inHead_ = true; // the line's start is still held in head_
    std::string head_;
    std::string word_;
    bool wordTooLong_ = false;
    std::vector<std::uint8_t> bytes_;
    // The dump lines before: "*" repeats the last until the next line's offset.
    bool afterDump_ = false;
    bool star_ = false;
    std::vector<std::uint8_t> lastDump_;
    std::uint64_t lastOffset_ = 0;
    std::vector<std::uint8_t> dump_;
};

} // namespace tavrel::sysex
