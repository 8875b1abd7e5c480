// SPDX-License-Identifier: MIT
#include "ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavrel::ports {

ByteRing::ByteRing(std::size_t capacity)
    : data_(std::make_unique<std::uint8_t[]>(std::bit_ceil(std::max<std::size_t>(capacity, 2)))),
      mask_(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1) {}

std::size_t ByteRing::WriteSpace() const {
    return Capacity() -
           (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

bool ByteRing::Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    if (first.size() + second.size() > WriteSpace()) {
        return false;
    }
    const std::size_t at = written_.load(std::memory_order_relaxed);
    CopyIn(at, first);
    CopyIn(at + first.size(), second);
    written_.store(at + first.size() + second.size(), std::memory_order_release);
    return true;
}

bool ByteRing::Empty() const {
    return written_.load(std::memory_order_acquire) == read_.load(std::memory_order_acquire);
}

std::size_t ByteRing::ReadSpace() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
}

void ByteRing::Peek(std::span<std::uint8_t> into) const {
    CopyOut(read_.load(std::memory_order_relaxed), into);
}

void ByteRing::Read(std::span<std::uint8_t> into) {
    const std::size_t at = read_.load(std::memory_order_relaxed);
    CopyOut(at, into);
    read_.store(at + into.size(), std::memory_order_release);
}

void ByteRing::CopyIn(std::size_t at, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t start = at & mask_;
    const std::size_t before = std::min(bytes.size(), Capacity() - start);
    std::memcpy(data_.get() + start, bytes.data(), before);
    std::memcpy(data_.get(), bytes.data() + before, bytes.size() - before);
}

void ByteRing::CopyOut(std::size_t at, std::span<std::uint8_t> into) const {
    if (into.empty()) {
        return;
    }
    const std::size_t start = at & mask_;
    const std::size_t before = std::min(into.size(), Capacity() - start);
    std::memcpy(into.data(), data_.get() + start, before);
    std::memcpy(into.data() + before, data_.get(), into.size() - before);
}

} // namespace tavrel::ports
