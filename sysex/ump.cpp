// SPDX-License-Identifier: MIT
#include "ump.h"

#include <algorithm>
#include <cstdint>

namespace tavrel::sysex {

namespace {

enum Status : std::uint32_t { Complete = 0, Begin = 1, Continue = 2, Last = 3 };

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        word = word << 8U | (at + i < bytes.size() ? bytes[at + i] : 0U);
    }
    return word;
}

std::uint32_t PacketStatus(std::size_t at, std::size_t count, std::size_t size) {
    const bool first = at == 0;
    const bool last = at + count >= size;
    return first && last ? Complete : first ? Begin : last ? Last : Continue;
}

// The 8-bit payload: the manufacturer id in two bytes, 00 nn or (xx | 80) yy.
bool Payload8(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& payload,
              std::string& reason) {
    payload.clear();
    if (data.empty()) {
        return true;
    }
    if (data[0] != 0) {
        payload = {0, data[0]};
        payload.insert(payload.end(), data.begin() + 1, data.end());
        return true;
    }
    if (data.size() < 3) {
        reason = "the manufacturer id 00 needs two more bytes";
        return false;
    }
    payload = {static_cast<std::uint8_t>(data[1] | 0x80U), data[2]};
    payload.insert(payload.end(), data.begin() + 3, data.end());
    return true;
}

} // namespace

std::size_t UmpWords(std::uint32_t first) {
    static constexpr std::uint8_t sizes[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    return sizes[first >> 28U];
}

bool ToUmp(std::span<const std::uint8_t> message,
           std::span<const std::pair<std::size_t, std::uint8_t>> realTime,
           const UmpSettings& settings, UmpPackets& out, std::string& reason) {
    // The data bytes, F0 and F7 left out.
    std::span<const std::uint8_t> data = message.subspan(message.empty() ? 0 : 1);
    if (!data.empty() && data.back() == 0xF7U) {
        data = data.first(data.size() - 1);
    }
    std::vector<std::uint8_t> payload;
    if (settings.data128 && !Payload8(data, payload, reason)) {
        return false;
    }
    const std::span<const std::uint8_t> bytes =
        settings.data128 ? std::span<const std::uint8_t>(payload) : data;
    const std::size_t width = settings.data128 ? 13 : 6;
    // Where a real-time byte stood, as the packed bytes before it: with 8-bit data the
    // manufacturer id is rewritten, so its bytes count as the two they become.
    const bool longId = !data.empty() && data[0] == 0;
    const auto packedBefore = [&](std::size_t index) {
        const std::size_t k = index == 0 ? 0 : index - 1;
        if (!settings.data128 || k == 0) {
            return k;
        }
        return longId ? (k < 3 ? std::size_t{2} : k - 1) : k + 1;
    };
    std::size_t next = 0;
    const auto realTimeUpTo = [&](std::size_t packed) {
        for (; next < realTime.size() && packedBefore(realTime[next].first) <= packed; ++next) {
            out.words.push_back(0x10000000U | settings.group << 24U |
                                std::uint32_t{realTime[next].second} << 16U);
            out.sizes.push_back(1);
        }
    };
    // Real-time bytes before the first data byte come first.
    realTimeUpTo(0);
    std::size_t at = 0;
    do {
        const std::size_t count = std::min(width, bytes.size() - at);
        const std::uint32_t status = PacketStatus(at, count, bytes.size());
        const std::span<const std::uint8_t> body = bytes.subspan(at, count);
        if (settings.data128) {
            out.words.push_back(0x50000000U | settings.group << 24U | status << 20U |
                                static_cast<std::uint32_t>(count + 1) << 16U |
                                settings.streamId << 8U | (body.empty() ? 0U : body[0]));
            for (std::size_t w = 0; w < 3; ++w) {
                out.words.push_back(Word(body, 1 + 4 * w));
            }
            out.sizes.push_back(4);
        } else {
            out.words.push_back(0x30000000U | settings.group << 24U | status << 20U |
                                static_cast<std::uint32_t>(count) << 16U | Word(body, 0) >> 16U);
            out.words.push_back(Word(body, 2));
            out.sizes.push_back(2);
        }
        at += count;
        realTimeUpTo(at);
    } while (at < bytes.size());
    // Those after the last data byte, before F7.
    realTimeUpTo(SIZE_MAX);
    return true;
}

} // namespace tavrel::sysex
