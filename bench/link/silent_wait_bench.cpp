// silent_wait_bench: what waiting for a silent printer costs. The real serial channel and steady
// clock talk to a pseudo-terminal whose far end never answers; for one 3 s receive wait and for one
// whole command (four attempts, about 16 s) it prints the wall time, the CPU time of the process
// and the share of one core that the wait used.
//
//   silent_wait_bench [--receive-only]

#include "base/command_codes.h"
#include "bench_support.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"

#include <QCoreApplication>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

void Measure(const char* label, LinkClock& clock, const std::function<void()>& run) {
    const double cpuBefore = CpuSeconds();
    const qint64 wallBefore = clock.NowMs();
    run();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = (clock.NowMs() - wallBefore) / 1000.0;
    const double share = wall > 0 ? 100.0 * cpu / wall : 0.0;
    const QByteArray line = QByteArray(label) + ": wall " + Fixed(wall, 3) + " s, CPU " +
                            Fixed(cpu * 1000.0, 1) + " ms, CPU share " + Fixed(share, 3) +
                            " % of one core\n";
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool receiveOnly = QCoreApplication::arguments().contains("--receive-only");

    // The silent printer: a pseudo-terminal whose master is held open and never read or written.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fputs("silent_wait_bench: no pseudo-terminal\n", stderr);
        return 1;
    }
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));

    SteadyClock clock;
    QtSerialChannel channel(clock);
    BenchHooks hooks;
    PrinterLink link(channel, clock, hooks, {slave});
    if (!link.OpenPort(0, QStringLiteral("19200")))
        return 1;

    // One receive on a silent line is the channel's wait until the time-out, as the link does it.
    Measure("receive wait, one 3 s time-out", clock, [&] {
        const qint64 deadline = clock.NowMs() + PrinterLink::ResponseTimeoutMs;
        while (clock.NowMs() < deadline && channel.BytesWaiting() == 0)
            channel.WaitForInput(deadline);
    });
    if (!receiveOnly)
        Measure("ExecuteCommand, four silent attempts", clock,
                [&] { link.ExecuteCommand(Cmd::Status, QByteArray()); });

    link.ClosePort();
    ::close(master);
    return 0;
}
