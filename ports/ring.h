// SPDX-License-Identifier: MIT
#pragma once

// A ring of bytes between one producer thread and one consumer thread, without locks, so
// that a JACK process callback can fill or empty it without waiting on the caller.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tavrel::ports {

class ByteRing {
public:
    // capacity: rounded up to a power of two.
    explicit ByteRing(std::size_t capacity);

    std::size_t Capacity() const { return mask_ + 1; }

    // The producer's side. Write() puts every part or none, and the consumer sees them all
    // at once, so that an entry of a header and its bytes is never seen half written.
    std::size_t WriteSpace() const;
    // Everything written has been read.
    bool Empty() const;
    bool Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {});

    // The consumer's side. Peek() copies the first bytes without taking them; it and Read()
    // need that many bytes there.
    std::size_t ReadSpace() const;
    void Peek(std::span<std::uint8_t> into) const;
    void Read(std::span<std::uint8_t> into);

private:
    void CopyIn(std::size_t at, std::span<const std::uint8_t> bytes);
    void CopyOut(std::size_t at, std::span<std::uint8_t> into) const;

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t mask_;
    // Counts of bytes ever written and read; only their difference is ever used, so they may
    // wrap around.
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
};

} // namespace tavrel::ports
