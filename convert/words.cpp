// SPDX-License-Identifier: MIT
#include "words.h"

#include "conversion.h"
#include "messages.h"
#include "textint.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <array>
#include <span>

namespace tavrel::convert {

namespace {

// A data-byte field holds two characters.
constexpr std::size_t FieldLength = 2;

} // namespace

Outcome Refused() {
    return {ToUtf8(NG), false, {}};
}

QString DecodeUtf8(std::string_view utf8) {
    // Stateless: a sequence cut short at the end is U+FFFD, not kept back for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::u16string FieldText(QStringView word) {
    // One code unit at a time, as the field's validator does, so the length stays.
    std::u16string text;
    text.reserve(static_cast<std::size_t>(word.size()));
    for (const QChar c : word) {
        text += c.toUpper().unicode();
    }
    return text;
}

void FieldText(std::string_view utf8, std::u16string& text) {
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80U) {
            text = FieldText(DecodeUtf8(utf8));
            return;
        }
    }
    text.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        text[i] = static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
}

Outcome BytesToDecimal(std::span<const std::u16string> words, bool nibble) {
    // The field would keep only the first two characters of a longer word; a script that
    // passes one has made a mistake, so it is refused rather than cut.
    for (const std::u16string& word : words) {
        if (word.size() > FieldLength) {
            return Refused();
        }
    }
    const std::u16string result = nibble
                                      ? HexToDecimal(words[0], words[1], words[2], words[3], true)
                                      : HexToDecimal(words[0], words[1], u"", u"", false);
    if (result == NG) {
        return Refused();
    }
    return {ToUtf8(result), true, {}};
}

Outcome DecimalToBytes(std::u16string_view word, bool nibble) {
    int bytes[4] = {};
    try {
        if (!DecimalToHex(word, bytes[0], bytes[1], bytes[2], bytes[3], nibble)) {
            return Refused();
        }
    } catch (const EConvertError& e) {
        Outcome outcome = Refused();
        // As the window's error display shows it.
        outcome.error = ToUtf8(WithFullStop(e.Message()));
        return outcome;
    }
    const std::array<std::u16string, 4> texts{IntToHex(bytes[0], 2), IntToHex(bytes[1], 2),
                                              IntToHex(bytes[2], 2), IntToHex(bytes[3], 2)};
    const std::array<std::u16string_view, 4> views{texts[0], texts[1], texts[2], texts[3]};
    const auto count = static_cast<std::size_t>(ByteFieldCount(nibble));
    return {ToUtf8(CopyText(std::span(views).first(count))), true, {}};
}

Outcome ConvertLine(const Line& line, bool toHex, bool nibble, LineTexts& texts) {
    const std::size_t wanted = toHex ? 1 : static_cast<std::size_t>(ByteFieldCount(nibble));
    if (line.count != wanted) {
        return Refused();
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        FieldText(line.words[i].View(), texts[i]);
    }
    return toHex ? DecimalToBytes(texts[0], nibble)
                 : BytesToDecimal(std::span(texts.data(), wanted), nibble);
}

} // namespace tavrel::convert
