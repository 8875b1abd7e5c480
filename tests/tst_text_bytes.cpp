// SPDX-License-Identifier: MIT
// Tests of reading MIDI bytes written as text: single dump lines as the tools print them,
// and random bytes written out in every way the reader takes (apart, run together, wrapped,
// as dump lines), fed in chunks of random sizes, read back exactly.

#include "text_bytes.h"
#include "text_bytes_model.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tavrel::sysex;

namespace {

struct Collected : TextBytesSink {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> malformed;
    void Bytes(std::span<const std::uint8_t> got, std::size_t /*line*/) override {
        bytes.insert(bytes.end(), got.begin(), got.end());
    }
    void Malformed(std::string_view word, std::size_t line) override {
        malformed.push_back(std::to_string(line) + ":" + std::string(word));
    }
};

std::vector<std::uint8_t> FromHex(const QByteArray& hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

std::string HexByte(std::uint8_t byte, bool upper) {
    char text[3];
    std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", byte);
    return text;
}

// The bytes as xxd -g1 prints them: offset, colon, 16 bytes a line, characters after two blanks.
std::string AsXxd(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%08zx:", at);
        text += offset;
        std::string characters;
        for (std::size_t i = at; i < at + 16; ++i) {
            text += ' ';
            text += i < bytes.size() ? HexByte(bytes[i], false) : std::string("  ");
            if (i < bytes.size()) {
                characters +=
                    bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            }
        }
        text += "  ";
        text += characters;
        text += "\n";
    }
    return text;
}

// Plain hexadecimal text: each byte apart or run together with the next, in either case,
// separated by blanks, commas or line ends; at most two bytes run together, as a word of 6 or
// 8 digits starting a line may be a dump's offset.
std::string AsPlain(const std::vector<std::uint8_t>& bytes, std::mt19937& random) {
    static const char* separators[] = {" ", ", ", "\n", "\t", "\r\n", ""};
    std::string text;
    bool joined = false;
    for (const std::uint8_t byte : bytes) {
        text += HexByte(byte, random() % 2 == 0);
        const std::size_t separator = random() % (joined ? 5 : 6);
        joined = separator == 5;
        text += separators[separator];
    }
    return text;
}

} // namespace

class TestTextBytes : public QObject {
    Q_OBJECT

private slots:
    void dumpLines_data();
    void dumpLines();
    void readBackInChunks();
    void starRepeatsTheLineBefore();
    void againstTheModel();
};

void TestTextBytes::dumpLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("afterDump");
    QTest::addColumn<bool>("isDump");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qulonglong>("offset");

    QTest::newRow("hexdump -C")
        << "00000010  f0 41 10 42 12 40 00 7f  00 41 f7 00 01 02 03 04  |.A.B.@...A......|"_ba
        << false << true << "f04110421240007f0041f70001020304"_ba << 0x10ULL;
    QTest::newRow("hexdump -C, characters that look like bytes")
        << "00000000  41 42 20 43 44                                    |AB CD|"_ba << false << true
        << "4142204344"_ba << 0ULL;
    QTest::newRow("od -A x -t x1")
        << "0001a0 f0 7e 7f 06 01 f7"_ba << false << true << "f07e7f0601f7"_ba << 0x1a0ULL;
    QTest::newRow("xxd -g1, characters after two blanks")
        << "00000020: 46 37 20 41                                      F7 A"_ba << false << true
        << "46372041"_ba << 0x20ULL;
    QTest::newRow("offset alone after a dump") << "000037"_ba << true << true << ""_ba << 0x37ULL;
    QTest::newRow("offset alone is bytes otherwise")
        << "000037"_ba << false << false << ""_ba << 0ULL;
    QTest::newRow("five digits are bytes") << "F0411 42"_ba << false << false << ""_ba << 0ULL;
    QTest::newRow("nine digits are bytes") << "F04110421 42"_ba << false << false << ""_ba << 0ULL;
    QTest::newRow("offset not a multiple of 8")
        << "00000014 f0 41"_ba << false << false << ""_ba << 0ULL;
    QTest::newRow("a word of four digits after the offset")
        << "00000000 f041 10"_ba << false << false << ""_ba << 0ULL;
    QTest::newRow("seventeen bytes")
        << "00000000 " + "00 "_ba.repeated(17) << false << false << ""_ba << 0ULL;
}

void TestTextBytes::dumpLines() {
    QFETCH(QByteArray, line);
    QFETCH(bool, afterDump);
    QFETCH(bool, isDump);
    QFETCH(QByteArray, bytes);
    QFETCH(qulonglong, offset);

    std::vector<std::uint8_t> read;
    std::uint64_t at = 0;
    QCOMPARE(ReadDumpLine(line.toStdString(), afterDump, read, at), isDump);
    if (isDump) {
        QCOMPARE(read, FromHex(bytes));
        QCOMPARE(at, offset);
    } else {
        QVERIFY(read.empty());
    }
}

void TestTextBytes::readBackInChunks() {
    std::mt19937 random(29);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes(random() % 300);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        const bool dump = round % 2 == 0;
        const std::string text = dump ? AsXxd(bytes) : AsPlain(bytes, random);
        Collected collected;
        TextBytesReader reader(Notation::Hex, collected);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = 1 + random() % 97;
            reader.Feed(std::string_view(text).substr(at, size));
            at += size;
        }
        reader.Finish();
        QVERIFY2(collected.malformed.empty(), text.c_str());
        QVERIFY2(collected.bytes == bytes, text.c_str());
    }
}

void TestTextBytes::starRepeatsTheLineBefore() {
    // 16 bytes of 7F at 0, "*" for the lines at 10 and 20, then the line at 30 and the end.
    const std::string text =
        "000000" + " 7f"_ba.repeated(16).toStdString() + "\n*\n000030 f0 f7\n000032\n";
    Collected collected;
    TextBytesReader reader(Notation::Hex, collected);
    reader.Feed(text);
    reader.Finish();
    std::vector<std::uint8_t> expected(48, 0x7F);
    expected.push_back(0xF0);
    expected.push_back(0xF7);
    QCOMPARE(collected.bytes, expected);
    QVERIFY(collected.malformed.empty());
}

// Text made of the pieces dump lines, plain words and refused words are made of, read in
// random chunks, against the model's reading of it whole.
void TestTextBytes::againstTheModel() {
    static const char* pieces[] = {"000000", "00000010:", "000020", "00000018", "f0", "F7",
                                   "7f",     "0x41",      "$42",    "43h",      "*",  "|.A|",
                                   ">..<",   "  ",        " ",      ",",        "\n", "\r\n",
                                   "240",    "256",       "zz",     "7",        "\t"};
    std::mt19937 random(1029);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t count = random() % 60;
        for (std::size_t i = 0; i < count; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        const bool decimal = round % 3 == 0;
        const std::optional<std::string> expected =
            text_bytes_model::Read(text, decimal, std::size_t{1} << 20);
        QVERIFY(expected);
        struct Events : TextBytesSink {
            std::string text;
            void Bytes(std::span<const std::uint8_t> got, std::size_t /*line*/) override {
                for (const std::uint8_t byte : got) {
                    text += text_bytes_model::Byte(byte);
                }
            }
            void Malformed(std::string_view word, std::size_t line) override {
                text += "[";
                text += std::to_string(line);
                text += ":";
                text += std::string(word);
                text += "] ";
            }
        } events;
        TextBytesReader reader(decimal ? Notation::Decimal : Notation::Hex, events);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = 1 + random() % 13;
            reader.Feed(std::string_view(text).substr(at, size));
            at += size;
        }
        reader.Finish();
        QVERIFY2(events.text == *expected, text.c_str());
    }
}

QTEST_GUILESS_MAIN(TestTextBytes)
#include "tst_text_bytes.moc"
