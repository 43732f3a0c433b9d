/*
 * Creates a raw pseudo-terminal pair, watches its device through inotify and gives it a stable
 * name through a symbolic link. Open has to succeed before ReadHostEvents or ForgetHost is used,
 * since they work on the descriptors it sets. DeviceLink is independent of the terminal and
 * remembers what it placed, so that Remove takes away nothing else.
 */
#include "sim/fpsim_terminal.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so call it before anything else can change that.
QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Starts from the current settings and changes only what raw mode needs. CLOCAL ignores modem
// control lines and CREAD enables receiving.
bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace

bool PseudoTerminal::Open(QString* why) {
    master_.Reset(posix_openpt(O_RDWR | O_NOCTTY));
    // The slave side cannot be opened until grantpt and unlockpt have succeeded on the master.
    if (!master_.Valid() || grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0) {
        *why = QStringLiteral("no pseudo-terminal: %1").arg(SystemReason());
        return false;
    }
    char nameBuffer[256] = {};
    if (ptsname_r(master_.Get(), nameBuffer, sizeof nameBuffer) != 0) {
        *why = QStringLiteral("no pseudo-terminal name");
        return false;
    }
    device_ = QByteArray(nameBuffer);
    slave_.Reset(open(device_.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_.Valid() || !MakeRaw(master_.Get()) || !MakeRaw(slave_.Get())) {
        *why = QStringLiteral("cannot set up %1: %2")
                   .arg(QString::fromLocal8Bit(device_), SystemReason());
        return false;
    }
    // The present flags are read first, so that O_NONBLOCK is added to them and does not replace
    // them.
    fcntl(master_.Get(), F_SETFL, fcntl(master_.Get(), F_GETFL) | O_NONBLOCK);
    fcntl(master_.Get(), F_SETFD, FD_CLOEXEC);

    // Host sessions: opens and closes of the device by other processes. Without them a host's
    // leftovers (unread answer bytes, its last request) would meet the next host, so fpsim does
    // not run blind.
    watch_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Added after the slave was opened above, otherwise fpsim's own open would be reported as a
    // host.
    if (!watch_.Valid() ||
        inotify_add_watch(watch_.Get(), device_.constData(), IN_OPEN | IN_CLOSE) < 0) {
        *why = QStringLiteral("cannot watch host connections on %1: %2")
                   .arg(QString::fromLocal8Bit(device_), SystemReason());
        return false;
    }
    return true;
}

void PseudoTerminal::ReadHostEvents(const std::function<void(bool opened)>& event) {
    alignas(inotify_event) char events[4096];
    // With nothing pending the non-blocking read gives -1 and the loop does not run.
    const ssize_t n = read(watch_.Get(), events, sizeof events);
    for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(events + at);
        if (ev->mask & IN_OPEN)
            event(true);
        else if (ev->mask & IN_CLOSE)
            event(false);
        // Records vary in length: a 16-byte header plus len bytes of name. Two events without
        // names start at 0 and 16.
        at += ssize_t(sizeof(inotify_event)) + ev->len;
    }
}

void PseudoTerminal::ForgetHost() {
    // Input on the slave side is what the master wrote, so this drops answer bytes that no host
    // has read.
    tcflush(slave_.Get(), TCIFLUSH);
    ioctl(slave_.Get(), TIOCNXCL);
}

bool DeviceLink::Place(const QString& link, const QByteArray& target, QString* why) {
    const QByteArray path = QFile::encodeName(link);
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as one and can
    // be replaced.
    if (lstat(path.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *why = QStringLiteral("%1 exists and is not a symbolic link").arg(link);
            return false;
        }
    }
    // The link is made under a temporary name in the same directory and renamed over the old one,
    // so the path is never missing in between. The process id keeps running instances apart.
    const QByteArray temp = path + ".fpsim-" + QByteArray::number(getpid());
    unlink(temp.constData());
    if (symlink(target.constData(), temp.constData()) != 0 ||
        rename(temp.constData(), path.constData()) != 0) {
        *why = QStringLiteral("cannot make the link %1: %2").arg(link, SystemReason());
        // Comes after the reason is taken, as unlink may change errno.
        unlink(temp.constData());
        return false;
    }
    link_ = link;
    target_ = target;
    return true;
}

void DeviceLink::Remove() {
    if (link_.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(link_);
    char buffer[4096];
    const ssize_t n = readlink(path.constData(), buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so the length comes from n. A link that now points
    // elsewhere is left alone.
    if (n > 0 && QByteArray(buffer, int(n)) == target_)
        unlink(path.constData());
    link_.clear();
}
