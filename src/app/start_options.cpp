/*
 * Decides from the command line whether the program should only print a text, and supplies that
 * text. An empty optional means that it should start normally.
 */
#include "start_options.h"

#include "base/program_version.h"

#include <cstring>

namespace {

QByteArray Usage() {
    return "Usage: fptest [QT-OPTION]...\n"
           "       fptest --help | --version\n"
           "\n"
           "The windowed service and test utility for a fiscal receipt printer on a serial\n"
           "line: commands, status bits, the article table, receipts, memory dumps, the logo\n"
           "and the fill runs.\n"
           "\n"
           "  -h, --help   show this text\n"
           "  --version    show the version, the copyright and the license\n"
           "\n"
           "Qt's own options apply, e.g. -platform offscreen or -style Fusion.\n"
           "Settings are read from $XDG_CONFIG_HOME/fptest/fptest.conf\n"
           "(~/.config/fptest/fptest.conf); 'man fptest' tells more.\n";
}

} // namespace

std::optional<QByteArray> StartText(int argc, const char* const* argv) {
    // Starts at 1 to pass over the program name. The first match wins, so "--help --version" gives
    // the usage.
    for (int i = 1; i < argc; ++i) {
        // What follows "--" is no longer an option, so a "--help" after it does not count.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--version") == 0)
            return VersionText("fptest");
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage();
    }
    return std::nullopt;
}
