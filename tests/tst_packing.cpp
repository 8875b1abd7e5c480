// SPDX-License-Identifier: MIT
// Tests of 8-bit data packed into 7-bit bytes, of where a message's fields lie and of the
// memory DT1 messages write: published
// and hand-worked vectors, every fault input can have, and round trips of every length and of
// random blocks against a model written apart.

#include "address_space.h"
#include "packing.h"
#include "packing_model.h"
#include "parts.h"

#include <QByteArray>
#include <QTest>

#include <random>
#include <vector>

using namespace tavrel;
using namespace tavrel::sysex;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the tables can space their
// bytes. Empty text gives an empty vector, which the tables use for the empty block.
std::vector<std::uint8_t> Bytes(const QByteArray& hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

// The inverse of Bytes, in the form the tables use: upper-case pairs with one space between.
// Results are compared as this text, so a mismatch prints readable bytes; an expected value in
// lower case or spaced otherwise would fail although its bytes are right.
QByteArray Hex(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toHex(' ')
        .toUpper();
}

// Five schemes map to four models: the reversed 7in8 and Mcoded7 lay their bits out alike, with
// the first byte's high bit in bit 6, so one model checks both.
model::PackingModel ModelOf(Packing packing) {
    switch (packing) {
    case Packing::SevenInEight:
        return model::PackingModel::HighBitsBit0;
    case Packing::SevenInEightReversed:
    case Packing::Mcoded7:
        return model::PackingModel::HighBitsBit6;
    case Packing::NibblesHighLow:
        return model::PackingModel::NibblesHighLow;
    // Leaves the switch so that the return below serves this scheme and every path yields a value.
    case Packing::NibblesLowHigh:
        break;
    }
    return model::PackingModel::NibblesLowHigh;
}

// The round trips and the random blocks loop over this list, so a scheme added to Packing is
// covered there only once it is named here and mapped in ModelOf.
constexpr Packing All[] = {Packing::SevenInEight, Packing::SevenInEightReversed, Packing::Mcoded7,
                           Packing::NibblesHighLow, Packing::NibblesLowHigh};

} // namespace

// Table-driven tests: QTest calls each _data slot first and then the slot of the same name once
// for every row, and QFETCH finds a column by its name and type. The tables hold worked vectors,
// while the slots without a table build their own input.
class TestPacking : public QObject {
    Q_OBJECT

private slots:
    void vectors_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("packed");
        // The published 7in8 example: the second byte's high bit in bit 1.
        QTest::newRow("7in8 published") << "7in8" << QByteArray("07 FF 00 00 00 00 00")
                                        << QByteArray("02 07 7F 00 00 00 00 00");
        // Worked by hand from the layout (no published example at hand): the second byte's
        // high bit in bit 5 when the first's is in bit 6.
        QTest::newRow("7in8-reversed by hand")
            << "7in8-reversed" << QByteArray("07 FF 00 00 00 00 00")
            << QByteArray("20 07 7F 00 00 00 00 00");
        // The first byte's high bit gives 40 and the seventh's gives 01, so the leading byte is
        // 41; the data bytes follow with their high bits removed, 80 as 00 and 86 as 06.
        QTest::newRow("mcoded7 by hand") << "mcoded7" << QByteArray("80 01 02 03 04 05 86")
                                         << QByteArray("41 00 01 02 03 04 05 06");
        // Nine bytes make a full group of seven and one of two. In the second, 80 and 81 set bits
        // 0 and 1, hence 03, and the packed block has 9 + 2 = 11 bytes.
        QTest::newRow("7in8 short last group") << "7in8" << QByteArray("00 00 00 00 00 00 00 80 81")
                                               << QByteArray("00 00 00 00 00 00 00 00 03 00 01");
        // A short group still counts its bits from the top: two bytes use bits 6 and 5, 40 + 20 =
        // 60, and are not shifted down to the low bits.
        QTest::newRow("7in8-reversed short last group")
            << "7in8-reversed" << QByteArray("00 00 00 00 00 00 00 80 81")
            << QByteArray("00 00 00 00 00 00 00 00 60 00 01");
        // No data packs to nothing at all, not to a high-bits byte standing alone, which the
        // faults table expects to be refused.
        QTest::newRow("empty") << "7in8" << QByteArray() << QByteArray();
        QTest::newRow("nibbles-hl")
            << "nibbles-hl" << QByteArray("A5 0F") << QByteArray("0A 05 00 0F");
        QTest::newRow("nibbles-lh")
            << "nibbles-lh" << QByteArray("A5 0F") << QByteArray("05 0A 0F 00");
    }

    void vectors() {
        QFETCH(QString, scheme);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, packed);
        const std::optional<Packing> packing = PackingNamed(scheme.toStdString());
        // The rest dereferences the optional, so an unknown name has to stop the row here. The
        // name is then looked up the other way to show that both directions agree.
        QVERIFY(packing);
        QCOMPARE(PackingName(*packing), scheme.toStdString());
        std::vector<std::uint8_t> out;
        Pack(Bytes(data), *packing, out);
        QCOMPARE(Hex(out), packed);
        // The same vector takes the unpacked bytes next, so the packed ones must be gone before
        // the comparison.
        out.clear();
        // Unpack returns its fault, so an empty optional means success.
        QVERIFY(!Unpack(Bytes(packed), *packing, out));
        QCOMPARE(Hex(out), data);
    }

    void faults_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("packed");
        // The offset counts from 0 in the packed block and names the byte at fault, which for a
        // bad high bit is the high-bits byte and not the place of the absent data byte.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("reason");
        // The first group fills offsets 0 to 7. The second starts at 8 with 04, bit 2, which
        // belongs to a third data byte, but only 10 follows.
        QTest::newRow("high bit of a byte not there")
            << "7in8" << QByteArray("00 01 02 03 04 05 06 07 04 10") << 8 << "high bit of byte 3";
        QTest::newRow("reversed: bit 5 with one byte")
            << "7in8-reversed" << QByteArray("20 10") << 0 << "high bit of byte 2";
        // Seven bytes in all: the high-bits byte and six data bytes. Bit 0 therefore belongs to a
        // seventh byte that is absent.
        QTest::newRow("reversed: bit 0 is the seventh byte")
            << "mcoded7" << QByteArray("01 00 00 00 00 00 00") << 0 << "byte 7";
        QTest::newRow("high-bits byte alone")
            << "7in8" << QByteArray("00 01 02 03 04 05 06 07 00") << 8 << "no data byte after it";
        QTest::newRow("data byte above 7F") << "7in8" << QByteArray("00 01 80") << 2 << "above 7F";
        QTest::newRow("high-bits byte above 7F")
            << "7in8" << QByteArray("80 01") << 0 << "above 7F";
        // The third nibble, at offset 2, has no partner.
        QTest::newRow("odd nibbles") << "nibbles-hl" << QByteArray("01 02 03") << 2 << "odd number";
        QTest::newRow("nibble above 0F") << "nibbles-lh" << QByteArray("01 10") << 1 << "above 0F";
    }

    void faults() {
        QFETCH(QString, scheme);
        QFETCH(QByteArray, packed);
        QFETCH(int, offset);
        QFETCH(QString, reason);
        std::vector<std::uint8_t> out;
        const std::optional<UnpackError> fault =
            Unpack(Bytes(packed), *PackingNamed(scheme.toStdString()), out);
        QVERIFY(fault);
        QCOMPARE(fault->offset, static_cast<std::size_t>(offset));
        // Only a fragment has to match, so the wording around it can change without touching the
        // table.
        QVERIFY2(QString::fromStdString(fault->reason).contains(reason), fault->reason.c_str());
    }

    // Every length 0 to 64, every scheme: the model's bytes, and back exactly.
    void roundTripEveryLength() {
        // A fixed seed gives the same data on every run, so a failure can be repeated.
        std::mt19937 random(28);
        // The distribution is over int because the standard does not allow one over 8-bit types;
        // the values are narrowed when stored.
        std::uniform_int_distribution<int> byte(0, 255);
        for (const Packing packing : All) {
            // 64 bytes are nine full groups of seven and one byte over, so every length of a last
            // group comes up several times.
            for (std::size_t size = 0; size <= 64; ++size) {
                std::vector<std::uint8_t> data(size);
                for (std::uint8_t& b : data) {
                    b = static_cast<std::uint8_t>(byte(random));
                }
                std::vector<std::uint8_t> packed;
                Pack(data, packing, packed);
                QCOMPARE(Hex(packed), Hex(model::ModelPack(data, ModelOf(packing))));
                // PackedSize has to predict exactly what Pack writes: 9 bytes give 11 in the 7in8
                // schemes and 18 as nibbles.
                QCOMPARE(packed.size(), PackedSize(size, packing));
                std::vector<std::uint8_t> back;
                QVERIFY(!Unpack(packed, packing, back));
                QCOMPARE(Hex(back), Hex(data));
            }
        }
    }

    // Random 7-bit blocks, mostly sparse so that valid ones come up: refused exactly when the
    // model finds no data that packs into them, else the model's data.
    void randomBlocks() {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> size(0, 40);
        std::uniform_int_distribution<int> byte(0, 0x7F);
        // About one byte in ten takes the full 7-bit range and the others stay at 0F or below.
        // Fully random bytes would nearly always hold a nibble above 0F or a high bit for an
        // absent byte, and few blocks would unpack. Nothing exceeds 7F here; the faults table
        // covers that.
        std::uniform_int_distribution<int> sparse(0, 9);
        for (int round = 0; round < 4000; ++round) {
            std::vector<std::uint8_t> packed(static_cast<std::size_t>(size(random)));
            for (std::uint8_t& b : packed) {
                b = sparse(random) == 0 ? static_cast<std::uint8_t>(byte(random))
                                        : static_cast<std::uint8_t>(byte(random) & 0x0F);
            }
            for (const Packing packing : All) {
                std::vector<std::uint8_t> out;
                const std::optional<UnpackError> fault = Unpack(packed, packing, out);
                const auto expected = model::ModelUnpack(packed, ModelOf(packing));
                // Checks both directions, a wrongly refused block and a wrongly accepted one. It
                // also guards the branch below: without expected data there must be a fault to
                // dereference.
                QCOMPARE(!fault, expected.has_value());
                if (expected) {
                    QCOMPARE(Hex(out), Hex(*expected));
                } else {
                    // The offset must point at a byte of the block, never one past its end.
                    QVERIFY(fault->offset < packed.size());
                }
            }
        }
    }

    void parts_data() {
        QTest::addColumn<QByteArray>("message");
        // Zero leaves the address length to FindParts, which the rows expect to be 3 bytes for
        // model 42 and 4 for model 00 00 0E. Another value sets it, as in the row with 2.
        QTest::addColumn<int>("addressBytes");
        // family, device, model first/count, address first/count, data first/count, checksum
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("DT1, 1-byte model") << QByteArray("F0 41 10 42 12 40 00 7F 00 41 F7") << 0
                                           << QList<int>{0, 2, 3, 1, 5, 3, 8, 1, 9};
        QTest::newRow("DT1, model 00 00 0E: 4-byte address")
            << QByteArray("F0 41 10 00 00 0E 12 01 02 03 04 05 06 5E F7") << 0
            << QList<int>{0, 2, 3, 3, 7, 4, 11, 2, 13};
        QTest::newRow("DT1, --address-bytes 2") << QByteArray("F0 41 10 16 12 01 02 05 06 72 F7")
                                                << 2 << QList<int>{0, 2, 3, 1, 5, 2, 7, 2, 9};
        // The three bytes 00 00 04 between address and checksum are not reported as data: the data
        // count is 0, though its first index is still 8.
        QTest::newRow("RQ1") << QByteArray("F0 41 10 42 11 40 00 00 00 00 04 7C F7") << 0
                             << QList<int>{1, 2, 3, 1, 5, 3, 8, 0, 11};
        // The byte count 00 02 lies at indexes 4 and 5, so the address starts at 6. XG messages
        // report no model bytes.
        QTest::newRow("XG bulk dump") << QByteArray("F0 43 05 4C 00 02 08 00 00 01 02 6B F7") << 0
                                      << QList<int>{2, 2, 0, 0, 6, 3, 9, 2, 11};
        // This message has no checksum, which the table writes as -1 since no index can be
        // negative.
        QTest::newRow("XG parameter change") << QByteArray("F0 43 13 4C 00 00 7E 00 F7") << 0
                                             << QList<int>{2, 2, 0, 0, 4, 3, 7, 1, -1};
        QTest::newRow("identity request")
            << QByteArray("F0 7E 7F 06 01 F7") << 0 << QList<int>{3, 2, 0, 0, 0, 0, 5, 0, -1};
    }

    void parts() {
        QFETCH(QByteArray, message);
        QFETCH(int, addressBytes);
        QFETCH(QList<int>, expected);
        const std::optional<MessageParts> found = FindParts(Bytes(message), addressBytes);
        QVERIFY(found);
        // The order must follow the comment above the expected column, as the lists are compared
        // element by element.
        const QList<int> got{static_cast<int>(found->family),
                             static_cast<int>(found->device),
                             static_cast<int>(found->model.first),
                             static_cast<int>(found->model.count),
                             static_cast<int>(found->address.first),
                             static_cast<int>(found->address.count),
                             static_cast<int>(found->data.first),
                             static_cast<int>(found->data.count),
                             found->checksum ? static_cast<int>(*found->checksum) : -1};
        QCOMPARE(got, expected);
    }

    // The checksums after a change, summed by hand: Roland's over address and data, the XG
    // bulk dump's from the byte count, the sample dump packet's xor from 7E.
    void retarget_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("change");
        QTest::addColumn<QByteArray>("expected");
        // The device byte is outside the checksum, so 10 becomes 11 and 41 stays.
        QTest::newRow("DT1") << QByteArray("F0 41 10 42 12 40 00 7F 00 41 F7") << 0x11
                             << int(DeviceChange::Set)
                             << QByteArray("F0 41 11 42 12 40 00 7F 00 41 F7");
        // 7F addresses all devices and is left alone, even though an id was given.
        QTest::newRow("DT1 to all devices")
            << QByteArray("F0 41 7F 42 12 40 00 7F 00 41 F7") << 0x11
            << int(DeviceChange::AllDevices) << QByteArray("F0 41 7F 42 12 40 00 7F 00 41 F7");
        // Here the device number is only the low nibble: 10 becomes 13 and the upper nibble is
        // kept.
        QTest::newRow("XG parameter change")
            << QByteArray("F0 43 10 4C 00 00 7E 00 F7") << 3 << int(DeviceChange::Set)
            << QByteArray("F0 43 13 4C 00 00 7E 00 F7");
        // 10h does not fit into a nibble, so the message must come back unchanged.
        QTest::newRow("Yamaha beyond F")
            << QByteArray("F0 43 10 4C 00 00 7E 00 F7") << 0x10 << int(DeviceChange::OutOfRange)
            << QByteArray("F0 43 10 4C 00 00 7E 00 F7");
        QTest::newRow("identity request")
            << QByteArray("F0 7E 00 06 01 F7") << 0x10 << int(DeviceChange::Set)
            << QByteArray("F0 7E 10 06 01 F7");
        QTest::newRow("another maker")
            << QByteArray("F0 42 30 00 01 F7") << 0x10 << int(DeviceChange::NotFound)
            << QByteArray("F0 42 30 00 01 F7");
    }

    void retarget() {
        QFETCH(QByteArray, message);
        QFETCH(int, id);
        QFETCH(int, change);
        QFETCH(QByteArray, expected);
        std::vector<std::uint8_t> bytes = Bytes(message);
        // SetDeviceId edits the bytes in place. The result is compared as an int because the
        // table's column holds one; the bytes are checked for the refused changes too.
        QCOMPARE(int(SetDeviceId(bytes, static_cast<std::uint8_t>(id))), change);
        QCOMPARE(Hex(bytes), expected);
    }

    void checksumsMadeRight_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        // 40 + 00 + 7E + 01 = BF; 80 - 3F = 41.
        QTest::newRow("DT1") << QByteArray("F0 41 10 42 12 40 00 7E 01 00 F7")
                             << QByteArray("F0 41 10 42 12 40 00 7E 01 41 F7");
        // 00 + 02 + 08 + 00 + 00 + 01 + 02 = 0D; 80 - 0D = 73.
        QTest::newRow("XG bulk dump") << QByteArray("F0 43 05 4C 00 02 08 00 00 01 02 00 F7")
                                      << QByteArray("F0 43 05 4C 00 02 08 00 00 01 02 73 F7");
        // 7E ^ 00 ^ 02 ^ 05 ^ 11 ^ 22 = 4A.
        QTest::newRow("sample data packet")
            << QByteArray("F0 7E 00 02 05 11 22 00 F7") << QByteArray("F0 7E 00 02 05 11 22 4A F7");
    }

    void checksumsMadeRight() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        std::vector<std::uint8_t> bytes = Bytes(message);
        QVERIFY(MakeChecksumRight(bytes));
        QCOMPARE(Hex(bytes), expected);
    }

    // 7-bit address arithmetic: 00 7F + 1 is 01 00.
    void addressNumbers() {
        // Each address byte counts 7 bits, so the first of three weighs 128 * 128 = 16384.
        QCOMPARE(AddressNumber(Bytes("40 00 7F")), std::uint64_t{0x40 * 16384 + 0x7F});
        QCOMPARE(Hex(AddressBytes(AddressNumber(Bytes("40 00 7F")) + 1, 3)),
                 QByteArray("40 01 00"));
    }

    // One memory written as 1, 3 or 7 bytes a segment, in and out of order, compared with the
    // same memory in other segments and with one byte changed.
    void spacesWhateverTheSegments() {
        std::vector<std::uint8_t> memory(200);
        // 37 is odd, so the values repeat only after 128 bytes and neighbours differ; a segment
        // stored at the wrong place would show. The remainder keeps each value within 7 bits.
        for (std::size_t i = 0; i < memory.size(); ++i) {
            memory[i] = static_cast<std::uint8_t>((i * 37) % 128);
        }
        // 40 00 70 + 20 (14h) is 40 01 04.
        const std::uint64_t base = AddressNumber(Bytes("40 00 70"));
        // Sums what each Write reports as written again. The segments of one space never overlap,
        // so it must still be 0 at the end.
        std::size_t rewritten = 0;
        const auto fill = [&](std::size_t segment, bool backwards,
                              const std::vector<std::uint8_t>& m) {
            AddressSpace space;
            std::vector<std::size_t> starts;
            for (std::size_t i = 0; i < m.size(); i += segment) {
                starts.push_back(i);
            }
            // Writing from the highest address down makes each segment join the front of what is
            // already there instead of its end.
            if (backwards) {
                std::reverse(starts.begin(), starts.end());
            }
            for (const std::size_t i : starts) {
                // The last segment may be short: 200 bytes in sevens leave 4.
                const std::size_t n = std::min(segment, m.size() - i);
                rewritten += space.Write(base + i, std::span(m).subspan(i, n));
            }
            return space;
        };
        const AddressSpace whole = fill(200, false, memory);
        // QFAIL returns only from this callback, so the test itself goes on, with the failure
        // recorded.
        const auto none = [](const SpaceDifference&) { QFAIL("a difference where there is none"); };
        for (const std::size_t segment :
             {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
            for (const bool backwards : {false, true}) {
                const AddressSpace cut = fill(segment, backwards, memory);
                // Adjacent writes have to merge into one run, whatever their size or order.
                QCOMPARE(cut.Runs().size(), std::size_t{1});
                QVERIFY(!CompareSpaces(whole, cut, none));
            }
        }
        std::vector<std::uint8_t> changed = memory;
        // With segments of 7, index 20 ends one segment and 21 starts the next. The two changed
        // bytes must still come out as a single difference of two bytes.
        changed[20] = 0x55;
        changed[21] = 0x56;
        const AddressSpace other = fill(7, true, changed);
        std::vector<SpaceDifference> found;
        QVERIFY(CompareSpaces(whole, other, [&](const SpaceDifference& d) { found.push_back(d); }));
        // Checked before found[0] is read, which would not exist if nothing had been reported.
        QCOMPARE(found.size(), std::size_t{1});
        QCOMPARE(Hex(AddressBytes(found[0].address, 3)), QByteArray("40 01 04"));
        QCOMPARE(Hex(found[0].old), Hex(std::span(memory).subspan(20, 2)));
        QCOMPARE(Hex(found[0].now), QByteArray("55 56"));
        QCOMPARE(rewritten, std::size_t{0});
    }

    void spacesOnlyOneSideAndRewrites() {
        AddressSpace old;
        AddressSpace now;
        old.Write(10, Bytes("01 02 03"));
        now.Write(10, Bytes("01 02"));
        // Leaves a gap after address 11, so this space has two separate runs.
        now.Write(20, Bytes("09"));
        // The later write counts, and says how much it wrote again.
        QCOMPARE(now.Write(9, Bytes("00 01 07")), std::size_t{2});
        std::vector<QByteArray> found;
        CompareSpaces(old, now, [&](const SpaceDifference& d) {
            found.push_back(QByteArray::number(int(d.kind)) + " " + QByteArray::number(d.address) +
                            " " + Hex(d.old) + "/" + Hex(d.now));
        });
        // Each entry is kind, address, old/new bytes, in rising address order. Kind 0 is a changed
        // byte, 1 one only in the old space, 2 one only in the new. Address 10 holds 01 in both
        // and is not listed, though its rewrite counted among the two above.
        const std::vector<QByteArray> expected{"2 9 /00", "0 11 02/07", "1 12 03/", "2 20 /09"};
        QCOMPARE(found, expected);
    }

    void partsUnknown_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("another maker") << QByteArray("F0 42 30 00 01 F7");
        QTest::newRow("Roland, not DT1 or RQ1") << QByteArray("F0 41 10 42 13 00 F7");
        // After the three address bytes only 41 is left before F7. It is taken as the checksum, so
        // no data byte remains.
        QTest::newRow("DT1 without data") << QByteArray("F0 41 10 42 12 40 00 7F 41 F7");
        QTest::newRow("unterminated") << QByteArray("F0 41 10 42 12 40 00 7F 00 41");
    }

    void partsUnknown() {
        QFETCH(QByteArray, message);
        QVERIFY(!FindParts(Bytes(message)));
    }
};

// Runs without an application object, which is enough as long as no test here needs an event loop
// or a window.
QTEST_APPLESS_MAIN(TestPacking)
#include "tst_packing.moc"
