// SPDX-License-Identifier: MIT
#pragma once

// 8-bit data in 7-bit bytes written a second time, byte by byte from the layout's picture
// rather than group by group, for the tests and the fuzz target to compare with.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrel::model {

enum class PackingModel { HighBitsBit0, HighBitsBit6, NibblesHighLow, NibblesLowHigh };

// Data byte k sits in group k / 7 at place k % 7: its low 7 bits at 8 * group + 1 + place,
// its high bit in the group's first byte, at bit place (bit 0) or 6 - place (bit 6).
inline std::vector<std::uint8_t> ModelPack(std::span<const std::uint8_t> data,
                                           PackingModel scheme) {
    std::vector<std::uint8_t> out;
    if (scheme == PackingModel::NibblesHighLow || scheme == PackingModel::NibblesLowHigh) {
        for (const std::uint8_t b : data) {
            const int high = b / 16;
            const int low = b % 16;
            out.push_back(
                static_cast<std::uint8_t>(scheme == PackingModel::NibblesHighLow ? high : low));
            out.push_back(
                static_cast<std::uint8_t>(scheme == PackingModel::NibblesHighLow ? low : high));
        }
        return out;
    }
    const std::size_t groups = (data.size() + 6) / 7;
    out.assign(data.size() + groups, 0);
    for (std::size_t k = 0; k < data.size(); ++k) {
        const std::size_t group = k / 7;
        const std::size_t place = k % 7;
        out[8 * group + 1 + place] = static_cast<std::uint8_t>(data[k] % 128);
        const int bit = scheme == PackingModel::HighBitsBit0 ? static_cast<int>(place)
                                                             : 6 - static_cast<int>(place);
        if (data[k] >= 128) {
            out[8 * group] = static_cast<std::uint8_t>(out[8 * group] + (1 << bit));
        }
    }
    return out;
}

// The data packed carries, or nothing when no data packs into it: ModelPack's inverse, found
// by unpacking what it can and packing it again.
inline std::optional<std::vector<std::uint8_t>> ModelUnpack(std::span<const std::uint8_t> packed,
                                                            PackingModel scheme) {
    std::vector<std::uint8_t> data;
    if (scheme == PackingModel::NibblesHighLow || scheme == PackingModel::NibblesLowHigh) {
        for (std::size_t i = 0; i + 1 < packed.size(); i += 2) {
            const int first = packed[i];
            const int second = packed[i + 1];
            data.push_back(static_cast<std::uint8_t>(scheme == PackingModel::NibblesHighLow
                                                         ? first * 16 + second % 16
                                                         : second * 16 + first % 16));
        }
    } else {
        for (std::size_t i = 0; i < packed.size(); ++i) {
            if (i % 8 == 0) {
                continue;
            }
            const std::size_t place = i % 8 - 1;
            const int bit = scheme == PackingModel::HighBitsBit0 ? static_cast<int>(place)
                                                                 : 6 - static_cast<int>(place);
            const int high = (packed[i - i % 8] >> bit) & 1;
            data.push_back(static_cast<std::uint8_t>(packed[i] % 128 + 128 * high));
        }
    }
    const std::vector<std::uint8_t> again = ModelPack(data, scheme);
    if (again.size() != packed.size() || !std::equal(again.begin(), again.end(), packed.begin())) {
        return std::nullopt;
    }
    return data;
}

} // namespace tavrel::model
