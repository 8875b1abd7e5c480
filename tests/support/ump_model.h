// SPDX-License-Identifier: MIT
#pragma once

// A model of SysEx in Universal MIDI Packets, for the tests: packets built byte by byte into
// 16-byte slots as the packet layouts are drawn (Data 64: 3g sn d d | d d d d; Data 128:
// 5g sn id d | d d d d | d d d d | d d d d), written apart from the library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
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

// Packets read back, as events in order: "M g: F0 .. F7 T" for a message (U when cut short),
// "P g p" for a problem said of packet p (counted from 0) of group g.
inline std::string Hex2(int byte) {
    const char* digits = "0123456789ABCDEF";
    return {digits[byte >> 4 & 15], digits[byte & 15]};
}

struct OpenMessage {
    std::vector<int> bytes;
    std::uint64_t packet = 0;
    bool bad = false;
};

inline void Give(std::string& events, int group, const OpenMessage& open, bool ended) {
    if (open.bad) {
        return;
    }
    events += "M ";
    events += std::to_string(group);
    events += ":";
    for (const int byte : open.bytes) {
        events += " ";
        events += Hex2(byte);
    }
    events += ended ? " T\n" : " U\n";
}

inline std::string Decode(const std::vector<std::uint32_t>& words, int onlyGroup) {
    static const std::size_t sizes[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    std::string events;
    std::map<int, OpenMessage> open;
    const auto problem = [&](int group, std::uint64_t packet) {
        events += "P ";
        events += std::to_string(group);
        events += " ";
        events += std::to_string(packet);
        events += "\n";
    };
    std::uint64_t packet = 0;
    for (std::size_t i = 0; i < words.size() && i + sizes[words[i] >> 28] <= words.size();
         i += sizes[words[i] >> 28]) {
        std::vector<int> b;
        for (std::size_t w = 0; w < sizes[words[i] >> 28]; ++w) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                b.push_back(static_cast<int>(words[i + w] >> shift & 0xFF));
            }
        }
        const std::uint64_t p = packet++;
        const int type = b[0] >> 4, group = b[0] & 15, status = b[1] >> 4, count = b[1] & 15;
        const bool eightBit = type == 5;
        if ((type != 3 && type != 5) || status > 3 || (onlyGroup >= 0 && group != onlyGroup)) {
            continue;
        }
        const int key = eightBit ? 16 + group * 256 + b[2] : group;
        if (eightBit ? count < 1 || count > 14 : count > 6) {
            problem(group, p);
            if (open.count(key) != 0) {
                Give(events, group, open[key], false);
                open.erase(key);
            }
            continue;
        }
        const std::vector<int> data(b.begin() + (eightBit ? 3 : 2),
                                    b.begin() + (eightBit ? 3 + count - 1 : 2 + count));
        const bool starts = status <= 1;
        if (starts && open.count(key) != 0) {
            problem(group, open[key].packet);
            Give(events, group, open[key], false);
            open.erase(key);
        }
        if (!starts && open.count(key) == 0) {
            problem(group, p);
            continue;
        }
        if (starts) {
            open[key] = OpenMessage{{0xF0}, p, false};
        }
        OpenMessage& message = open[key];
        const bool first = message.bytes.size() == 1;
        for (std::size_t j = 0; j < data.size(); ++j) {
            int byte = data[j];
            if (eightBit && first && j == 0 && data.size() >= 2 && byte >= 0x80) {
                message.bytes.push_back(0);
                byte -= 0x80;
            } else if (eightBit && first && j == 0 && data.size() >= 2 && byte == 0) {
                continue;
            }
            if (byte > 0x7F && !message.bad) {
                problem(group, p);
                message.bad = true;
            }
            message.bytes.push_back(byte);
        }
        if (status == 0 || status == 3) {
            message.bytes.push_back(0xF7);
            Give(events, group, message, true);
            open.erase(key);
        }
    }
    for (const auto& [key, message] : open) {
        const int group = key < 16 ? key : (key - 16) / 256;
        problem(group, message.packet);
        Give(events, group, message, false);
    }
    return events;
}

} // namespace ump_model
