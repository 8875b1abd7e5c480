// SPDX-License-Identifier: MIT
// The ALSA sequencer: a client of ours with one port, connected to the port named, sending
// each message as SysEx events of at most 256 bytes and turning what arrives back into MIDI
// bytes.

#include "library.h"
#include "transports.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <poll.h>

namespace tavrel::ports {

namespace {

// A receiver joins SysEx events back into one message; 256 bytes is what the raw MIDI
// devices of the kernel hand over at a time, and what every receiver takes.
constexpr std::size_t EventBytes = 256;

struct AlsaApi {
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
    decltype(&snd_seq_open) open = nullptr;
    decltype(&snd_seq_close) close = nullptr;
    decltype(&snd_seq_set_client_name) setClientName = nullptr;
    decltype(&snd_seq_client_id) clientId = nullptr;
    decltype(&snd_seq_create_simple_port) createPort = nullptr;
    decltype(&snd_seq_connect_to) connectTo = nullptr;
    decltype(&snd_seq_connect_from) connectFrom = nullptr;
    decltype(&snd_seq_poll_descriptors) pollDescriptors = nullptr;
    decltype(&snd_seq_event_output) eventOutput = nullptr;
    decltype(&snd_seq_drain_output) drainOutput = nullptr;
    decltype(&snd_seq_sync_output_queue) syncOutputQueue = nullptr;
    decltype(&snd_seq_event_input) eventInput = nullptr;
    decltype(&snd_seq_client_info_malloc) clientInfoMalloc = nullptr;
    decltype(&snd_seq_client_info_free) clientInfoFree = nullptr;
    decltype(&snd_seq_client_info_set_client) clientInfoSetClient = nullptr;
    decltype(&snd_seq_client_info_get_client) clientInfoClient = nullptr;
    decltype(&snd_seq_client_info_get_name) clientInfoName = nullptr;
    decltype(&snd_seq_query_next_client) nextClient = nullptr;
    decltype(&snd_seq_port_info_malloc) portInfoMalloc = nullptr;
    decltype(&snd_seq_port_info_free) portInfoFree = nullptr;
    decltype(&snd_seq_port_info_set_client) portInfoSetClient = nullptr;
    decltype(&snd_seq_port_info_set_port) portInfoSetPort = nullptr;
    decltype(&snd_seq_port_info_get_port) portInfoPort = nullptr;
    decltype(&snd_seq_port_info_get_name) portInfoName = nullptr;
    decltype(&snd_seq_port_info_get_capability) portInfoCapability = nullptr;
    decltype(&snd_seq_query_next_port) nextPort = nullptr;
    decltype(&snd_midi_event_new) midiEventNew = nullptr;
    decltype(&snd_midi_event_free) midiEventFree = nullptr;
    decltype(&snd_midi_event_no_status) midiEventNoStatus = nullptr;
    decltype(&snd_midi_event_decode) midiEventDecode = nullptr;
};

void Quiet(const char*, int, const char*, int, const char*, ...) {}

void BindSequencer(Library& library, AlsaApi& alsa) {
    library.Bind(alsa.setErrorHandler, "snd_lib_error_set_handler");
    library.Bind(alsa.open, "snd_seq_open");
    library.Bind(alsa.close, "snd_seq_close");
    library.Bind(alsa.setClientName, "snd_seq_set_client_name");
    library.Bind(alsa.clientId, "snd_seq_client_id");
    library.Bind(alsa.createPort, "snd_seq_create_simple_port");
    library.Bind(alsa.connectTo, "snd_seq_connect_to");
    library.Bind(alsa.connectFrom, "snd_seq_connect_from");
    library.Bind(alsa.pollDescriptors, "snd_seq_poll_descriptors");
    library.Bind(alsa.eventOutput, "snd_seq_event_output");
    library.Bind(alsa.drainOutput, "snd_seq_drain_output");
    library.Bind(alsa.syncOutputQueue, "snd_seq_sync_output_queue");
    library.Bind(alsa.eventInput, "snd_seq_event_input");
    library.Bind(alsa.midiEventNew, "snd_midi_event_new");
    library.Bind(alsa.midiEventFree, "snd_midi_event_free");
    library.Bind(alsa.midiEventNoStatus, "snd_midi_event_no_status");
    library.Bind(alsa.midiEventDecode, "snd_midi_event_decode");
}

void BindQueries(Library& library, AlsaApi& alsa) {
    library.Bind(alsa.clientInfoMalloc, "snd_seq_client_info_malloc");
    library.Bind(alsa.clientInfoFree, "snd_seq_client_info_free");
    library.Bind(alsa.clientInfoSetClient, "snd_seq_client_info_set_client");
    library.Bind(alsa.clientInfoClient, "snd_seq_client_info_get_client");
    library.Bind(alsa.clientInfoName, "snd_seq_client_info_get_name");
    library.Bind(alsa.nextClient, "snd_seq_query_next_client");
    library.Bind(alsa.portInfoMalloc, "snd_seq_port_info_malloc");
    library.Bind(alsa.portInfoFree, "snd_seq_port_info_free");
    library.Bind(alsa.portInfoSetClient, "snd_seq_port_info_set_client");
    library.Bind(alsa.portInfoSetPort, "snd_seq_port_info_set_port");
    library.Bind(alsa.portInfoPort, "snd_seq_port_info_get_port");
    library.Bind(alsa.portInfoName, "snd_seq_port_info_get_name");
    library.Bind(alsa.portInfoCapability, "snd_seq_port_info_get_capability");
    library.Bind(alsa.nextPort, "snd_seq_query_next_port");
}

const AlsaApi* Load() {
    static Library library("libasound.so.2");
    static AlsaApi alsa;
    BindSequencer(library, alsa);
    BindQueries(library, alsa);
    if (!library.Complete()) {
        return nullptr;
    }
    // alsa-lib reports a missing device on standard error itself unless told otherwise.
    alsa.setErrorHandler(Quiet);
    return &alsa;
}

const AlsaApi* Alsa() {
    static const AlsaApi* const alsa = Load();
    return alsa;
}

std::string Describe(int error) {
    return std::strerror(error < 0 ? -error : error);
}

// "20:0", as a port's name is listed.
std::optional<snd_seq_addr_t> Address(std::string_view name) {
    const std::size_t colon = name.find(':');
    unsigned client = 0;
    unsigned port = 0;
    const char* const end = name.data() + name.size();
    if (colon == std::string_view::npos ||
        std::from_chars(name.data(), name.data() + colon, client).ptr != name.data() + colon ||
        std::from_chars(name.data() + colon + 1, end, port).ptr != end || client > 255 ||
        port > 255) {
        return std::nullopt;
    }
    return snd_seq_addr_t{static_cast<unsigned char>(client), static_cast<unsigned char>(port)};
}

// A sequencer client of ours with its one port, connected with the target.
class Sequencer {
public:
    Sequencer(const AlsaApi& alsa, snd_seq_t* seq) : alsa_(alsa), seq_(seq) {}
    ~Sequencer() { alsa_.close(seq_); }
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    bool Connect(const PortInfo& port, Direction direction, std::string& error);

    const AlsaApi& Api() const { return alsa_; }
    snd_seq_t* Handle() const { return seq_; }
    int Port() const { return port_; }
    int Descriptor() const { return fd_; }
    snd_seq_addr_t Target() const { return target_; }
    const std::string& TargetName() const { return name_; }

    // Reads what has come; handle gets each event but the announcements, which set
    // Failure() when the target went away.
    template <typename Visit> void Pump(Visit visit);
    const std::optional<std::string>& Failure() const { return failure_; }
    void Fail(std::string failure) {
        if (!failure_) {
            failure_ = std::move(failure);
        }
    }

private:
    bool Announced(const snd_seq_event_t& event);

    const AlsaApi& alsa_;
    snd_seq_t* seq_;
    int port_ = -1;
    int fd_ = -1;
    snd_seq_addr_t target_{};
    std::string name_;
    std::optional<std::string> failure_;
};

std::unique_ptr<Sequencer> OpenSequencer(std::string& error) {
    const AlsaApi* const alsa = Alsa();
    if (alsa == nullptr) {
        error = "not installed (no libasound.so.2)";
        return nullptr;
    }
    snd_seq_t* seq = nullptr;
    if (const int opened = alsa->open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        opened < 0) {
        error = "no sequencer (/dev/snd/seq: " + Describe(opened) + ")";
        return nullptr;
    }
    alsa->setClientName(seq, ClientName);
    return std::make_unique<Sequencer>(*alsa, seq);
}

bool Sequencer::Connect(const PortInfo& port, Direction direction, std::string& error) {
    const std::optional<snd_seq_addr_t> target = Address(port.name);
    if (!target) {
        error = "not a port number (client:port)";
        return false;
    }
    target_ = *target;
    name_ = port.name;
    const bool sending = direction == Direction::Out;
    const unsigned caps = sending ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                  : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    port_ = alsa_.createPort(seq_, sending ? "out" : "in", caps,
                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0) {
        error = "cannot make a port of ours: " + Describe(port_);
        return false;
    }
    const int connected = sending ? alsa_.connectTo(seq_, port_, target_.client, target_.port)
                                  : alsa_.connectFrom(seq_, port_, target_.client, target_.port);
    if (connected < 0) {
        error = Describe(connected);
        return false;
    }
    // The system's announcements say when the target goes away.
    alsa_.connectFrom(seq_, port_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    pollfd descriptor{};
    if (alsa_.pollDescriptors(seq_, &descriptor, 1, POLLIN | POLLOUT) != 1) {
        error = "the sequencer gives no descriptor to wait on";
        return false;
    }
    fd_ = descriptor.fd;
    return true;
}

bool Sequencer::Announced(const snd_seq_event_t& event) {
    if (event.source.client != SND_SEQ_CLIENT_SYSTEM) {
        return false;
    }
    const snd_seq_addr_t& gone = event.data.addr;
    if ((event.type == SND_SEQ_EVENT_PORT_EXIT && gone.client == target_.client &&
         gone.port == target_.port) ||
        (event.type == SND_SEQ_EVENT_CLIENT_EXIT && gone.client == target_.client)) {
        Fail("port " + name_ + " went away");
    }
    return true;
}

template <typename Visit> void Sequencer::Pump(Visit visit) {
    for (;;) {
        snd_seq_event_t* event = nullptr;
        const int got = alsa_.eventInput(seq_, &event);
        if (got == -EAGAIN || got == -EINTR) {
            return;
        }
        if (got == -ENOSPC) {
            Fail("bytes lost: they came faster than they were read");
            continue;
        }
        if (got < 0 || event == nullptr) {
            Fail("reading from ALSA port " + name_ + " failed: " + Describe(got));
            return;
        }
        if (!Announced(*event)) {
            visit(*event);
        }
    }
}

class AlsaOutput final : public Output {
public:
    explicit AlsaOutput(std::unique_ptr<Sequencer> seq) : seq_(std::move(seq)) {}

    std::size_t Limit() const override { return SIZE_MAX; }
    bool ByteStream() const override { return false; }
    bool KeepsSpacing() const override { return false; }

    std::size_t Offer(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds) override {
        Service();
        if (!pending_.empty() || bytes.empty() || seq_->Failure()) {
            return 0;
        }
        pending_.assign(bytes.begin(), bytes.end());
        sent_ = 0;
        Push();
        return bytes.size();
    }

    bool Drained() override {
        Service();
        if (!pending_.empty() || seq_->Failure() || !flushed_) {
            return false;
        }
        const int synced = seq_->Api().syncOutputQueue(seq_->Handle());
        if (synced < 0 && synced != -EAGAIN) {
            seq_->Fail("sending to ALSA port " + seq_->TargetName() +
                       " failed: " + Describe(synced));
        }
        return synced >= 0;
    }

    int Descriptor() const override { return seq_->Descriptor(); }
    short Events() const override {
        return static_cast<short>(POLLIN | (pending_.empty() && flushed_ ? 0 : POLLOUT));
    }
    // Reads the announcements, which say whether the target went away, and goes on with the
    // pending message: the caller may poll us only while it waits for room.
    void Service() override {
        seq_->Pump([](const snd_seq_event_t&) {});
        Push();
    }
    std::optional<std::string> Failure() const override { return seq_->Failure(); }

private:
    // Hands the sequencer what it takes of the pending message, then flushes its buffer.
    void Push();

    std::unique_ptr<Sequencer> seq_;
    std::vector<std::uint8_t> pending_;
    std::size_t sent_ = 0;
    bool flushed_ = true;
};

void AlsaOutput::Push() {
    const AlsaApi& alsa = seq_->Api();
    while (sent_ < pending_.size() && !seq_->Failure()) {
        const std::size_t size = std::min(EventBytes, pending_.size() - sent_);
        snd_seq_event_t event{};
        event.type = SND_SEQ_EVENT_SYSEX;
        event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        event.queue = SND_SEQ_QUEUE_DIRECT;
        event.source.port = static_cast<unsigned char>(seq_->Port());
        event.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
        event.dest.port = SND_SEQ_ADDRESS_UNKNOWN;
        event.data.ext.len = static_cast<unsigned>(size);
        event.data.ext.ptr = pending_.data() + sent_;
        const int put = alsa.eventOutput(seq_->Handle(), &event);
        if (put == -EAGAIN) {
            break;
        }
        if (put < 0) {
            seq_->Fail("sending to ALSA port " + seq_->TargetName() + " failed: " + Describe(put));
            return;
        }
        sent_ += size;
    }
    if (sent_ == pending_.size()) {
        pending_.clear();
        sent_ = 0;
    }
    const int left = alsa.drainOutput(seq_->Handle());
    if (left < 0 && left != -EAGAIN) {
        seq_->Fail("sending to ALSA port " + seq_->TargetName() + " failed: " + Describe(left));
    }
    flushed_ = left == 0;
}

class AlsaInput final : public Input {
public:
    AlsaInput(std::unique_ptr<Sequencer> seq, snd_midi_event_t* decoder)
        : seq_(std::move(seq)), decoder_(decoder) {}
    ~AlsaInput() override { seq_->Api().midiEventFree(decoder_); }
    AlsaInput(const AlsaInput&) = delete;
    AlsaInput& operator=(const AlsaInput&) = delete;

    void Read(std::vector<std::uint8_t>& into, std::size_t max) override {
        if (received_.size() < max) {
            Service();
        }
        const std::size_t count = std::min(max, received_.size());
        into.insert(into.end(), received_.begin(), received_.begin() + static_cast<long>(count));
        received_.erase(received_.begin(), received_.begin() + static_cast<long>(count));
    }

    int Descriptor() const override { return seq_->Descriptor(); }
    void Service() override {
        seq_->Pump([this](const snd_seq_event_t& event) { Take(event); });
    }
    std::optional<std::string> Failure() const override { return seq_->Failure(); }

private:
    void Take(const snd_seq_event_t& event);

    std::unique_ptr<Sequencer> seq_;
    snd_midi_event_t* decoder_;
    std::vector<std::uint8_t> received_;
};

void AlsaInput::Take(const snd_seq_event_t& event) {
    if (event.source.client != seq_->Target().client || event.source.port != seq_->Target().port) {
        return;
    }
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        // A message comes in parts; each is its bytes as they are.
        const auto* const data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
        received_.insert(received_.end(), data, data + event.data.ext.len);
        return;
    }
    unsigned char bytes[16];
    const long size = seq_->Api().midiEventDecode(decoder_, bytes, sizeof bytes, &event);
    if (size > 0) {
        received_.insert(received_.end(), bytes, bytes + size);
    }
}

} // namespace

std::unique_ptr<Output> OpenAlsaOutput(const PortInfo& port, std::string& error) {
    std::unique_ptr<Sequencer> seq = OpenSequencer(error);
    if (!seq || !seq->Connect(port, Direction::Out, error)) {
        error = "cannot send to ALSA port " + port.name + ": " + error;
        return nullptr;
    }
    return std::make_unique<AlsaOutput>(std::move(seq));
}

std::unique_ptr<Input> OpenAlsaInput(const PortInfo& port, std::string& error) {
    std::unique_ptr<Sequencer> seq = OpenSequencer(error);
    if (!seq || !seq->Connect(port, Direction::In, error)) {
        error = "cannot receive from ALSA port " + port.name + ": " + error;
        return nullptr;
    }
    snd_midi_event_t* decoder = nullptr;
    if (seq->Api().midiEventNew(EventBytes, &decoder) < 0) {
        error = "cannot receive from " + port.name + ": out of memory";
        return nullptr;
    }
    // Every message with its status byte: the bytes are framed again by whoever reads them.
    seq->Api().midiEventNoStatus(decoder, 1);
    return std::make_unique<AlsaInput>(std::move(seq), decoder);
}

void ListAlsa(Listing& listing) {
    std::string error;
    const std::unique_ptr<Sequencer> seq = OpenSequencer(error);
    if (!seq) {
        listing.absent.push_back("ALSA: " + error);
        return;
    }
    const AlsaApi& alsa = seq->Api();
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    if (alsa.clientInfoMalloc(&client) < 0 || alsa.portInfoMalloc(&port) < 0) {
        alsa.clientInfoFree(client);
        listing.absent.push_back("ALSA: out of memory");
        return;
    }
    const int own = alsa.clientId(seq->Handle());
    alsa.clientInfoSetClient(client, -1);
    while (alsa.nextClient(seq->Handle(), client) >= 0) {
        const int number = alsa.clientInfoClient(client);
        if (number == SND_SEQ_CLIENT_SYSTEM || number == own) {
            continue;
        }
        alsa.portInfoSetClient(port, number);
        alsa.portInfoSetPort(port, -1);
        while (alsa.nextPort(seq->Handle(), port) >= 0) {
            const unsigned caps = alsa.portInfoCapability(port);
            const std::string name =
                std::to_string(number) + ':' + std::to_string(alsa.portInfoPort(port));
            const auto add = [&](unsigned wanted, Direction direction) {
                if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) == 0 && (caps & wanted) == wanted) {
                    listing.ports.push_back({name, Transport::Alsa, direction,
                                             alsa.clientInfoName(client), alsa.portInfoName(port)});
                }
            };
            add(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, Direction::Out);
            add(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, Direction::In);
        }
    }
    alsa.portInfoFree(port);
    alsa.clientInfoFree(client);
}

} // namespace tavrel::ports
