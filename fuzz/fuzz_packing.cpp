// SPDX-License-Identifier: MIT
// libFuzzer target of 8-bit data packed into 7-bit bytes: the first byte chooses the scheme,
// the rest is unpacked (refused exactly when the tests' model finds no data that packs into
// it, else the model's data, and packed back to the same bytes) and packed as 8-bit data
// (the model's bytes, unpacked back exactly). A disagreement stops the run.

#include "packing.h"
#include "packing_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using tavrel::model::PackingModel;
using tavrel::sysex::Packing;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s differs from the model\n", what);
    std::abort();
}

constexpr Packing Schemes[] = {Packing::SevenInEight, Packing::SevenInEightReversed,
                               Packing::Mcoded7, Packing::NibblesHighLow, Packing::NibblesLowHigh};
constexpr PackingModel Models[] = {PackingModel::HighBitsBit0, PackingModel::HighBitsBit6,
                                   PackingModel::HighBitsBit6, PackingModel::NibblesHighLow,
                                   PackingModel::NibblesLowHigh};

void CheckUnpack(std::span<const std::uint8_t> packed, Packing scheme, PackingModel model) {
    std::vector<std::uint8_t> out;
    const auto fault = tavrel::sysex::Unpack(packed, scheme, out);
    const auto expected = tavrel::model::ModelUnpack(packed, model);
    if (fault.has_value() == expected.has_value()) {
        Fail("whether the block is refused");
    }
    if (fault) {
        if (fault->offset >= packed.size() || fault->reason.empty()) {
            Fail("the offset of the fault");
        }
        return;
    }
    if (out != *expected) {
        Fail("the unpacked data");
    }
    std::vector<std::uint8_t> again;
    tavrel::sysex::Pack(out, scheme, again);
    if (!std::equal(again.begin(), again.end(), packed.begin(), packed.end())) {
        Fail("the data packed back");
    }
}

void CheckPack(std::span<const std::uint8_t> data, Packing scheme, PackingModel model) {
    std::vector<std::uint8_t> packed;
    tavrel::sysex::Pack(data, scheme, packed);
    if (packed != tavrel::model::ModelPack(data, model)) {
        Fail("the packed bytes");
    }
    std::vector<std::uint8_t> back;
    if (tavrel::sysex::Unpack(packed, scheme, back) ||
        !std::equal(back.begin(), back.end(), data.begin(), data.end())) {
        Fail("the round trip");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t choice = data[0] % std::size(Schemes);
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    CheckUnpack(rest, Schemes[choice], Models[choice]);
    CheckPack(rest, Schemes[choice], Models[choice]);
    return 0;
}
