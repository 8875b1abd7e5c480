// SPDX-License-Identifier: MIT
// The port library without any port: which port a name stands for, among lists of ports made
// up here, and the lock-free ring its JACK callbacks are fed through.

#include "ports.h"
#include "ring.h"

#include <QByteArray>
#include <QList>
#include <QTest>

#include <deque>
#include <random>
#include <thread>

#include <dlfcn.h>

using namespace Qt::StringLiterals;
using namespace tavrel::ports;

Q_DECLARE_METATYPE(tavrel::ports::Direction)
Q_DECLARE_METATYPE(tavrel::ports::Transport)

namespace {

PortInfo Alsa(const char* name, Direction direction, const char* client, const char* port) {
    return {name, Transport::Alsa, direction, client, port};
}

PortInfo Jack(const char* name, Direction direction) {
    const std::string full = name;
    return {full, Transport::Jack, direction, full.substr(0, full.find(':')), {}};
}

const std::vector<PortInfo>& AlsaPorts() {
    static const std::vector<PortInfo> ports = {
        Alsa("14:0", Direction::Out, "Midi Through", "Midi Through Port-0"),
        Alsa("14:0", Direction::In, "Midi Through", "Midi Through Port-0"),
        Alsa("20:0", Direction::Out, "Synth One", "Synth One MIDI 1"),
        Alsa("20:0", Direction::In, "Synth One", "Synth One MIDI 1"),
        Alsa("20:1", Direction::Out, "Synth One", "Synth One MIDI 2"),
        Alsa("24:0", Direction::Out, "Tone Box", "Tone Box Port"),
        Alsa("28:0", Direction::Out, "Printing Press", "Press Port"),
        Alsa("30:0", Direction::Out, "Fake Synth", "Fake Synth Port"),
    };
    return ports;
}

const std::vector<PortInfo>& JackPorts() {
    static const std::vector<PortInfo> ports = {
        Jack("fake:in", Direction::Out),
        Jack("fake:out", Direction::In),
        Jack("fakery:in", Direction::Out),
        Jack("fakery:out", Direction::In),
        Jack("system:midi_playback_1", Direction::Out),
        Jack("system:midi_capture_1", Direction::In),
    };
    return ports;
}

QByteArrayList Names(const std::vector<PortInfo>& ports) {
    QByteArrayList names;
    for (const PortInfo& port : ports) {
        names.append(QByteArray::fromStdString(port.name));
    }
    return names;
}

bool Loaded(const char* library) {
    void* const handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace

class TestPorts : public QObject {
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
    void resolve_data();
    void resolve();
    void resolvingLoadsNoLibrary();
    void ringKeepsEntriesWhole();
    void ringAcrossThreads();
};

void TestPorts::choose_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("chosen"); // empty: none
    QTest::addColumn<QByteArrayList>("candidates");

    const Direction out = Direction::Out;
    const Direction in = Direction::In;
    QTest::newRow("number") << "20:0"_ba << out << "20:0"_ba << QByteArrayList{};
    QTest::newRow("client whole") << "Tone Box"_ba << out << "24:0"_ba << QByteArrayList{};
    QTest::newRow("port name whole")
        << "Synth One MIDI 2"_ba << out << "20:1"_ba << QByteArrayList{};
    QTest::newRow("case of the client") << "tONE bOX"_ba << out << "24:0"_ba << QByteArrayList{};
    QTest::newRow("case of the port name")
        << "MIDI THROUGH PORT-0"_ba << in << "14:0"_ba << QByteArrayList{};
    QTest::newRow("part") << "box"_ba << out << "24:0"_ba << QByteArrayList{};
    QTest::newRow("part of a port name") << "midi 2"_ba << out << "20:1"_ba << QByteArrayList{};
    QTest::newRow("parts of two") << "synth o"_ba << out << ""_ba << QByteArrayList{"20:0", "20:1"};
    QTest::newRow("client whole of two")
        << "Synth One"_ba << out << ""_ba << QByteArrayList{"20:0", "20:1"};
    QTest::newRow("direction leaves one") << "Synth One"_ba << in << "20:0"_ba << QByteArrayList{};
    QTest::newRow("whole beats part, sending")
        << "fake"_ba << out << "fake:in"_ba << QByteArrayList{};
    QTest::newRow("whole beats part, receiving")
        << "fake"_ba << in << "fake:out"_ba << QByteArrayList{};
    QTest::newRow("jack name after the client")
        << "midi_playback_1"_ba << out << "system:midi_playback_1"_ba << QByteArrayList{};
    QTest::newRow("jack whole name") << "FAKERY:IN"_ba << out << "fakery:in"_ba << QByteArrayList{};
    // "Printing Press" holds "in" too, but only as a part.
    QTest::newRow("only whole matches are candidates")
        << "in"_ba << out << ""_ba << QByteArrayList{"fake:in", "fakery:in"};
    QTest::newRow("no direction of it") << "Tone Box"_ba << in << ""_ba << QByteArrayList{};
    QTest::newRow("none") << "nothing"_ba << out << ""_ba << QByteArrayList{};
    QTest::newRow("empty") << ""_ba << out << ""_ba << QByteArrayList{};
}

void TestPorts::choose() {
    QFETCH(QByteArray, given);
    QFETCH(Direction, direction);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArrayList, candidates);

    std::vector<PortInfo> ports = AlsaPorts();
    ports.insert(ports.end(), JackPorts().begin(), JackPorts().end());
    const Choice choice = Choose(ports, given.toStdString(), direction);
    QCOMPARE(choice.port ? QByteArray::fromStdString(choice.port->name) : QByteArray(), chosen);
    if (choice.port) {
        QCOMPARE(choice.port->direction, direction);
    }
    QCOMPARE(Names(choice.candidates), candidates);
}

void TestPorts::resolve_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("name"); // empty: none
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArray>("asked"); // the transports listed, in order

    const Direction out = Direction::Out;
    const Direction in = Direction::In;
    QTest::newRow("alsa part before jack whole")
        << "fake"_ba << out << "30:0"_ba << Transport::Alsa << ""_ba
        << "alsa"_ba;
    QTest::newRow("jack when alsa has none")
        << "fakery"_ba << out << "fakery:in"_ba << Transport::Jack << ""_ba
        << "alsa jack"_ba;
    QTest::newRow("alsa ambiguity is the answer")
        << "synth"_ba << out << ""_ba << Transport::Alsa
        << "\"synth\" names several ports: 20:0, 20:1, 30:0; give one of them whole"_ba
        << "alsa"_ba;
    QTest::newRow("jack ambiguity")
        << "OUT"_ba << in << ""_ba << Transport::Jack
        << "\"OUT\" names several ports: fake:out, fakery:out; give one of them whole"_ba
        << "alsa jack"_ba;
    QTest::newRow("jack prefix, ambiguous")
        << "jack:in"_ba << out << ""_ba << Transport::Jack
        << "\"jack:in\" names several ports: fake:in, fakery:in; give one of them whole"_ba
        << "jack"_ba;
    QTest::newRow("jack prefix in capitals skips alsa")
        << "JACK:fake"_ba << out << "fake:in"_ba << Transport::Jack << ""_ba
        << "jack"_ba;
    QTest::newRow("alsa prefix") << "alsa:20:1"_ba << out << "20:1"_ba << Transport::Alsa << ""_ba
                                 << "alsa"_ba;
    QTest::newRow("alsa prefix keeps to alsa")
        << "alsa:fakery"_ba << out << ""_ba << Transport::Alsa
        << "no MIDI port named \"alsa:fakery\" to send to; --ports lists them"_ba
        << "alsa"_ba;
    QTest::newRow("absolute path")
        << "/dev/snd/midiC1D0"_ba << in << "/dev/snd/midiC1D0"_ba << Transport::Path << ""_ba
        << ""_ba;
    QTest::newRow("relative path")
        << "./synth"_ba << out << "./synth"_ba << Transport::Path << ""_ba
        << ""_ba;
    QTest::newRow("parent path") << "../synth"_ba << out << "../synth"_ba << Transport::Path
                                 << ""_ba
                                 << ""_ba;
    QTest::newRow("a slash inside is a name")
        << "dev/synth"_ba << out << ""_ba << Transport::Jack
        << "no MIDI port named \"dev/synth\" to send to; --ports lists them"_ba
        << "alsa jack"_ba;
    QTest::newRow("none to send to")
        << "nothing"_ba << out << ""_ba << Transport::Jack
        << "no MIDI port named \"nothing\" to send to; --ports lists them"_ba
        << "alsa jack"_ba;
    QTest::newRow("none to receive from")
        << "Tone Box"_ba << in << ""_ba << Transport::Jack
        << "no MIDI port named \"Tone Box\" to receive from; --ports lists them"_ba
        << "alsa jack"_ba;
}

void TestPorts::resolve() {
    QFETCH(QByteArray, given);
    QFETCH(Direction, direction);
    QFETCH(QByteArray, name);
    QFETCH(Transport, transport);
    QFETCH(QByteArray, error);
    QFETCH(QByteArray, asked);

    QByteArrayList listed;
    const Resolved resolved = Resolve(given.toStdString(), direction, [&](Transport which) {
        listed.append(which == Transport::Alsa ? "alsa" : "jack");
        return which == Transport::Alsa ? AlsaPorts() : JackPorts();
    });
    QCOMPARE(listed.join(' '), asked);
    QCOMPARE(QByteArray::fromStdString(resolved.error), error);
    QCOMPARE(resolved.port.has_value(), !name.isEmpty());
    if (resolved.port) {
        QCOMPARE(QByteArray::fromStdString(resolved.port->name), name);
        QCOMPARE(resolved.port->transport, transport);
        QCOMPARE(resolved.port->direction, direction);
    }
}

// A run that only names a path, or resolves over lists of its own, loads neither library.
void TestPorts::resolvingLoadsNoLibrary() {
    if (Loaded("libjack.so.0") || Loaded("libasound.so.2")) {
        QSKIP("something in this process loaded libjack or libasound before the test");
    }
    const Resolved path = Resolve("./synth", Direction::Out);
    QVERIFY(path.port.has_value());
    const Resolved listed = Resolve("fake", Direction::Out, [](Transport which) {
        return which == Transport::Alsa ? AlsaPorts() : JackPorts();
    });
    QVERIFY(listed.port.has_value());
    QVERIFY(!Loaded("libjack.so.0"));
    QVERIFY(!Loaded("libasound.so.2"));
}

// Entries of a header and bytes, of sizes that wrap the ring at every offset, against a
// plain queue of the same bytes.
void TestPorts::ringKeepsEntriesWhole() {
    ByteRing ring(100); // rounded up to 128
    QCOMPARE(ring.Capacity(), std::size_t{128});
    std::deque<std::uint8_t> model;
    std::mt19937 random(7);
    std::uint8_t next = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> head;
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = random() % 3; i > 0; --i) {
            head.push_back(next++);
        }
        for (std::size_t i = random() % 40; i > 0; --i) {
            bytes.push_back(next++);
        }
        const bool room = model.size() + head.size() + bytes.size() <= 128;
        QCOMPARE(ring.Write(head, bytes), room);
        if (room) {
            model.insert(model.end(), head.begin(), head.end());
            model.insert(model.end(), bytes.begin(), bytes.end());
        } else {
            next = static_cast<std::uint8_t>(next - head.size() - bytes.size());
        }
        QCOMPARE(ring.ReadSpace(), model.size());
        QCOMPARE(ring.WriteSpace(), 128 - model.size());
        std::vector<std::uint8_t> out(std::min<std::size_t>(random() % 50, model.size()));
        ring.Peek(out);
        QVERIFY(std::equal(out.begin(), out.end(), model.begin()));
        ring.Read(out);
        QVERIFY(std::equal(out.begin(), out.end(), model.begin()));
        model.erase(model.begin(), model.begin() + static_cast<long>(out.size()));
        QCOMPARE(ring.Empty(), model.empty());
    }
}

// A producer and a consumer thread, as the caller and a JACK callback are: every entry
// arrives whole, in order, and never half written.
void TestPorts::ringAcrossThreads() {
    ByteRing ring(256);
    constexpr std::uint32_t entries = 200000;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < entries && !stop.load();) {
            const auto size = static_cast<std::uint8_t>(i % 61);
            std::vector<std::uint8_t> bytes(size, static_cast<std::uint8_t>(i));
            if (ring.Write({&size, 1}, bytes)) {
                ++i;
            }
        }
    });
    std::uint32_t bad = 0;
    for (std::uint32_t i = 0; i < entries;) {
        if (ring.ReadSpace() == 0) {
            continue;
        }
        std::uint8_t size = 0;
        ring.Peek({&size, 1});
        // The whole entry is there once its header is.
        if (size != i % 61 || ring.ReadSpace() < std::size_t{1} + size) {
            ++bad;
            break;
        }
        std::vector<std::uint8_t> bytes(std::size_t{1} + size);
        ring.Read(bytes);
        bad += static_cast<std::uint32_t>(
            std::count_if(bytes.begin() + 1, bytes.end(),
                          [&](std::uint8_t b) { return b != static_cast<std::uint8_t>(i); }));
        ++i;
    }
    stop.store(true);
    producer.join();
    QCOMPARE(bad, 0u);
    QVERIFY(ring.Empty());
}

QTEST_GUILESS_MAIN(TestPorts)
#include "tst_ports.moc"
