#include "sim/fpsim_loop.h"

#include "sim/fpsim_frame_log.h"
#include "sim/fpsim_setup.h"
#include "sim/fpsim_terminal.h"
#include "sim/sim_engine.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stopRequested = 0;

// Paced answer bytes go to the terminal in batches of up to this many, the way a UART's FIFO
// hands them over: fewer wake-ups on both sides, and the last byte of an answer still on time.
constexpr int BatchBytes = 16;

void OnStopSignal(int) {
    stopRequested = 1;
}

} // namespace

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

StopSignals::StopSignals() {
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int sig : stopSignals) {
        sigaction(sig, &action, nullptr);
        sigaddset(&blocked, sig);
    }
    sigprocmask(SIG_BLOCK, &blocked, &waitMask_);
    for (const int sig : stopSignals)
        sigdelset(&waitMask_, sig);
}

bool StopSignals::Requested() {
    return stopRequested != 0;
}

void RunLoop(SimEngine& engine, PseudoTerminal& terminal, FrameLog& log, const StopSignals& stop) {
    const int master = terminal.Master();
    QByteArray pending; // answer bytes due but not yet taken by the terminal
    int hosts = 0;
    char buffer[4096];
    while (!StopSignals::Requested()) {
        qint64 now = MonotonicNs();
        pending += engine.TakeReady(now);
        if (!pending.isEmpty()) {
            const ssize_t n = write(master, pending.constData(), size_t(pending.size()));
            if (n > 0)
                pending.remove(0, int(n));
        }

        pollfd fds[2] = {{master, short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0},
                         {terminal.Watch(), POLLIN, 0}};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        const qint64 due = engine.BatchDueNs(BatchBytes);
        if (due >= 0) {
            const qint64 wait = std::max<qint64>(0, due - MonotonicNs());
            timeout.tv_sec = time_t(wait / 1000000000);
            timeout.tv_nsec = long(wait % 1000000000);
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(fds, 2, timeoutPtr, &stop.WaitMask());
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Complain(QStringLiteral("poll failed: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        now = MonotonicNs();
        if (fds[1].revents & POLLIN) {
            terminal.ReadHostEvents([&](bool opened) {
                if (opened) {
                    ++hosts;
                    log.Write(now, "host opened the device");
                    return;
                }
                hosts = std::max(0, hosts - 1);
                log.Write(now, "host closed the device");
                if (hosts == 0) {
                    // As on a serial line: what nobody listens to is lost.
                    terminal.ForgetHost();
                    engine.ClearInput();
                    engine.ClearOutput();
                    pending.clear();
                    engine.ForgetLastRequest();
                }
            });
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                engine.Feed(QByteArray(buffer, int(n)), now);
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Not expected while the slave side is held open; do not spin if it happens.
            const timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
}
