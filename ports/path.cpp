// SPDX-License-Identifier: MIT
// Raw MIDI bytes through a path: a raw MIDI device, a terminal (serial line or pty), a FIFO.

#include "transports.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tavrel::ports {

namespace {

// An open descriptor; a terminal is kept in raw mode while it is open, at the speed it had,
// and given its settings back on close.
class Device {
public:
    Device(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Sets raw mode on a terminal, learns whether writing may raise SIGPIPE.
    bool Prepare(std::string& error);

    int Descriptor() const { return fd_; }
    bool Terminal() const { return saved_.has_value(); }
    bool Pipe() const { return pipe_; }
    bool Fifo() const { return fifo_; }
    const std::string& Path() const { return path_; }

    // Failure from errno after a call on the descriptor failed.
    std::string Failed(int error) const {
        if (error == EIO || error == EPIPE || error == ENODEV || error == ENXIO) {
            return path_ + " went away";
        }
        return path_ + ": " + std::strerror(error);
    }

private:
    std::string path_;
    int fd_;
    std::optional<termios> saved_;
    bool pipe_ = false;
    bool fifo_ = false;
};

Device::~Device() {
    if (saved_) {
        tcsetattr(fd_, TCSANOW, &*saved_);
    }
    close(fd_);
}

bool Device::Prepare(std::string& error) {
    struct stat status {};
    if (fstat(fd_, &status) == 0) {
        fifo_ = S_ISFIFO(status.st_mode);
        pipe_ = fifo_ || S_ISSOCK(status.st_mode);
    }
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) {
        return true; // not a terminal
    }
    termios raw = settings;
    // Bytes pass as they are: no echo, no line editing, no translation of CR or NL, no
    // signal characters, no flow-control characters. The speed stays as it was set.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
        error = "cannot set " + path_ + " to raw mode: " + std::strerror(errno);
        return false;
    }
    saved_ = settings;
    return true;
}

std::unique_ptr<Device> OpenDevice(const std::string& path, int flags, Direction direction,
                                   std::string& error) {
    const int fd = open(path.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int failure = errno;
        if (failure == ENXIO && direction == Direction::Out) {
            struct stat status {};
            if (stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
                error = "cannot send to " + path + ": it is a FIFO that nobody reads yet";
                return nullptr;
            }
        }
        error = "cannot open " + path + ": " + std::strerror(failure);
        return nullptr;
    }
    auto device = std::make_unique<Device>(path, fd);
    if (!device->Prepare(error)) {
        return nullptr;
    }
    return device;
}

// write(), without the SIGPIPE a pipe whose reader left would raise: the caller learns of
// that from EPIPE, and the program's own signal handling stays as it is.
ssize_t WriteQuietly(int fd, std::span<const std::uint8_t> bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    const int failure = errno;
    if (written < 0 && failure == EPIPE && !wasPending) {
        const timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = failure;
    return written;
}

class PathOutput final : public Output {
public:
    explicit PathOutput(std::unique_ptr<Device> device) : device_(std::move(device)) {}

    std::size_t Limit() const override { return SIZE_MAX; }
    bool ByteStream() const override { return true; }
    bool KeepsSpacing() const override { return false; }

    std::size_t Offer(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds) override {
        if (failure_ || bytes.empty()) {
            return 0;
        }
        const int fd = device_->Descriptor();
        const ssize_t written =
            device_->Pipe() ? WriteQuietly(fd, bytes) : write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            return static_cast<std::size_t>(written);
        }
        if (errno != EAGAIN && errno != EINTR) {
            failure_ = device_->Failed(errno);
        }
        return 0;
    }

    bool Drained() override {
        if (failure_) {
            return false;
        }
        // A terminal's driver still holds bytes the line has not sent; elsewhere what was
        // written has left the program.
        if (device_->Terminal() && tcdrain(device_->Descriptor()) != 0 && errno != EINTR) {
            failure_ = device_->Failed(errno);
            return false;
        }
        return true;
    }

    int Descriptor() const override { return device_->Descriptor(); }
    short Events() const override { return POLLOUT; }
    void Service() override {}
    std::optional<std::string> Failure() const override { return failure_; }

private:
    std::unique_ptr<Device> device_;
    std::optional<std::string> failure_;
};

class PathInput final : public Input {
public:
    explicit PathInput(std::unique_ptr<Device> device) : device_(std::move(device)) {}

    void Read(std::vector<std::uint8_t>& into, std::size_t max) override {
        std::uint8_t chunk[4096];
        while (!failure_ && max > 0) {
            const ssize_t got = read(device_->Descriptor(), chunk, std::min(max, sizeof chunk));
            if (got > 0) {
                into.insert(into.end(), chunk, chunk + got);
                max -= static_cast<std::size_t>(got);
                anyRead_ = true;
            } else if (got == 0) {
                // A FIFO reads as ended until its first writer comes; one that came and
                // went without a byte leaves it hung up, which would wake a poll forever.
                if (!device_->Fifo() || anyRead_ || HungUp()) {
                    failure_ = device_->Path() + " went away";
                }
                return;
            } else if (errno == EINTR) {
                continue;
            } else {
                if (errno != EAGAIN) {
                    failure_ = device_->Failed(errno);
                }
                return;
            }
        }
    }

    int Descriptor() const override { return device_->Descriptor(); }
    void Service() override {}
    std::optional<std::string> Failure() const override { return failure_; }

private:
    bool HungUp() const {
        pollfd wait = {device_->Descriptor(), POLLIN, 0};
        return poll(&wait, 1, 0) == 1 && (wait.revents & POLLHUP) != 0;
    }

    std::unique_ptr<Device> device_;
    std::optional<std::string> failure_;
    bool anyRead_ = false;
};

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

std::unique_ptr<Output> OpenPathOutput(const PortInfo& port, std::string& error) {
    std::unique_ptr<Device> device = OpenDevice(port.name, O_WRONLY, Direction::Out, error);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<PathOutput>(std::move(device));
}

std::unique_ptr<Input> OpenPathInput(const PortInfo& port, std::string& error) {
    std::unique_ptr<Device> device = OpenDevice(port.name, O_RDONLY, Direction::In, error);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<PathInput>(std::move(device));
}

void ListRawDevices(Listing& listing) {
    glob_t found{};
    if (glob("/dev/snd/midiC*D*", 0, nullptr, &found) != 0) {
        globfree(&found);
        return;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        const std::string path = found.gl_pathv[i];
        // /dev/snd/midiC<card>D<device>: the card's id names it as a client.
        const std::size_t card = path.rfind('C') + 1;
        const std::string number = path.substr(card, path.rfind('D') - card);
        std::string client = FirstLine("/proc/asound/card" + number + "/id");
        for (const Direction direction : {Direction::Out, Direction::In}) {
            listing.ports.push_back({path, Transport::Path, direction, client, {}});
        }
    }
    globfree(&found);
}

} // namespace tavrel::ports
