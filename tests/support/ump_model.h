// SPDX-License-Identifier: MIT
#pragma once

// A model of SysEx in Universal MIDI Packets, for the tests: packets built byte by byte into
// 16-byte slots as the packet layouts are drawn (Data 64: 3g sn d d | d d d d; Data 128:
// 5g sn id d | d d d d | d d d d | d d d d), written apart from the library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ump_model {

using Packet = std::vector<std::uint32_t>;

inline Packet Words(const std::vector<std::uint8_t>& bytes) {
    Packet words;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        words.push_back(std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                        std::uint32_t{bytes[i + 2]} << 8 | bytes[i + 3]);
    }
    return words;
}

// data: the bytes between F0 and F7; realTime: (data bytes before it, byte).
inline std::vector<Packet> Encode(const std::vector<std::uint8_t>& data,
                                  const std::vector<std::pair<std::size_t, std::uint8_t>>& realTime,
                                  int group, bool eightBit, int stream) {
    std::vector<std::uint8_t> payload = data;
    // Where each data byte went in the payload, to place the real-time bytes.
    std::vector<std::size_t> placed(data.size() + 1);
    for (std::size_t i = 0; i <= data.size(); ++i) {
        placed[i] = i;
    }
    if (eightBit && !data.empty()) {
        if (data[0] == 0) {
            payload = {static_cast<std::uint8_t>(0x80 | data[1]), data[2]};
            payload.insert(payload.end(), data.begin() + 3, data.end());
            for (std::size_t i = 1; i <= data.size(); ++i) {
                placed[i] = i < 3 ? 2 : i - 1;
            }
        } else {
            payload.insert(payload.begin(), 0);
            for (std::size_t i = 1; i <= data.size(); ++i) {
                placed[i] = i + 1;
            }
        }
    }
    const std::size_t room = eightBit ? 13 : 6;
    const std::size_t count = payload.empty() ? 1 : (payload.size() + room - 1) / room;
    std::vector<Packet> packets;
    std::size_t nextRealTime = 0;
    const auto realTimeUpTo = [&](std::size_t packed) {
        while (nextRealTime < realTime.size() && placed[realTime[nextRealTime].first] <= packed) {
            packets.push_back({0x10000000U | std::uint32_t(group) << 24 |
                               std::uint32_t{realTime[nextRealTime].second} << 16});
            ++nextRealTime;
        }
    };
    realTimeUpTo(0);
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t from = p * room;
        const std::size_t n = std::min(room, payload.size() - from);
        const int status = count == 1 ? 0 : p == 0 ? 1 : p + 1 == count ? 3 : 2;
        std::vector<std::uint8_t> slot(eightBit ? 16 : 8, 0);
        slot[0] = static_cast<std::uint8_t>((eightBit ? 0x50 : 0x30) | group);
        slot[1] = static_cast<std::uint8_t>(status << 4 | int(eightBit ? n + 1 : n));
        std::size_t at = 2;
        if (eightBit) {
            slot[at++] = static_cast<std::uint8_t>(stream);
        }
        for (std::size_t i = 0; i < n; ++i) {
            slot[at++] = payload[from + i];
        }
        packets.push_back(Words(slot));
        realTimeUpTo(from + n);
    }
    realTimeUpTo(SIZE_MAX - 1);
    return packets;
}

} // namespace ump_model
