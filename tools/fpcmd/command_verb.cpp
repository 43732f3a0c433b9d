// fpcmd CODE [DATA] and fpcmd -: commands by their number, from the command line or one a line
// from standard input.
#include "command_line.h"
#include "verbs.h"

#include "link/printer_link.h"

#include <QStringDecoder>

#include <cerrno>
#include <iostream>
#include <string>

namespace {

// Sends one command and prints its outcome; the exit status it calls for.
int Send(PrinterLink& link, const FpcmdCommand& command, bool json) {
    // Set for each command anew, because the link is shared and its mode may have been changed
    // before.
    link.QuietMode = false;
    link.ExecuteCommand(command.code, command.data);
    const CommandOutcome outcome = link.Outcome();
    const bool written =
        WriteLine(stdout, json ? FormatOutcomeJson(outcome) : FormatOutcomeText(outcome));
    // WriteStatusLines does output of its own and may change errno, so the value from the failed
    // write is kept and put back before OutputLost is called.
    const int error = errno;
    WriteStatusLines();
    if (!written) {
        errno = error;
        return OutputLost();
    }
    // Reached only when the line was written: lost output takes precedence over a command that
    // failed.
    return outcome.Failed() ? ExitFailed : ExitOk;
}

// Reads, checks and sends one line at a time. A faulty line therefore stops the batch after the
// commands before it have already gone to the printer.
int SendBatch(PrinterLink& link, bool json) {
    std::string raw;
    int lineNumber = 0;
    while (std::getline(std::cin, raw)) {
        // Blank lines are counted as well, so the number in a message is the line's number in the
        // input.
        ++lineNumber;
        // Takes off the carriage return of a CRLF line end, which would otherwise be sent as the
        // last byte of the data.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // A new decoder for each line, so no state is left over from the line before.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
        if (utf8.hasError())
            return UsageError(QStringLiteral("line %1: not UTF-8 text").arg(lineNumber));
        if (IsBlankLine(line))
            continue;
        const FpcmdCommand command = ParseFpcmdLine(line);
        if (!command.error.isEmpty())
            return UsageError(QStringLiteral("line %1: %2").arg(lineNumber).arg(command.error));
        // The first status other than ExitOk ends the batch and becomes its own, be it a failed
        // command or lost output.
        if (const int exitCode = Send(link, command, json); exitCode != ExitOk)
            return exitCode;
    }
    return ExitOk;
}

VerbCall ParseCommand(const QStringList& words, const FpcmdEnv& env) {
    const bool json = env.options.json;
    // value(0) gives an empty text for an empty list, where at(0) would not be allowed.
    if (words.value(0) == QLatin1String("-")) {
        if (words.size() > 1)
            return VerbCall::Refuse(UsageError(QStringLiteral(
                "'-' reads commands from standard input and takes no code or data")));
        // json is captured by value, because the call is made after this function has returned.
        return VerbCall::Run([json](PrinterLink& link) { return SendBatch(link, json); });
    }
    QStringList positional = words;
    // "CODE -- DATA": the '--' was meant to end the options; take it so.
    if (positional.size() == 3 && positional.at(1) == QLatin1String("--"))
        positional.removeAt(1);
    if (positional.size() > 2)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("too many arguments (quote a data text with blanks)")));
    // The command is checked and encoded now and the finished bytes are captured, so a mistake in
    // it is reported before anything is sent.
    const FpcmdCommand command =
        ParseFpcmdCommand(positional.at(0), positional.size() > 1 ? positional.at(1) : QString());
    if (!command.error.isEmpty())
        return VerbCall::Refuse(UsageError(command.error));
    return VerbCall::Run([command, json](PrinterLink& link) { return Send(link, command, json); });
}

QString CommandHelp() {
    // The range 32 to 135 and the 219 bytes are written out here, while the parser takes them from
    // Cmd::First, Cmd::Last and Frame::MaxRequestData; they must be kept alike.
    return QStringLiteral(
        "Commands by their number:\n"
        "  CODE       command number, 32 to 135 (decimal); the options end here, so a\n"
        "             DATA that starts with '-' is data (fpcmd 58 -1*1.000)\n"
        "  DATA       the command's data text; \\t is a TAB, \\n a line feed, any other\n"
        "             backslash stays; letters beyond ASCII go out in Windows-1251; at\n"
        "             most 219 bytes after that, and no NUL byte\n"
        "  -          read commands from standard input, one a line: the code, then\n"
        "             optionally one blank and the data text (the rest of the line);\n"
        "             blank lines are skipped; the run stops at the first failed command\n"
        "             or at the first line that is not understood\n"
        "  --json     one JSON object a line: command, result, flags, status, answer\n"
        "Each command gives one line on standard output. Its answer text stands in double\n"
        "quotes, escaped as a JSON string: control bytes, '\"' and '\\' take a backslash form.\n"
        "Messages go to standard error; after a command the printer rejects, the names of\n"
        "its status bits follow there on one line.\n"
        "Exit status: 0 all commands succeeded, 1 a command failed (later ones are not\n"
        "sent), 2 usage error or the port cannot be opened, 3 standard output could not\n"
        "be written (later commands are not sent).\n");
}

} // namespace

// The empty name sets this verb apart: it is called by a code or '-', and ScriptRuns leaves it out
// of the runs a script may name.
const Verb CommandVerb{QString(),
                       {QStringLiteral("[--json] CODE [DATA]"), QStringLiteral("[--json] -")},
                       ParseCommand,
                       true,
                       CommandHelp};
