#include "words.h"

#include "conversion.h"
#include "textint.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace tavrel::convert {

namespace {

// A data-byte field holds two characters.
constexpr std::size_t FieldLength = 2;

// The window's error display ends the message with a full stop.
std::string AsShown(const std::u16string& message) {
    std::string shown = ToUtf8(message);
    if (!message.empty() && message.back() > u'.') {
        shown += '.';
    }
    return shown;
}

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
        outcome.error = AsShown(e.Message());
        return outcome;
    }
    std::u16string text = IntToHex(bytes[0], 2);
    for (int i = 1; i < (nibble ? 4 : 2); ++i) {
        text += u' ';
        text += IntToHex(bytes[i], 2);
    }
    return {ToUtf8(text), true, {}};
}

Outcome ConvertLine(const Line& line, bool toHex, bool nibble, LineTexts& texts) {
    const std::size_t wanted = toHex ? 1 : nibble ? 4 : 2;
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
