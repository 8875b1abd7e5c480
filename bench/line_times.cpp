// SPDX-License-Identifier: MIT
// Stamps each line of standard input with the CLOCK_MONOTONIC time, in microseconds, at
// which the read that completed it returned: "MICROSECONDS LINE" on standard output, written
// once the input ends, or COUNT lines have come, so that writing does not delay the reads.
//   tavrel_line_times [COUNT] < lines
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

std::int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

} // namespace

int main(int argc, char** argv) {
    // 0: until the input ends.
    const auto count = static_cast<std::size_t>(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0);
    const auto enough = [count](std::size_t lines) { return count > 0 && lines >= count; };
    std::vector<std::pair<std::int64_t, std::string>> lines;
    std::string current;
    char chunk[65536];
    while (!enough(lines.size())) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const std::int64_t now = NowUs();
        for (ssize_t i = 0; i < got && !enough(lines.size()); ++i) {
            if (chunk[i] == '\n') {
                lines.emplace_back(now, std::move(current));
                current.clear();
            } else {
                current += chunk[i];
            }
        }
    }
    for (const auto& [time, text] : lines) {
        std::printf("%lld %s\n", static_cast<long long>(time), text.c_str());
    }
    if (!enough(lines.size()) && !current.empty()) {
        std::fputs("tavrel_line_times: the input ended inside a line\n", stderr);
        return 1;
    }
    return 0;
}
