// fpsim: the virtual printer on a pseudo-terminal. One thread, one poll loop: host bytes go into
// the engine as they arrive; answer bytes leave when they are due.

#include "base/program_version.h"
#include "sim/fpsim_frame_log.h"
#include "sim/fpsim_loop.h"
#include "sim/fpsim_options.h"
#include "sim/fpsim_setup.h"
#include "sim/fpsim_terminal.h"
#include "sim/sim_engine.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // 1. The command line.
    const FpsimOptions options = ParseFpsimArguments(QCoreApplication::arguments().mid(1));
    if (options.help) {
        const QByteArray text = FpsimUsage().toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText("fpsim").constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!options.error.isEmpty()) {
        Complain(options.error);
        Complain(QStringLiteral("Try 'fpsim --help'."));
        return 2;
    }

    // 2. The printer.
    SimEngine engine;
    if (!SetUpEngine(engine, options))
        return 2;

    // 3. The frame log.
    FrameLog log;
    if (!options.log.isEmpty() && !log.Open(options.log)) {
        Complain(QStringLiteral("cannot open the log %1").arg(options.log));
        return 2;
    }

    // 4. The pseudo-terminal, the stop signals, then the link to the device.
    PseudoTerminal terminal;
    QString why;
    if (!terminal.Open(&why)) {
        Complain(why);
        return 1;
    }
    const StopSignals stop;
    DeviceLink link;
    if (!options.link.isEmpty() && !link.Place(options.link, terminal.Device(), &why)) {
        Complain(why);
        return 2;
    }

    // Paced bytes leave on time only with a fine timer.
    prctl(PR_SET_TIMERSLACK, 1000UL);

    const qint64 startNs = MonotonicNs();
    log.SetStart(startNs);
    if (log.IsOpen()) {
        log.ShowPasswords(options.logPasswords);
        log.Follow(engine, &MonotonicNs);
        log.Write(startNs, "fpsim on " + terminal.Device());
    }
    std::fputs(terminal.Device().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    // 5. Serving until a stop signal.
    RunLoop(engine, terminal, log, stop);

    link.Remove();
    log.Write(MonotonicNs(), "fpsim stops");
    return 0;
}
