// fpcmd: sends printer commands from a shell or a script through the printer link, and prints
// the answers and status. Messages of the link go to standard error.

#include "command_line.h"
#include "fpcmd_kit.h"
#include "verbs.h"

#include "base/program_settings.h"
#include "base/program_version.h"
#include "link/link_clock.h"
#include "link/port_names.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // The event loop serves the serial port while the link waits.
    QCoreApplication app(argc, argv);

    // The arguments reach Qt as UTF-8: a byte that is not would turn into a replacement character.
    if (const QString error = Utf8ArgumentError(argc, argv); !error.isEmpty())
        return UsageError(error);
    const FpcmdOptions options = ParseFpcmdArguments(QCoreApplication::arguments().mid(1));
    if (options.help) {
        std::fputs(FpcmdHelp().toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitOk : OutputLost();
    }
    if (options.version) {
        std::fputs(VersionText("fpcmd").constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitOk : OutputLost();
    }
    if (!options.error.isEmpty())
        return UsageError(options.error);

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
    const int exitCode = RunWords(options.words, FpcmdEnv{options, settings}, link, openPort);
    WriteStatusLines();
    link.ClosePort();
    return exitCode;
}
