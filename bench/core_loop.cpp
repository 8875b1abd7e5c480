// SPDX-License-Identifier: MIT
// The yardstick for tavrel-convert's speed: the same conversions of a file of values,
// line by line, through the core alone and in process. The file is read and split before
// the clock starts, so only the conversions and the result texts are timed.
//   tavrel_core_loop [--to-hex] [--nibble] INPUT OUTPUT ROUNDS
// Prints the number of conversions and the best time of ROUNDS passes in nanoseconds, and
// writes the results of a pass to OUTPUT, to be compared with the program's.

#include "conversion.h"
#include "textint.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::u16string>;

std::u16string Widen(const std::string& word) {
    return {word.begin(), word.end()};
}

std::vector<Words> ReadLines(const char* path) {
    std::ifstream file(path);
    std::vector<Words> lines;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream split(line);
        Words words;
        std::string word;
        while (split >> word) {
            words.push_back(Widen(word));
        }
        lines.push_back(std::move(words));
    }
    return lines;
}

void ConvertAll(const std::vector<Words>& lines, bool toHex, bool nibble, std::string& out) {
    out.clear();
    for (const Words& words : lines) {
        if (toHex) {
            int b[4] = {};
            if (tavrel::DecimalToHex(words[0], b[0], b[1], b[2], b[3], nibble)) {
                const std::array<std::u16string, 4> texts{
                    tavrel::IntToHex(b[0], 2), tavrel::IntToHex(b[1], 2), tavrel::IntToHex(b[2], 2),
                    tavrel::IntToHex(b[3], 2)};
                const std::array<std::u16string_view, 4> views{texts[0], texts[1], texts[2],
                                                               texts[3]};
                const auto count = static_cast<std::size_t>(tavrel::ByteFieldCount(nibble));
                out += tavrel::ToUtf8(tavrel::CopyText(std::span(views).first(count)));
            } else {
                out += tavrel::ToUtf8(tavrel::NG);
            }
        } else if (nibble) {
            out +=
                tavrel::ToUtf8(tavrel::HexToDecimal(words[0], words[1], words[2], words[3], true));
        } else {
            out += tavrel::ToUtf8(tavrel::HexToDecimal(words[0], words[1], u"", u"", false));
        }
        out += '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    bool toHex = false;
    bool nibble = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--to-hex") == 0) {
            toHex = true;
        } else if (std::strcmp(argv[arg], "--nibble") == 0) {
            nibble = true;
        } else {
            break;
        }
    }
    if (argc - arg != 3) {
        std::fputs("usage: tavrel_core_loop [--to-hex] [--nibble] INPUT OUTPUT ROUNDS\n", stderr);
        return 2;
    }
    const std::vector<Words> lines = ReadLines(argv[arg]);
    const std::size_t wanted =
        toHex ? 1U : static_cast<std::size_t>(tavrel::ByteFieldCount(nibble));
    for (const Words& words : lines) {
        if (words.size() != wanted) {
            std::fputs("tavrel_core_loop: a line without the words of the mode\n", stderr);
            return 2;
        }
    }
    const int rounds = std::atoi(argv[arg + 2]);
    if (rounds < 1) {
        std::fputs("tavrel_core_loop: ROUNDS must be at least 1\n", stderr);
        return 2;
    }

    std::string out;
    out.reserve(lines.size() * 16);
    auto best = std::chrono::nanoseconds::max();
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ConvertAll(lines, toHex, nibble, out);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
    }
    std::ofstream(argv[arg + 1], std::ios::binary) << out;
    std::printf("%zu %lld\n", lines.size(), static_cast<long long>(best.count()));
    return 0;
}
