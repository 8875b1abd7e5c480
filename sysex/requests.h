// SPDX-License-Identifier: MIT
#pragma once

// Requests and their answers: which of the messages a device sends back answer the ones
// sent to it. An identity request is answered by identity replies; a Roland RQ1 by DT1
// messages of the same model and device id that lie inside the range it asked for, and it
// is answered once that range is covered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrel::sysex {

struct Request {
    enum class Kind { Identity, RolandData };
    Kind kind = Kind::Identity;
    // RolandData: the device id, the model id and the range asked for, as 7-bit numbers.
    std::uint8_t device = 0;
    std::vector<std::uint8_t> model;
    std::size_t width = 0; // address bytes
    std::uint64_t first = 0;
    std::uint64_t size = 0;
};

// The request a whole message (F0 … F7) makes, if it is one of those known.
std::optional<Request> ReadRequest(std::span<const std::uint8_t> message);

// What has been asked and what of it has come back.
class Answers {
public:
    void Add(const Request& request);
    bool Empty() const { return requests_.empty(); }

    // Whether message answers one of the requests; a DT1 that does also counts towards its
    // range.
    bool Take(std::span<const std::uint8_t> message);

    // Every request has a range (RQ1s only) and each is covered whole.
    bool Complete() const;

private:
    struct Asked {
        Request request;
        // Parts of the range that have come back, [first, end), sorted, apart.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    };
    static void Cover(Asked& asked, std::uint64_t first, std::uint64_t end);

    std::vector<Asked> requests_;
};

} // namespace tavrel::sysex
