// SPDX-License-Identifier: MIT
// The least a JACK client can do: one MIDI input port, a process callback that only looks at
// it, for as many seconds as given. What it costs in CPU is what JACK's wake-ups every
// period cost any client, the floor beside which a program's idle wait is measured.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstdlib>

#include <unistd.h>

namespace {

jack_port_t* input = nullptr;

int Process(jack_nframes_t frames, void* /*unused*/) {
    static_cast<void>(jack_midi_get_event_count(jack_port_get_buffer(input, frames)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned seconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 10U;
    jack_client_t* client = jack_client_open("idle", JackNoStartServer, nullptr);
    if (client == nullptr) {
        return 1;
    }
    input = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (input == nullptr || jack_set_process_callback(client, Process, nullptr) != 0 ||
        jack_activate(client) != 0) {
        return 1;
    }
    sleep(seconds);
    jack_client_close(client);
    return 0;
}
