// tavrel-convert: the window's conversions for scripts, given on the command line or read
// line by line from standard input.

#include "batch.h"
#include "layouts_mode.h"
#include "lines.h"
#include "words.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavrel::convert {

namespace {

constexpr int ExitConverted = 0;
constexpr int ExitRefused = 1;
constexpr int ExitTrouble = 2; // a usage error, or reading or writing failed

struct Mode {
    bool toHex = false;
    bool nibble = false;

    qsizetype Words() const { return toHex ? 1 : nibble ? 4 : 2; }
};

int Trouble(const QString& message) {
    std::fprintf(stderr, "tavrel-convert: %s\n", message.toUtf8().constData());
    return ExitTrouble;
}

int UsageError(const QString& message) {
    Trouble(message);
    std::fputs("Try 'tavrel-convert --help' for more information.\n", stderr);
    return ExitTrouble;
}

QString WrongCount(Mode mode, qsizetype given) {
    const QString wanted = mode.toHex    ? QStringLiteral("--to-hex takes 1 decimal value")
                           : mode.nibble ? QStringLiteral("--nibble takes 4 data bytes")
                                         : QStringLiteral("byte mode takes 2 data bytes");
    return wanted + QStringLiteral(", not %1").arg(given);
}

int SystemError(const char* what) {
    return Trouble(QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                                QString::fromLocal8Bit(std::strerror(errno))));
}

// Result lines, written out in large blocks. The message of a conversion error goes to
// standard error after the results before it, so that both read in order on a terminal.
class Results {
public:
    void Add(const Outcome& outcome) {
        buffer_ += outcome.text;
        buffer_ += '\n';
        if (!outcome.error.empty()) {
            Flush();
            std::fputs(outcome.error.c_str(), stderr);
            std::fputc('\n', stderr);
        } else if (buffer_.size() >= BlockSize) {
            Flush();
        }
    }

    // Converts the plain byte-mode lines at the start of bytes straight into the results;
    // returns how many bytes it took.
    std::size_t AddByteLines(std::string_view bytes, bool& allConverted) {
        const std::size_t taken = ConvertByteLines(bytes, buffer_, allConverted);
        if (buffer_.size() >= BlockSize) {
            Flush();
        }
        return taken;
    }

    // False when writing failed, now or before.
    bool Flush() {
        if (!buffer_.empty()) {
            std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
            buffer_.clear();
        }
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    }

private:
    static constexpr std::size_t BlockSize = 1 << 16;
    std::string buffer_;
};

int Finished(Results& results, bool allConverted) {
    if (!results.Flush()) {
        return SystemError("cannot write the results");
    }
    return allConverted ? ExitConverted : ExitRefused;
}

int ConvertArguments(const QStringList& values, Mode mode) {
    if (values.size() != mode.Words()) {
        return UsageError(WrongCount(mode, values.size()));
    }
    Outcome outcome;
    if (mode.toHex) {
        outcome = DecimalToBytes(FieldText(values[0]), mode.nibble);
    } else {
        std::array<std::u16string, Line::MaxWords> words;
        for (qsizetype i = 0; i < values.size(); ++i) {
            words[static_cast<std::size_t>(i)] = FieldText(values[i]);
        }
        outcome = BytesToDecimal(std::span(words.data(), static_cast<std::size_t>(values.size())),
                                 mode.nibble);
    }
    Results results;
    results.Add(outcome);
    return Finished(results, outcome.converted);
}

int ConvertLines(Mode mode) {
    Results results;
    bool allConverted = true;
    const auto wanted = static_cast<std::size_t>(mode.Words());
    std::array<std::u16string, Line::MaxWords> words;
    const auto convertLine = [&](const Line& line) {
        if (line.count != wanted) {
            allConverted = false;
            results.Add(Refused());
            return;
        }
        for (std::size_t i = 0; i < wanted; ++i) {
            FieldText(line.words[i].View(), words[i]);
        }
        const Outcome outcome = mode.toHex
                                    ? DecimalToBytes(words[0], mode.nibble)
                                    : BytesToDecimal(std::span(words.data(), wanted), mode.nibble);
        allConverted = allConverted && outcome.converted;
        results.Add(outcome);
    };

    LineSplitter splitter;
    const bool byteMode = !mode.toHex && !mode.nibble;
    bool midLine = false;
    static char input[1 << 16];
    for (;;) {
        // Answer what has been read before waiting for more, for a program that talks to
        // this one through pipes a line at a time.
        if (!results.Flush()) {
            return SystemError("cannot write the results");
        }
        const ssize_t got = ::read(STDIN_FILENO, input, sizeof input);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return SystemError("cannot read standard input");
        }
        if (got == 0) {
            break;
        }
        std::string_view chunk(input, static_cast<std::size_t>(got));
        // Plain lines of byte mode take the fast path; any other line, and the rest of a
        // line cut by the end of a read, go through the splitter.
        while (byteMode && !chunk.empty()) {
            if (!midLine) {
                chunk.remove_prefix(results.AddByteLines(chunk, allConverted));
            }
            const std::size_t end = chunk.find('\n');
            const std::size_t line = end == std::string_view::npos ? chunk.size() : end + 1;
            if (line != 0) {
                midLine = end == std::string_view::npos;
            }
            splitter.Feed(chunk.substr(0, line), convertLine);
            chunk.remove_prefix(line);
        }
        splitter.Feed(chunk, convertLine);
    }
    splitter.Finish(convertLine);
    return Finished(results, allConverted);
}

int Run(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts MIDI System Exclusive data bytes, written as hexadecimal, to the decimal\n"
        "value (byte 1 * 128 + byte 2, or with --nibble four nibbles) and back, as the\n"
        "Tavrel window does. Refused input gives NG. With no values, converts standard\n"
        "input, one conversion a line, one result line each.\n"
        "Exit status: 0 when everything converted, 1 when any input gave NG, 2 for a\n"
        "usage error or when reading or writing failed.\n"
        "\n"
        "With --bytes or --nibbles, values in other layouts; with --checksum, checksums.\n"
        "There data bytes may be written 7F, 7f, 0x7F, $7F or 7Fh, run together\n"
        "(40000464) and separated by blanks or commas; a malformed word is a usage error.\n"
        "A refused value or byte gives NG and a message saying which byte or range."));
    const QCommandLineOption toHex(QStringLiteral("to-hex"),
                                   QStringLiteral("Convert a decimal value 0 to 16383 to the "
                                                  "data bytes, as the window's Copy gives them; "
                                                  "with --bytes or --nibbles, a value of that "
                                                  "layout."));
    const QCommandLineOption nibble(
        QStringLiteral("nibble"),
        QStringLiteral("Four data bytes each holding 4 bits, instead of two holding 7: the "
                       "window's nibble mode, each byte still accepted up to 7F."));
    const QCommandLineOption bytes(
        QStringLiteral("bytes"),
        QStringLiteral("The value is carried in N 7-bit data bytes 00 to 7F (N 1 to 4), most "
                       "significant first: 0 to 2^(7N)-1."),
        QStringLiteral("N"));
    const QCommandLineOption nibbles(
        QStringLiteral("nibbles"),
        QStringLiteral("The value is carried in N data bytes of 4 bits, each 00 to 0F (N 1 to "
                       "4): 0 to 2^(4N)-1. Unlike --nibble, the window's nibble mode (every "
                       "byte up to 7F, values up to 16383), a byte above 0F is refused and "
                       "--nibbles 4 reaches 65535."),
        QStringLiteral("N"));
    const QCommandLineOption lsbFirst(
        QStringLiteral("lsb-first"),
        QStringLiteral("With --bytes or --nibbles: the least significant byte comes first."));
    const QCommandLineOption twos(
        QStringLiteral("twos"),
        QStringLiteral("With --bytes or --nibbles: the value is signed, two's complement over "
                       "the layout's 7N or 4N bits."));
    const QCommandLineOption offset(
        QStringLiteral("offset"),
        QStringLiteral("With --bytes or --nibbles: the value is the carried number minus K "
                       "(64 for excess-64, 8192 for pitch bend)."),
        QStringLiteral("K"));
    const QCommandLineOption checksum(
        QStringLiteral("checksum"),
        QStringLiteral("Print the checksum byte of the data bytes given. ALG: roland (also "
                       "yamaha), (128 - sum mod 128) mod 128; sum, sum & 7F; xor, xor & 7F."),
        QStringLiteral("ALG"));
    const QCommandLineOption append(
        QStringLiteral("append"),
        QStringLiteral("With --checksum: print the bytes with the checksum right after the "
                       "range."));
    const QCommandLineOption verify(
        QStringLiteral("verify"),
        QStringLiteral("With --checksum: the byte right after the range is the checksum; print "
                       "OK (exit 0) or NG (exit 1, the expected byte on standard error)."));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("With --checksum: the first byte summed, counted from the first byte "
                       "given (F0) = 0. Default 0."),
        QStringLiteral("I"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("With --checksum: the last byte summed; a negative J counts back from "
                       "the end (-1 is the last byte, F7). Default -1, with --verify -2."),
        QStringLiteral("J"));
    parser.addOption(toHex);
    parser.addOption(nibble);
    for (const QCommandLineOption* option :
         {&bytes, &nibbles, &lsbFirst, &twos, &offset, &checksum, &append, &verify, &from, &to}) {
        parser.addOption(*option);
    }
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("values"),
        QStringLiteral("Two hexadecimal data bytes 00 to 7F (four with --nibble), or with "
                       "--to-hex one decimal value; N data bytes with --bytes or --nibbles, "
                       "a message with --checksum. None: read standard input."),
        QStringLiteral("[BYTE BYTE [BYTE BYTE] | DECIMAL]"));

    // parse() first: process() would end a usage error with status 1, which means NG here.
    const QStringList arguments = QCoreApplication::arguments();
    if (!parser.parse(arguments)) {
        return UsageError(parser.errorText());
    }
    parser.process(arguments); // --help and --version print and exit here

    const auto valueOf = [&](const QCommandLineOption& option) -> std::optional<std::string> {
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        return parser.value(option).toStdString();
    };
    const Requested requested{parser.isSet(toHex), parser.isSet(nibble), parser.isSet(lsbFirst),
                              parser.isSet(twos),  parser.isSet(append), parser.isSet(verify),
                              valueOf(bytes),      valueOf(nibbles),     valueOf(offset),
                              valueOf(checksum),   valueOf(from),        valueOf(to)};
    const QStringList values = parser.positionalArguments();
    if (requested.AnyOfTheModes()) {
        std::vector<std::string> words;
        for (const QString& value : values) {
            words.push_back(value.toStdString());
        }
        return RunLayoutModes(requested, words);
    }
    const Mode mode{parser.isSet(toHex), parser.isSet(nibble)};
    return values.isEmpty() ? ConvertLines(mode) : ConvertArguments(values, mode);
}

} // namespace

} // namespace tavrel::convert

int main(int argc, char** argv) {
    return tavrel::convert::Run(argc, argv);
}
