// SPDX-License-Identifier: MIT
#include "parts.h"

#include "framing.h"

namespace tavrel::sysex {

namespace {

constexpr std::uint8_t Roland = 0x41;
constexpr std::uint8_t Yamaha = 0x43;

// F0 41 dev model... 11|12 address [size] [data] sum F7.
std::optional<MessageParts> RolandParts(std::span<const std::uint8_t> m, int addressBytes) {
    MessageParts parts;
    parts.device = 2;
    std::size_t zeros = 0;
    while (zeros < 3 && 3 + zeros < m.size() && m[3 + zeros] == 0x00) {
        ++zeros;
    }
    parts.model = {3, zeros + 1};
    const std::size_t command = 3 + zeros + 1;
    if (command >= m.size() || (m[command] != 0x11 && m[command] != 0x12)) {
        return std::nullopt;
    }
    const std::size_t width = addressBytes > 0 ? static_cast<std::size_t>(addressBytes)
                              : m[3] == 0x00   ? 4
                                               : 3;
    const bool dt1 = m[command] == 0x12;
    parts.family = dt1 ? MessageParts::Family::RolandData : MessageParts::Family::RolandRequest;
    parts.address = {command + 1, width};
    const std::size_t end = command + 1 + width; // first byte after the address
    // The checksum and F7 after at least one data byte, or after the size.
    const std::size_t least = dt1 ? end + 1 : end + width;
    if (m.size() < least + 2) {
        return std::nullopt;
    }
    parts.data = dt1 ? Span{end, m.size() - 2 - end} : Span{end, 0};
    if (!dt1 && m.size() != least + 2) {
        return std::nullopt;
    }
    parts.checksum = m.size() - 2;
    parts.summedFirst = command + 1;
    return parts;
}

// F0 43 0n ff count(2) [address(3) when ff is 4C] data sum F7, or F0 43 1n gg data F7.
std::optional<MessageParts> YamahaParts(std::span<const std::uint8_t> m) {
    if (m.size() < 5 || (m[2] >> 4) > 1) {
        return std::nullopt;
    }
    MessageParts parts;
    parts.family = MessageParts::Family::Yamaha;
    parts.device = 2;
    parts.deviceInLowNibble = true;
    if ((m[2] >> 4) == 1) {
        // XG's address is 3 bytes; other groups' width depends on the model.
        const std::size_t first = m[3] == 0x4C ? 7 : 4;
        if (m.size() < first + 1) {
            return std::nullopt;
        }
        if (first == 7) {
            parts.address = {4, 3};
        }
        parts.data = {first, m.size() - 1 - first};
        return parts;
    }
    const bool xg = m[3] == 0x4C;
    const std::size_t first = xg ? 9 : 6;
    if (m.size() < first + 2) {
        return std::nullopt;
    }
    if (xg) {
        parts.address = {6, 3};
    }
    parts.data = {first, m.size() - 2 - first};
    parts.checksum = m.size() - 2;
    parts.summedFirst = 4;
    return parts;
}

// F0 7E|7F dev sub1 [sub2] data F7; the sample dump's data packet has a packet number and
// an xor checksum.
std::optional<MessageParts> UniversalParts(std::span<const std::uint8_t> m) {
    if (m.size() < 5) {
        return std::nullopt;
    }
    MessageParts parts;
    parts.family = MessageParts::Family::Universal;
    parts.device = 2;
    if (m[1] == 0x7E && m[3] == 0x02 && m.size() >= 7) {
        parts.data = {5, m.size() - 7};
        parts.checksum = m.size() - 2;
        parts.summedFirst = 1;
        parts.checksumKind = ChecksumKind::Xor;
        return parts;
    }
    const std::size_t first = m.size() >= 6 ? 5 : 4;
    parts.data = {first, m.size() - 1 - first};
    return parts;
}

} // namespace

std::optional<MessageParts> FindParts(std::span<const std::uint8_t> message, int addressBytes) {
    if (message.size() < 4 || message.front() != Start || message.back() != End) {
        return std::nullopt;
    }
    switch (message[1]) {
    case Roland:
        return RolandParts(message, addressBytes);
    case Yamaha:
        return YamahaParts(message);
    case 0x7E:
    case 0x7F:
        return UniversalParts(message);
    default:
        return std::nullopt;
    }
}

DeviceChange SetDeviceId(std::vector<std::uint8_t>& message, std::uint8_t id, int addressBytes) {
    const std::optional<MessageParts> parts = FindParts(message, addressBytes);
    if (!parts) {
        return DeviceChange::NotFound;
    }
    std::uint8_t& device = message[parts->device];
    if (parts->deviceInLowNibble) {
        if (id > 0x0F) {
            return DeviceChange::OutOfRange;
        }
        device = static_cast<std::uint8_t>((device & 0xF0U) | id);
        return DeviceChange::Set;
    }
    if (device == 0x7F) {
        return DeviceChange::AllDevices;
    }
    device = id;
    return DeviceChange::Set;
}

bool MakeChecksumRight(std::vector<std::uint8_t>& message, int addressBytes) {
    const std::optional<MessageParts> parts = FindParts(message, addressBytes);
    if (!parts || !parts->checksum) {
        return false;
    }
    const std::span<const std::uint8_t> summed(message.data() + parts->summedFirst,
                                               *parts->checksum - parts->summedFirst);
    message[*parts->checksum] = Checksum(parts->checksumKind, summed);
    return true;
}

} // namespace tavrel::sysex
