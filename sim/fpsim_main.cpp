// fpsim: the virtual printer on a pseudo-terminal. One thread, one poll loop: host bytes go into
// the engine as they arrive; answer bytes leave when they are due.

#include "sim/fpsim_options.h"
#include "sim/sim_articles.h"
#include "sim/sim_engine.h"
#include "sim/sim_images.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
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

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Complain(const QString& text) {
    const QByteArray line = "fpsim: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// Printable ASCII as it stands, anything else as \xHH.
QByteArray Escaped(const QByteArray& bytes) {
    QByteArray out;
    for (char c : bytes) {
        const quint8 b = quint8(c);
        if (b >= 0x20 && b < 0x7F && c != '\\' && c != '"') {
            out.append(c);
        } else {
            out.append("\\x");
            out.append(QByteArray::number(b, 16).rightJustified(2, '0').toUpper());
        }
    }
    return out;
}

// The frame log: one line per frame in, frame out, dropped bytes or host event.
class FrameLog {
public:
    bool Open(const QString& path) {
        if (path == QLatin1String("-"))
            return file_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    bool IsOpen() const { return file_.isOpen(); }
    void Write(qint64 ns, const QByteArray& text) {
        if (!file_.isOpen())
            return;
        const qint64 us = (ns - startNs_) / 1000;
        QByteArray line = QByteArray::number(us / 1000000) + '.' +
                          QByteArray::number(us % 1000000).rightJustified(6, '0') + ' ' + text +
                          '\n';
        file_.write(line);
    }
    void SetStart(qint64 ns) { startNs_ = ns; }

private:
    QFile file_;
    qint64 startNs_ = 0;
};

QByteArray Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toUpper();
}

bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Points `link` at `target`. A symbolic link already there is replaced; anything else is not
// touched.
bool PlaceLink(const QString& link, const QByteArray& target, QString* why) {
    const QByteArray path = QFile::encodeName(link);
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *why = QStringLiteral("%1 exists and is not a symbolic link").arg(link);
            return false;
        }
    }
    const QByteArray temp = path + ".fpsim-" + QByteArray::number(getpid());
    unlink(temp.constData());
    if (symlink(target.constData(), temp.constData()) != 0 ||
        rename(temp.constData(), path.constData()) != 0) {
        *why = QStringLiteral("cannot make the link %1: %2")
                   .arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        unlink(temp.constData());
        return false;
    }
    return true;
}

// Removes the link only while it still points at our device.
void RemoveLink(const QString& link, const QByteArray& target) {
    const QByteArray path = QFile::encodeName(link);
    char buffer[4096];
    const ssize_t n = readlink(path.constData(), buffer, sizeof buffer - 1);
    if (n > 0 && QByteArray(buffer, int(n)) == target)
        unlink(path.constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const FpsimOptions options = ParseFpsimArguments(QCoreApplication::arguments().mid(1));
    if (options.help) {
        const QByteArray text = FpsimUsage().toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        Complain(options.error);
        Complain(QStringLiteral("Try 'fpsim --help'."));
        return 2;
    }

    SimEngine engine;
    engine.SetClock(QDateTime::currentDateTime());
    engine.SetBaud(options.baud);
    engine.SetLatencyMs(options.latencyMs);
    engine.SetSeed(options.seed);
    for (const SimFault& f : options.faults)
        engine.AddFault(f);
    engine.SetFiscalised(!options.unset.contains(QLatin1String("fiscalised")));
    engine.SetSerialNumberSet(!options.unset.contains(QLatin1String("serial")));
    engine.SetTaxRatesSet(!options.unset.contains(QLatin1String("taxrates")));
    if (options.unset.contains(QLatin1String("clock")))
        engine.SetClockUnset();
    if (options.vatRatesGiven)
        engine.SetVatRates(options.vatRates);
    for (auto it = options.passwords.cbegin(); it != options.passwords.cend(); ++it)
        engine.SetOperatorPassword(it.key(), it.value());
    if (!options.articles.isEmpty()) {
        QVector<SimArticle> articles;
        QString why;
        int leftOut = 0;
        if (!LoadSimArticles(options.articles, articles, &why, &leftOut)) {
            Complain(QStringLiteral("cannot read %1: %2").arg(options.articles, why));
            return 2;
        }
        if (leftOut > 0)
            Complain(QStringLiteral("%1 holds more articles than the printer's %2: the first %2 "
                                    "are loaded, %3 more were left out")
                         .arg(options.articles)
                         .arg(SimEngine::MaxArticles)
                         .arg(leftOut));
        // In PLU order each one goes to the end of the engine's sorted list.
        engine.ClearArticles();
        for (const SimArticle& a : articles)
            engine.AddArticle(a);
    }

    // Memory images last, so that they stand exactly as given.
    const struct {
        const QString& path;
        int size;
        bool (SimEngine::*set)(const QByteArray&);
    } images[] = {{options.fmImage, SimEngine::FiscalMemorySize, &SimEngine::SetFiscalMemory},
                  {options.codeImage, SimEngine::CodeMemorySize, &SimEngine::SetCodeMemory}};
    for (const auto& image : images) {
        if (image.path.isEmpty())
            continue;
        QByteArray bytes;
        QString why;
        if (!LoadMemoryImage(image.path, image.size, bytes, &why)) {
            Complain(QStringLiteral("cannot read %1: %2").arg(image.path, why));
            return 2;
        }
        (engine.*image.set)(bytes);
    }
    if (!options.logoOut.isEmpty()) {
        QString why;
        if (!WriteLogoPbm(options.logoOut, engine, &why)) {
            Complain(QStringLiteral("cannot write %1: %2").arg(options.logoOut, why));
            return 2;
        }
        engine.onLogoChanged = [&engine, &options] {
            QString why;
            if (!WriteLogoPbm(options.logoOut, engine, &why))
                Complain(QStringLiteral("cannot write %1: %2").arg(options.logoOut, why));
        };
    }

    FrameLog log;
    if (!options.log.isEmpty() && !log.Open(options.log)) {
        Complain(QStringLiteral("cannot open the log %1").arg(options.log));
        return 2;
    }

    // The pseudo-terminal, raw on both sides so that no byte is translated. fpsim keeps the
    // slave side open too, so the terminal does not hang up between host connections.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        Complain(QStringLiteral("no pseudo-terminal: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    char nameBuffer[256] = {};
    if (ptsname_r(master, nameBuffer, sizeof nameBuffer) != 0) {
        Complain(QStringLiteral("no pseudo-terminal name"));
        return 1;
    }
    const QByteArray device(nameBuffer);
    const int slave = open(device.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || !MakeRaw(master) || !MakeRaw(slave)) {
        Complain(
            QStringLiteral("cannot set up %1: %2")
                .arg(QString::fromLocal8Bit(device), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);

    // Host sessions: opens and closes of the device by other processes. Without them a host's
    // leftovers (unread answer bytes, its last request) would meet the next host, so fpsim does
    // not run blind.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, device.constData(), IN_OPEN | IN_CLOSE) < 0) {
        Complain(
            QStringLiteral("cannot watch host connections on %1: %2")
                .arg(QString::fromLocal8Bit(device), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }

    // The stop signals are taken only inside ppoll, so none is missed between two waits. They
    // are set up before the link is placed: a stop that comes early still removes it.
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigset_t blocked, waitMask;
    sigemptyset(&blocked);
    for (const int sig : stopSignals) {
        sigaction(sig, &action, nullptr);
        sigaddset(&blocked, sig);
    }
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    for (const int sig : stopSignals)
        sigdelset(&waitMask, sig);

    if (!options.link.isEmpty()) {
        QString why;
        if (!PlaceLink(options.link, device, &why)) {
            Complain(why);
            return 2;
        }
    }

    // Paced bytes leave on time only with a fine timer.
    prctl(PR_SET_TIMERSLACK, 1000UL);

    const qint64 startNs = MonotonicNs();
    log.SetStart(startNs);
    if (log.IsOpen()) {
        engine.onRequest = [&](const SimFrame& f, qint64 ns) {
            log.Write(ns, "<- SEQ " + QByteArray::number(f.seq, 16).toUpper() + " CMD " +
                              QByteArray::number(f.command) + " \"" + Escaped(f.data) + '"');
        };
        engine.onAnswer = [&](const QByteArray& bytes, qint64 dueNs, const QString& note) {
            const QByteArray faults = note.isEmpty() ? QByteArray() : " [" + note.toLatin1() + ']';
            if (bytes.isEmpty())
                log.Write(MonotonicNs(), "-> (no answer)" + faults);
            else
                log.Write(dueNs, "-> " + Hex(bytes) + faults);
        };
        engine.onDropped = [&](const QByteArray& bytes, qint64 ns) {
            log.Write(ns, "<- dropped " + Hex(bytes));
        };
        log.Write(startNs, "fpsim on " + device);
    }

    std::fputs(device.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    QByteArray pending; // answer bytes due but not yet taken by the terminal
    int hosts = 0;
    char buffer[4096];
    while (!stopRequested) {
        qint64 now = MonotonicNs();
        pending += engine.TakeReady(now);
        if (!pending.isEmpty()) {
            const ssize_t n = write(master, pending.constData(), size_t(pending.size()));
            if (n > 0)
                pending.remove(0, int(n));
        }

        pollfd fds[2] = {{master, short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0},
                         {watch, POLLIN, 0}};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        const qint64 due = engine.BatchDueNs(BatchBytes);
        if (due >= 0) {
            const qint64 wait = std::max<qint64>(0, due - MonotonicNs());
            timeout.tv_sec = time_t(wait / 1000000000);
            timeout.tv_nsec = long(wait % 1000000000);
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(fds, 2, timeoutPtr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Complain(QStringLiteral("poll failed: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        now = MonotonicNs();
        if (fds[1].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            const ssize_t n = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(events + at);
                if (ev->mask & IN_OPEN) {
                    ++hosts;
                    log.Write(now, "host opened the device");
                } else if (ev->mask & IN_CLOSE) {
                    hosts = std::max(0, hosts - 1);
                    log.Write(now, "host closed the device");
                    if (hosts == 0) {
                        // As on a serial line: what nobody listens to is lost.
                        tcflush(slave, TCIFLUSH);
                        engine.ClearInput();
                        engine.ClearOutput();
                        pending.clear();
                        engine.ForgetLastRequest();
                        // A host that was killed could not clear the exclusive mode it set
                        // (TIOCEXCL); fpsim's own open keeps the terminal, and so the mode, alive.
                        ioctl(slave, TIOCNXCL);
                    }
                }
                at += ssize_t(sizeof(inotify_event)) + ev->len;
            }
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

    if (!options.link.isEmpty())
        RemoveLink(options.link, device);
    log.Write(MonotonicNs(), "fpsim stops");
    close(watch);
    close(slave);
    close(master);
    return 0;
}
