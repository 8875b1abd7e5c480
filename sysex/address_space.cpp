// SPDX-License-Identifier: MIT
#include "address_space.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tavrel::sysex {

namespace {

using Runs = std::map<std::uint64_t, std::vector<std::uint8_t>>;

std::uint64_t EndOf(Runs::const_iterator run) {
    return run->first + run->second.size();
}

// Where a side stands at an address: the run holding it, or where the next one starts.
struct Side {
    const Runs& runs;
    Runs::const_iterator next;

    explicit Side(const Runs& all) : runs(all), next(all.begin()) {}

    // The run holding address (nothing if none), after moving past runs that end before it.
    std::optional<Runs::const_iterator> At(std::uint64_t address) {
        while (next != runs.end() && EndOf(next) <= address) {
            ++next;
        }
        if (next != runs.end() && next->first <= address) {
            return next;
        }
        return std::nullopt;
    }
    // Where this side changes from address on: its run's end, or the next run's start.
    std::uint64_t ChangeAfter(std::uint64_t address) const {
        if (next == runs.end()) {
            return UINT64_MAX;
        }
        return next->first <= address ? EndOf(next) : next->first;
    }
};

// The runs of differing bytes of two equally long stretches starting at address.
bool GiveChanged(std::uint64_t address, std::span<const std::uint8_t> old,
                 std::span<const std::uint8_t> now,
                 const std::function<void(const SpaceDifference&)>& give) {
    bool any = false;
    std::size_t i = 0;
    while (i < old.size()) {
        // Equal stretches, the most of any two dumps, a block at a time.
        constexpr std::size_t Block = 4096;
        if (old.size() - i >= Block && std::memcmp(&old[i], &now[i], Block) == 0) {
            i += Block;
            continue;
        }
        if (old[i] == now[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < old.size() && old[end] != now[end]) {
            ++end;
        }
        give({SpaceDifference::Kind::Changed, address + i, old.subspan(i, end - i),
              now.subspan(i, end - i)});
        any = true;
        i = end;
    }
    return any;
}

} // namespace

std::uint64_t AddressNumber(std::span<const std::uint8_t> address) {
    std::uint64_t number = 0;
    for (const std::uint8_t byte : address) {
        number = number << 7 | (byte & 0x7FU);
    }
    return number;
}

std::vector<std::uint8_t> AddressBytes(std::uint64_t number, std::size_t width) {
    std::vector<std::uint8_t> bytes(width);
    for (std::size_t i = width; i-- > 0;) {
        bytes[i] = static_cast<std::uint8_t>(number & 0x7FU);
        number >>= 7;
    }
    return bytes;
}

std::size_t AddressSpace::Write(std::uint64_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const std::uint64_t end = address + bytes.size();
    // The first run that ends at or after address: it may touch or overlap the write.
    auto first = runs_.upper_bound(address);
    if (first != runs_.begin() && EndOf(std::prev(first)) >= address) {
        --first;
    }
    // A dump written again over itself stays inside one run.
    if (first != runs_.end() && first->first <= address && EndOf(first) >= end) {
        std::copy(bytes.begin(), bytes.end(),
                  first->second.begin() + static_cast<std::ptrdiff_t>(address - first->first));
        return bytes.size();
    }
    // A dump written in order only ever adds to the end of its last run.
    if (first != runs_.end() && EndOf(first) == address &&
        (std::next(first) == runs_.end() || std::next(first)->first > end)) {
        first->second.insert(first->second.end(), bytes.begin(), bytes.end());
        return 0;
    }
    std::uint64_t start = address;
    std::uint64_t last = end;
    auto after = first;
    std::size_t overwritten = 0;
    while (after != runs_.end() && after->first <= end) {
        start = std::min(start, after->first);
        last = std::max(last, EndOf(after));
        const std::uint64_t from = std::max(address, after->first);
        const std::uint64_t to = std::min(end, EndOf(after));
        overwritten += to > from ? static_cast<std::size_t>(to - from) : 0;
        ++after;
    }
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(last - start));
    for (auto run = first; run != after; ++run) {
        std::copy(run->second.begin(), run->second.end(),
                  merged.begin() + static_cast<std::ptrdiff_t>(run->first - start));
    }
    std::copy(bytes.begin(), bytes.end(),
              merged.begin() + static_cast<std::ptrdiff_t>(address - start));
    runs_.erase(first, after);
    runs_.emplace(start, std::move(merged));
    return overwritten;
}

bool CompareSpaces(const AddressSpace& old, const AddressSpace& now,
                   const std::function<void(const SpaceDifference&)>& give) {
    Side a(old.Runs());
    Side b(now.Runs());
    bool any = false;
    std::uint64_t at = 0;
    for (;;) {
        const auto inA = a.At(at);
        const auto inB = b.At(at);
        const std::uint64_t end = std::min(a.ChangeAfter(at), b.ChangeAfter(at));
        if (end == UINT64_MAX) {
            return any;
        }
        const auto part = [at, end](Runs::const_iterator run) {
            return std::span<const std::uint8_t>(run->second)
                .subspan(static_cast<std::size_t>(at - run->first),
                         static_cast<std::size_t>(end - at));
        };
        if (inA && inB) {
            any = GiveChanged(at, part(*inA), part(*inB), give) || any;
        } else if (inA) {
            give({SpaceDifference::Kind::OnlyOld, at, part(*inA), {}});
            any = true;
        } else if (inB) {
            give({SpaceDifference::Kind::OnlyNew, at, {}, part(*inB)});
            any = true;
        }
        at = end;
    }
}

} // namespace tavrel::sysex
