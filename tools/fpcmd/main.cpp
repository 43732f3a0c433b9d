// fpcmd: sends printer commands from a shell or a script through the printer link, and prints
// the answers and status. Messages of the link go to standard error.

#include "articles_command.h"
#include "command_line.h"
#include "cycle_commands.h"
#include "run_terminal.h"
#include "service_commands.h"

#include "base/program_settings.h"
#include "base/status_word.h"
#include "link/link_clock.h"
#include "link/link_ui_hooks.h"
#include "link/port_names.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "link/trace_text.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

enum ExitCode { ExitOk = 0, ExitCommandFailed = 1, ExitUsage = 2, ExitOutputLost = 3 };

// True when the whole line reached the stream.
bool WriteLine(std::FILE* stream, const QByteArray& line) {
    if (stream == stderr)
        ProgressLine::BreakLine(); // a run's progress line gets a line of its own
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

// Standard output could not take a line: whoever reads it would not learn the outcome.
int OutputLost() {
    const int error = errno;
    WriteLine(stderr,
              QByteArray("fpcmd: cannot write to standard output: ") + std::strerror(error));
    return ExitOutputLost;
}

void UsageError(const QString& text) {
    WriteLine(stderr, "fpcmd: " + text.toUtf8());
    WriteLine(stderr, "Try 'fpcmd --help'.");
}

// The link's user is the terminal: messages and the status captions go to standard error.
class TerminalHooks final : public LinkUiHooks {
public:
    const PrinterLink* link = nullptr;

    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString& text) override { WriteLine(stderr, text.toUtf8()); }
    void ShowErrorWithDetail(const QString& text, const QString& detail) override {
        WriteLine(stderr, (text + QStringLiteral(": ") + detail).toUtf8());
    }
    // What the status dialog would tick: the boxes of the raw status bytes that are set.
    void ShowStatusDialog() override {
        if (!link)
            return;
        for (const StatusBitInfo& row : StatusLayout()) {
            if (row.boxName[0] != '\0' && (link->StatusBytes[row.byteIndex] & (1u << row.bitIndex)))
                WriteLine(stderr, row.caption);
        }
    }
    void PortLost() override {}
};

// --trace: each frame as one line on standard error, as it passes.
class StderrTrace final : public LinkTraceListener {
public:
    void Record(const TraceEntry& entry) override {
        WriteLine(stderr, TraceLineText(DecodeTraceEntry(entry)).toUtf8());
    }
};

// Sends one command and prints its outcome; the exit code it calls for.
int Run(PrinterLink& link, const FpcmdCommand& command, bool json) {
    link.QuietMode = false;
    link.ExecuteCommand(command.code, command.data);
    const CommandOutcome outcome = link.Outcome();
    if (!WriteLine(stdout, json ? FormatOutcomeJson(outcome) : FormatOutcomeText(outcome)))
        return OutputLost();
    return outcome.Failed() ? ExitCommandFailed : ExitOk;
}

int RunBatch(PrinterLink& link, bool json) {
    std::string raw;
    int lineNumber = 0;
    while (std::getline(std::cin, raw)) {
        ++lineNumber;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
        if (utf8.hasError()) {
            UsageError(QStringLiteral("line %1: not UTF-8 text").arg(lineNumber));
            return ExitUsage;
        }
        if (IsBlankLine(line))
            continue;
        const FpcmdCommand command = ParseFpcmdLine(line);
        if (!command.error.isEmpty()) {
            UsageError(QStringLiteral("line %1: %2").arg(lineNumber).arg(command.error));
            return ExitUsage;
        }
        if (const int exitCode = Run(link, command, json); exitCode != ExitOk)
            return exitCode;
    }
    return ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    // The event loop serves the serial port while the link waits.
    QCoreApplication app(argc, argv);

    // The arguments reach Qt as UTF-8: a byte that is not would turn into a replacement character.
    if (const QString error = Utf8ArgumentError(argc, argv); !error.isEmpty()) {
        UsageError(error);
        return ExitUsage;
    }
    const FpcmdOptions options = ParseFpcmdArguments(QCoreApplication::arguments().mid(1));
    if (options.help) {
        std::fputs(
            (FpcmdUsage() + '\n' + ServiceUsage() + '\n' + CycleRunsUsage()).toUtf8().constData(),
            stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitOk : OutputLost();
    }
    if (!options.error.isEmpty()) {
        UsageError(options.error);
        return ExitUsage;
    }
    ServiceCommand service;
    if (!options.serviceRun.isEmpty()) {
        service = ParseServiceCommand(options.serviceRun);
        if (service.usageError)
            UsageError(service.error);
        else if (!service.error.isEmpty())
            WriteLine(stderr, "fpcmd: " + service.error.toUtf8());
        if (!service.error.isEmpty())
            return ExitUsage;
    }

    // Port entries map to devices through the settings file of the windowed program.
    const ProgramSettings settings = ReadProgramSettings();
    SteadyClock clock;
    QtSerialChannel channel(clock);
    TerminalHooks hooks;
    PrinterLink link(channel, clock, hooks, settings.PortDevices);
    hooks.link = &link;
    StderrTrace trace;
    if (options.trace)
        link.SetTraceListener(&trace);

    const int entry = PortEntryIndex(options.port);
    const auto openPort = [&] {
        return entry >= 0 ? link.OpenPort(entry, QString::number(options.baud))
                          : link.OpenDevice(options.port, options.baud);
    };
    if (options.subcommand.value(0) == QLatin1String("articles"))
        return RunArticlesCommand(link, options.subcommand.mid(1), openPort);
    if (IsCycleRunName(options.subcommand.value(0)))
        return RunCycleCommand(link, options.subcommand, settings, openPort);
    if (!openPort())
        return ExitUsage;

    int exitCode = ExitOk;
    if (service.kind != ServiceCommand::None) {
        exitCode = RunServiceCommand(link, service);
    } else if (options.batch) {
        exitCode = RunBatch(link, options.json);
    } else {
        FpcmdCommand command;
        command.code = options.code;
        command.data = options.data;
        exitCode = Run(link, command, options.json);
    }
    link.ClosePort();
    return exitCode;
}
