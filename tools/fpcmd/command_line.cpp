/*
 * Turns the words and lines typed for fpcmd into checked structures, and the outcome of a command
 * back into a line of text or JSON. The argument parser only separates the options from the words
 * of the verb. A line of a batch is split into code and data and then takes the same path as a
 * command from the command line, so both are held to the same limits. Nothing is printed here: a
 * fault is returned as text, and a caller must look at `error` before it uses the other fields,
 * which may be partly filled.
 */
#include "command_line.h"

#include "base/command_codes.h"
#include "base/data_text.h"
#include "base/frame_codec.h"
#include "base/readings.h"
#include "base/text_codec.h"
#include "link/port_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {
// Whole text of decimal digits only; -1 otherwise (or when it would not fit).
int DecimalNumber(const QString& text) {
    qint64 value = 0;
    // The limit of nine digits is below the largest int, 2147483647, so the cast keeps the value.
    return ReadWholeNumber(text.toLatin1(), 999999999, value) ? int(value) : -1;
}
} // namespace

QString Utf8ArgumentError(int argc, const char* const* argv) {
    // Starts behind the program name, so the number in the message is the word's place on the
    // command line, counted from 1.
    for (int i = 1; i < argc; ++i) {
        // A new decoder for each argument, so that an error in one is not carried over to the
        // next.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // QStringDecoder does its work when the result is turned into a QString. Without this
        // variable nothing would be decoded, and hasError would have nothing to tell.
        const QString decoded = utf8.decode(QByteArrayView(argv[i]));
        if (utf8.hasError())
            return QStringLiteral("argument %1 is not valid UTF-8 text").arg(i);
    }
    return {};
}

FpcmdCommand ParseFpcmdCommand(const QString& codeText, const QString& dataText) {
    FpcmdCommand command;
    const int code = DecimalNumber(codeText);
    // Text that is not a number arrives here as -1, is out of range like any wrong code, and gets
    // the same message with the text as typed.
    if (!Cmd::InRange(code)) {
        command.error = QStringLiteral("command code must be a number from %1 to %2: '%3'")
                            .arg(Cmd::First)
                            .arg(Cmd::Last)
                            .arg(codeText);
        return command;
    }
    command.code = code;
    if (dataText.contains(QChar(0))) {
        // The link would end the text at the NUL and send a shorter command than was asked.
        command.error = QStringLiteral("data text holds a NUL byte");
        return command;
    }
    bool ok = true;
    // The escapes are translated after the conversion, and the size is measured after both, in the
    // bytes that would be sent: a typed \t is two characters but counts as one byte.
    command.data = TranslateEscapes(ToCp1251(dataText, &ok));
    // The conversion error goes before the length, which means little for a text that could not be
    // converted.
    if (!ok) {
        command.error = QStringLiteral("data text has characters with no Windows-1251 form");
    } else if (command.data.size() > Frame::MaxRequestData) {
        command.error = QStringLiteral("data text is %1 bytes long; one command takes at most %2")
                            .arg(command.data.size())
                            .arg(Frame::MaxRequestData);
    }
    return command;
}

FpcmdCommand ParseFpcmdLine(const QString& line) {
    // Tested on the whole line before it is split, so a NUL in the code part is named as such and
    // not as a bad number.
    if (line.contains(QChar(0))) {
        FpcmdCommand command;
        command.error = QStringLiteral("the line holds a NUL byte");
        return command;
    }
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return ParseFpcmdCommand(line, QString());
    // Only the first blank separates; later ones belong to the data. "58 a b" gives the data "a
    // b", and "58  a" with two blanks gives " a". A tab does not separate, so "58<TAB>a" is taken
    // as a code and refused.
    return ParseFpcmdCommand(line.left(blank), line.mid(blank + 1));
}

// An empty line counts as blank, and so does one left with only a carriage return.
bool IsBlankLine(const QString& line) {
    for (const QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
            return false;
    }
    return true;
}

FpcmdOptions ParseFpcmdArguments(const QStringList& args) {
    FpcmdOptions options;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            // The options end at CODE (or '-'): what follows is data, a leading '-' included.
            positional << arg;
            optionsEnded = true;
            continue;
        }
        // This '--' is dropped. One that comes after the first word is kept by the branch above as
        // a word of its own, and ParseCommand deals with it there.
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Returns at once: what follows is not checked, and the missing command is no error.
            options.help = true;
            return options;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
            return options;
        } else if (arg == QLatin1String("--json")) {
            options.json = true;
        } else if (arg == QLatin1String("--trace")) {
            options.trace = true;
        } else if (arg == QLatin1String("-p") || arg == QLatin1String("-b")) {
            if (i + 1 >= args.size()) {
                options.error = QStringLiteral("option %1 needs a value").arg(arg);
                return options;
            }
            // The value is taken whatever it looks like, so "-p -b" names a port "-b".
            const QString value = args.at(++i);
            if (arg == QLatin1String("-p")) {
                if (value.isEmpty()) {
                    options.error = QStringLiteral("empty port");
                    return options;
                }
                options.port = value;
                options.portGiven = true;
            } else {
                const int baud = DecimalNumber(value);
                if (!IsLineSpeed(baud)) {
                    // The last speed is split off to read as a sentence: 1, 2 and 3 would become
                    // "1, 2 or 3".
                    QStringList speeds = LineSpeedNames();
                    const QString last = speeds.takeLast();
                    options.error = QStringLiteral("unknown speed '%1' (%2 or %3)")
                                        .arg(value, speeds.join(QStringLiteral(", ")), last);
                    return options;
                }
                options.baud = baud;
            }
        } else {
            options.error = QStringLiteral("unknown option '%1'").arg(arg);
            return options;
        }
    }

    if (positional.isEmpty()) {
        options.error = QStringLiteral("no command given");
        return options;
    }
    options.words = positional;
    return options;
}

namespace {
// The answer as one JSON string in UTF-8, quotes included: control bytes, '"' and '\' escaped
// by QJsonDocument, so that the answer never breaks the line.
QByteArray QuotedAnswer(const QByteArray& answer) {
    // QJsonDocument writes only arrays and objects, so the text is wrapped in an array and the
    // brackets are cut off again: ["OK"] has 6 bytes, and the 4 from the second on are "OK" with
    // its quotes.
    const QByteArray array =
        QJsonDocument(QJsonArray{FromCp1251(answer)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace

QByteArray FormatOutcomeJson(const CommandOutcome& outcome) {
    QByteArray status;
    // quint8 gives each status byte as 0 to 255; as a signed char, 0x80 would come out as -128.
    for (const quint8 b : outcome.status) {
        if (!status.isEmpty())
            status += ',';
        status += QByteArray::number(b);
    }
    const QByteArray answer = QuotedAnswer(outcome.answer);
    // Joined by hand, so the keys keep this order; a QJsonObject would sort them by name.
    return "{\"command\":" + QByteArray::number(outcome.command) +
           ",\"result\":" + QByteArray::number(outcome.result) +
           ",\"flags\":" + QByteArray::number(outcome.flags) + ",\"status\":[" + status +
           "],\"answer\":" + answer + "}";
}

QByteArray FormatOutcomeText(const CommandOutcome& outcome) {
    QByteArray status;
    for (const quint8 b : outcome.status) {
        if (!status.isEmpty())
            status += ' ';
        // Two digits for each byte, so the columns stay in place: 8 becomes "08". The flags below
        // are filled up to eight digits in the same way.
        status += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    }
    const QByteArray flags = QByteArray::number(outcome.flags, 16).rightJustified(8, '0').toUpper();
    return QByteArray::number(outcome.command) + ": result " + QByteArray::number(outcome.result) +
           ", flags 0x" + flags + ", status " + status + ", answer " + QuotedAnswer(outcome.answer);
}
