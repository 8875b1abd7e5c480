// SPDX-License-Identifier: MIT
// Raw MIDI bytes through a path: a pty pair stands in for a serial line, a FIFO for a pipe
// to another program. The test holds the other side and checks what crossed it.

#include "ports.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <pty.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace tavrel::ports;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every byte value, times times, so that any translation a terminal makes shows.
Bytes EveryByte(int times) {
    Bytes bytes;
    for (int t = 0; t < times; ++t) {
        for (int b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(b));
        }
    }
    return bytes;
}

// A pty pair in the settings a fresh terminal has: echo, line editing, CR and NL translated.
class Pty {
public:
    Pty() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0) {
            path_ = ttyname(slave_);
            fcntl(master_, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pty() {
        CloseMaster();
        if (slave_ >= 0) {
            close(slave_);
        }
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Valid() const { return slave_ >= 0; }
    const std::string& Path() const { return path_; }
    termios Settings() const {
        termios settings{};
        tcgetattr(slave_, &settings);
        return settings;
    }
    // Reads what the far side wrote, waiting up to timeoutMs for more until count came.
    Bytes Read(std::size_t count, int timeoutMs) const {
        Bytes got;
        std::uint8_t chunk[4096];
        pollfd wait{master_, POLLIN, 0};
        while (got.size() < count && poll(&wait, 1, timeoutMs) == 1) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
    bool Write(const Bytes& bytes) const {
        return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    void CloseMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

bool Raw(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
           (t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP)) == 0 && (t.c_oflag & OPOST) == 0 &&
           (t.c_cflag & CSIZE) == CS8;
}

bool Same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
           cfgetispeed(&a) == cfgetispeed(&b);
}

PortInfo At(const std::string& path, Direction direction) {
    return {path, Transport::Path, direction, {}, {}};
}

// Offers bytes until all are taken, reading the far side whenever the output is full.
Bytes SendThrough(Output& output, const Bytes& bytes, const Pty& pty) {
    Bytes far;
    std::size_t done = 0;
    while (done < bytes.size() && !output.Failure()) {
        const std::size_t taken =
            output.Offer(std::span(bytes).subspan(done), std::chrono::nanoseconds{});
        done += taken;
        if (taken == 0) {
            const Bytes got = pty.Read(1, 1000);
            if (got.empty()) {
                break;
            }
            far.insert(far.end(), got.begin(), got.end());
        }
    }
    const Bytes rest = pty.Read(bytes.size() - far.size(), 1000);
    far.insert(far.end(), rest.begin(), rest.end());
    return far;
}

} // namespace

class TestPortsPath : public QObject {
    Q_OBJECT

private slots:
    void sendsThroughTerminal();
    void receivesThroughTerminal();
    void otherSideCloses_data();
    void otherSideCloses();
    void fifoWithoutReader();
    void fifoReaderLeaves();
    void fifoWriterLeaves();
    void missingPath();
};

// Raw mode while open, at the speed it had, every byte unchanged; the settings come back.
void TestPortsPath::sendsThroughTerminal() {
    Pty pty;
    QVERIFY(pty.Valid());
    const termios before = pty.Settings();
    QVERIFY(!Raw(before));
    std::string error;
    std::unique_ptr<Output> output = OpenOutput(At(pty.Path(), Direction::Out), error);
    QVERIFY2(output, error.c_str());
    QVERIFY(output->ByteStream());
    QVERIFY(!output->KeepsSpacing());
    QCOMPARE(output->Limit(), std::size_t{SIZE_MAX});
    const termios during = pty.Settings();
    QVERIFY(Raw(during));
    QCOMPARE(cfgetospeed(&during), cfgetospeed(&before));

    // More than the pty holds, so that offers are taken in part.
    const Bytes bytes = EveryByte(400);
    QVERIFY(SendThrough(*output, bytes, pty) == bytes);
    QVERIFY(output->Drained());
    QVERIFY(!output->Failure());
    output.reset();
    QVERIFY(Same(pty.Settings(), before));
}

void TestPortsPath::receivesThroughTerminal() {
    Pty pty;
    QVERIFY(pty.Valid());
    const termios before = pty.Settings();
    std::string error;
    std::unique_ptr<Input> input = OpenInput(At(pty.Path(), Direction::In), error);
    QVERIFY2(input, error.c_str());
    QVERIFY(Raw(pty.Settings()));
    const Bytes bytes = EveryByte(8);
    QVERIFY(pty.Write(bytes));
    Bytes got;
    pollfd wait{input->Descriptor(), POLLIN, 0};
    while (got.size() < bytes.size() && poll(&wait, 1, 2000) == 1) {
        input->Service();
        input->Read(got, 1000);
    }
    QVERIFY(got == bytes);
    QVERIFY(!input->Failure());
    input.reset();
    QVERIFY(Same(pty.Settings(), before));
}

void TestPortsPath::otherSideCloses_data() {
    QTest::addColumn<bool>("sending");
    QTest::newRow("output") << true;
    QTest::newRow("input") << false;
}

void TestPortsPath::otherSideCloses() {
    QFETCH(bool, sending);
    Pty pty;
    QVERIFY(pty.Valid());
    std::string error;
    const std::string went = pty.Path() + " went away";
    if (sending) {
        const std::unique_ptr<Output> output = OpenOutput(At(pty.Path(), Direction::Out), error);
        QVERIFY2(output, error.c_str());
        pty.CloseMaster();
        const Bytes bytes{0xF0, 0x7E, 0xF7};
        QCOMPARE(output->Offer(bytes, {}), std::size_t{0});
        QCOMPARE(output->Failure().value_or("none"), went);
        QVERIFY(!output->Drained());
    } else {
        const std::unique_ptr<Input> input = OpenInput(At(pty.Path(), Direction::In), error);
        QVERIFY2(input, error.c_str());
        QVERIFY(pty.Write({0xF8}));
        pty.CloseMaster();
        pollfd wait{input->Descriptor(), POLLIN, 0};
        QCOMPARE(poll(&wait, 1, 2000), 1);
        Bytes got;
        input->Read(got, 100);
        QCOMPARE(input->Failure().value_or("none"), went);
    }
}

void TestPortsPath::fifoWithoutReader() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("synth")).toStdString();
    QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    std::string error;
    QVERIFY(!OpenOutput(At(path, Direction::Out), error));
    QCOMPARE(error, "cannot send to " + path + ": it is a FIFO that nobody reads yet");
}

// Bytes pass to a reader; once it leaves, the output fails, and the process, which has no
// handler for SIGPIPE, is still here to say so.
void TestPortsPath::fifoReaderLeaves() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("synth")).toStdString();
    QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    std::string error;
    const std::unique_ptr<Output> output = OpenOutput(At(path, Direction::Out), error);
    QVERIFY2(output, error.c_str());
    const Bytes bytes = EveryByte(1);
    QCOMPARE(output->Offer(bytes, {}), bytes.size());
    QVERIFY(output->Drained());
    Bytes got(bytes.size());
    QCOMPARE(read(reader, got.data(), got.size()), ssize_t(got.size()));
    QVERIFY(got == bytes);
    close(reader);
    QCOMPARE(output->Offer(bytes, {}), std::size_t{0});
    QCOMPARE(output->Failure().value_or("none"), path + " went away");
}

// A FIFO to receive from waits quietly for its first writer; one that comes and goes
// without a byte ends it, rather than leaving a descriptor that wakes every poll at once.
void TestPortsPath::fifoWriterLeaves() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("synth")).toStdString();
    QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    std::string error;
    const std::unique_ptr<Input> input = OpenInput(At(path, Direction::In), error);
    QVERIFY2(input, error.c_str());
    Bytes got;
    input->Read(got, 64);
    QVERIFY(got.empty());
    QVERIFY(!input->Failure());
    pollfd wait = {input->Descriptor(), POLLIN, 0};
    QCOMPARE(poll(&wait, 1, 50), 0);
    close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
    input->Read(got, 64);
    QVERIFY(got.empty());
    QCOMPARE(input->Failure().value_or("none"), path + " went away");
}

void TestPortsPath::missingPath() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("none")).toStdString();
    std::string error;
    QVERIFY(!OpenInput(At(path, Direction::In), error));
    QCOMPARE(error, "cannot open " + path + ": " + std::strerror(ENOENT));
    QVERIFY(!OpenOutput(At(path, Direction::Out), error));
    QCOMPARE(error, "cannot open " + path + ": " + std::strerror(ENOENT));
}

QTEST_GUILESS_MAIN(TestPortsPath)
#include "tst_ports_path.moc"
