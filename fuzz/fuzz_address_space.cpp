// SPDX-License-Identifier: MIT
// libFuzzer target of the address spaces --diff compares: the input is writes (two bytes of
// address, a byte of length, that many data bytes), the first half's into one space and the
// rest's into another. Each space must hold what a byte-by-byte map holds, as runs that
// neither overlap nor touch, and say how many bytes were written again; the comparison of the
// two must give exactly the addresses where the maps differ. A disagreement stops the run.

#include "address_space.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>

namespace {

using Model = std::map<std::uint64_t, std::uint8_t>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s differs from the model\n", what);
    std::abort();
}

void Fill(std::span<const std::uint8_t> input, tavrel::sysex::AddressSpace& space, Model& model) {
    std::size_t i = 0;
    while (i + 3 <= input.size()) {
        const std::uint64_t address = std::uint64_t{input[i]} << 8 | input[i + 1];
        const std::size_t length = std::min<std::size_t>(input[i + 2] % 32, input.size() - i - 3);
        const auto bytes = input.subspan(i + 3, length);
        std::size_t again = 0;
        for (std::size_t k = 0; k < length; ++k) {
            again += model.count(address + k);
            model[address + k] = bytes[k];
        }
        if (space.Write(address, bytes) != again) {
            Fail("the count of bytes written again");
        }
        i += 3 + length;
    }
    Model held;
    std::uint64_t lastEnd = 0;
    bool first = true;
    for (const auto& [start, run] : space.Runs()) {
        if (run.empty() || (!first && start <= lastEnd)) {
            Fail("the runs");
        }
        for (std::size_t k = 0; k < run.size(); ++k) {
            held[start + k] = run[k];
        }
        lastEnd = start + run.size();
        first = false;
    }
    if (held != model) {
        Fail("the bytes held");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    tavrel::sysex::AddressSpace old;
    tavrel::sysex::AddressSpace now;
    Model a;
    Model b;
    Fill(input.first(size / 2), old, a);
    Fill(input.subspan(size / 2), now, b);
    // Every address the comparison names, with what each side has there (-1: nothing).
    std::map<std::uint64_t, std::pair<int, int>> named;
    tavrel::sysex::CompareSpaces(old, now, [&](const tavrel::sysex::SpaceDifference& d) {
        const std::size_t count = std::max(d.old.size(), d.now.size());
        for (std::size_t k = 0; k < count; ++k) {
            const int x = k < d.old.size() ? d.old[k] : -1;
            const int y = k < d.now.size() ? d.now[k] : -1;
            if (x == y || !named.emplace(d.address + k, std::pair{x, y}).second) {
                Fail("a difference named");
            }
        }
    });
    std::map<std::uint64_t, std::pair<int, int>> expected;
    for (const auto& [address, byte] : a) {
        const auto there = b.find(address);
        if (there == b.end() || there->second != byte) {
            expected[address] = {byte, there == b.end() ? -1 : there->second};
        }
    }
    for (const auto& [address, byte] : b) {
        if (a.count(address) == 0) {
            expected[address] = {-1, byte};
        }
    }
    if (named != expected) {
        Fail("the differences");
    }
    return 0;
}
