// SPDX-License-Identifier: MIT
// The plain JACK client that bench/ports_bench.sh holds tavrel-convert's sending against: it
// reads a .syx file whole, connects an output port of its own to the port named, and from the
// process callback writes as many whole messages each cycle as the port buffer takes, one
// frame apart from the cycle's start and the rest at its last frame (event times may repeat
// but not go back). It ends once the cycle that carried the last message is over, and says
// on standard output how many it wrote.
//   tavrel_jack_writer FILE PORT    (the server: JACK_DEFAULT_SERVER)
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

struct Span {
    std::size_t at;
    std::size_t size;
};

struct Writer {
    std::vector<std::uint8_t> bytes;
    std::vector<Span> messages; // read by the process thread once `go` is set
    jack_port_t* port = nullptr;
    std::atomic<bool> go{false};
    std::atomic<bool> stuck{false}; // a message larger than an empty buffer takes
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<std::size_t> next{0};           // the first message not yet written
    std::atomic<std::uint64_t> lastCycle{0};    // the cycle that wrote the last message
    std::atomic<std::uint64_t> busiestCycle{0}; // the most messages one cycle took
};

int Process(jack_nframes_t frames, void* data) {
    auto& w = *static_cast<Writer*>(data);
    const std::uint64_t cycle = w.cycles.load(std::memory_order_relaxed) + 1;
    void* const buffer = jack_port_get_buffer(w.port, frames);
    jack_midi_clear_buffer(buffer);
    if (w.go.load(std::memory_order_acquire)) {
        std::size_t next = w.next.load(std::memory_order_relaxed);
        std::uint64_t placed = 0;
        while (next < w.messages.size()) {
            const Span& message = w.messages[next];
            if (message.size > jack_midi_max_event_size(buffer)) {
                if (placed == 0) {
                    w.stuck.store(true);
                }
                break;
            }
            const auto offset =
                static_cast<jack_nframes_t>(std::min<std::uint64_t>(placed, frames - 1));
            jack_midi_data_t* const event = jack_midi_event_reserve(buffer, offset, message.size);
            if (event == nullptr) {
                break;
            }
            std::memcpy(event, w.bytes.data() + message.at, message.size);
            ++next;
            ++placed;
        }
        if (placed > 0) {
            w.lastCycle.store(cycle, std::memory_order_relaxed);
            w.busiestCycle.store(std::max(w.busiestCycle.load(std::memory_order_relaxed), placed),
                                 std::memory_order_relaxed);
        }
        w.next.store(next, std::memory_order_release);
    }
    w.cycles.store(cycle, std::memory_order_release);
    return 0;
}

bool Read(const char* path, Writer& w) {
    std::FILE* const file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        w.bytes.insert(w.bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return false;
    }
    // Whole messages only, F0 to F7, nothing between them: the bench's files are made so.
    std::size_t start = 0;
    for (std::size_t i = 0; i < w.bytes.size(); ++i) {
        const std::uint8_t byte = w.bytes[i];
        if (byte == 0xF0) {
            start = i;
        } else if (byte == 0xF7) {
            w.messages.push_back({start, i + 1 - start});
        }
    }
    return !w.messages.empty();
}

// Sleeps until the callback has counted up to `cycle`.
bool AwaitCycle(const Writer& w, std::uint64_t cycle) {
    for (int waited = 0; w.cycles.load(std::memory_order_acquire) < cycle; ++waited) {
        if (waited > 5000) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tavrel_jack_writer FILE PORT\n", stderr);
        return 2;
    }
    Writer w;
    if (!Read(argv[1], w)) {
        std::fprintf(stderr, "tavrel_jack_writer: no messages read from %s\n", argv[1]);
        return 2;
    }
    jack_client_t* const client = jack_client_open("jack_writer", JackNoStartServer, nullptr);
    if (client == nullptr) {
        std::fputs("tavrel_jack_writer: cannot reach the JACK server\n", stderr);
        return 2;
    }
    int status = 1;
    w.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (w.port != nullptr && jack_set_process_callback(client, &Process, &w) == 0 &&
        jack_activate(client) == 0) {
        if (jack_connect(client, jack_port_name(w.port), argv[2]) != 0) {
            std::fprintf(stderr, "tavrel_jack_writer: cannot connect to %s\n", argv[2]);
        } else if (!AwaitCycle(w, w.cycles.load() + 2)) {
            // The connection counts from the cycle after the server made it.
            std::fputs("tavrel_jack_writer: the server runs no cycles\n", stderr);
        } else {
            w.go.store(true, std::memory_order_release);
            while (w.next.load(std::memory_order_acquire) < w.messages.size() && !w.stuck.load()) {
                usleep(1000);
            }
            if (w.stuck.load()) {
                std::fputs("tavrel_jack_writer: a message is larger than the port buffer\n",
                           stderr);
            } else if (AwaitCycle(w, w.lastCycle.load() + 1)) {
                std::printf("tavrel_jack_writer: %zu messages, %zu bytes, at most %llu a cycle\n",
                            w.messages.size(), w.bytes.size(),
                            static_cast<unsigned long long>(w.busiestCycle.load()));
                status = 0;
            }
        }
        jack_deactivate(client);
    } else {
        std::fputs("tavrel_jack_writer: cannot make and activate the JACK port\n", stderr);
    }
    jack_client_close(client);
    return status;
}
