// SPDX-License-Identifier: MIT
// libFuzzer target of reading MIDI bytes written as text (--hex-stream, --decimal): the text
// fed to the reader in chunks of varying size, as reads return them, and the bytes and the
// words refused, in order, compared with the model in tests/support, written apart.
//
// The input: byte 0 seeds the chunk sizes and, by its lowest bit, picks decimal; the rest is
// the text.

#include "chunks.h"
#include "text_bytes.h"
#include "text_bytes_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

class Events : public tavrel::sysex::TextBytesSink {
public:
    void Bytes(std::span<const std::uint8_t> bytes, std::size_t /*line*/) override {
        for (const std::uint8_t byte : bytes) {
            text += text_bytes_model::Byte(byte);
        }
    }
    void Malformed(std::string_view word, std::size_t line) override {
        text += "[" + std::to_string(line) + ":" + std::string(word) + "] ";
    }
    std::string text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool decimal = (data[0] & 1U) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // "*" lines may stand for gigabytes; those inputs say nothing more.
    const std::optional<std::string> expected =
        text_bytes_model::Read(text, decimal, std::size_t{1} << 20);
    if (!expected) {
        return 0;
    }
    Events events;
    tavrel::sysex::TextBytesReader reader(
        decimal ? tavrel::sysex::Notation::Decimal : tavrel::sysex::Notation::Hex, events);
    Chunks chunks(data[0]);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t piece = std::min(chunks.Next(), text.size() - at);
        reader.Feed(text.substr(at, piece));
        at += piece;
    }
    reader.Finish();
    if (events.text != *expected) {
        std::fprintf(stderr, "the text reader and its model disagree:\n%s\n%s\n",
                     events.text.c_str(), expected->c_str());
        __builtin_trap();
    }
    return 0;
}
