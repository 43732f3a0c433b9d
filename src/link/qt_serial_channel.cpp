#include "qt_serial_channel.h"

#include "open_failure.h"
#include "port_inventory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {
// Read errors in a row after which the port is taken as gone even when the handle still looks
// healthy; keeps a stuck device from turning the event loop into a busy loop.
constexpr int MaxReadErrorsInRow = 8;
// Bound of writing one byte: 1 ms a byte plus 1000 ms.
constexpr int WriteTimeoutMs = 1001;

int ClampToInt(qint64 ms) {
    return static_cast<int>(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

// What kept the device from opening. QSerialPort reports a port that another program holds
// (its lock file, or the other's exclusive open) as a permission error too: the access check
// tells the two apart.
OpenFault FaultOf(const QString& device, QSerialPort::SerialPortError error) {
    if (error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(device))
        return OpenFault::NoDevice;
    if (error != QSerialPort::PermissionError)
        return OpenFault::Other;
#ifndef Q_OS_WIN
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return OpenFault::NoPermission;
    return OpenFault::InUse;
#else
    return OpenFault::InUse; // Windows denies access to a port another program holds
#endif
}

QString ExplainFault(OpenFault fault, const QString& systemWords) {
    return ExplainOpenFault(
        fault, systemWords,
        fault == OpenFault::NoDevice ? DevicePaths(SystemPortInventory().Ports()) : QStringList());
}
} // namespace

QtSerialChannel::QtSerialChannel(LinkClock& clock) : clock_(clock) {
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { OnError(error); });
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { readErrorsInRow_ = 0; });
}

QtSerialChannel::~QtSerialChannel() {
    // No lost report from a port closed by destruction.
    SetLostHandler({});
    port_.close();
}

bool QtSerialChannel::Open(const QString& device, qint32 baudRate) {
    if (port_.isOpen())
        return true;
    configuring_ = true;
    port_.setPortName(device);
    // A speed the driver refuses must not keep the port closed: open at a standard speed and set
    // the wanted one afterwards, ignoring a failure (the line settings are not checked).
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        openError_ = ExplainFault(FaultOf(device, port_.error()), port_.errorString());
        configuring_ = false;
        port_.clearError();
        return false;
    }
#ifndef Q_OS_WIN
    // The port is this program's alone. QSerialPort's lock file is named after the path as given
    // (a link and its target get two) and its exclusive open does not hold root back; a lock on
    // the device itself does both. A device that takes no locks is opened as before.
    if (::flock(static_cast<int>(port_.handle()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        openError_ = ExplainFault(OpenFault::InUse, {});
        port_.close();
        configuring_ = false;
        port_.clearError();
        return false;
    }
#endif
    port_.setBaudRate(baudRate);
    // DTR held off while open. A pseudo-terminal refuses the modem-line ioctls; that is no fault.
    port_.setDataTerminalReady(false);
    port_.clearError();
    readErrorsInRow_ = 0;
    configuring_ = false;
    return true;
}

void QtSerialChannel::Close() {
    if (port_.isOpen())
        port_.close();
}

bool QtSerialChannel::IsOpen() const {
    return port_.isOpen();
}

qint32 QtSerialChannel::BytesWaiting() {
    if (!port_.isOpen())
        return -1;
    return static_cast<qint32>(
        qMin<qint64>(port_.bytesAvailable(), std::numeric_limits<qint32>::max()));
}

bool QtSerialChannel::WriteByte(quint8 byte) {
    if (!port_.isOpen())
        return false;
#ifdef Q_OS_WIN
    const char c = static_cast<char>(byte);
    if (port_.write(&c, 1) != 1)
        return false;
    // flush() writes without blocking; a full driver queue leaves the byte in Qt's buffer.
    port_.flush();
    if (port_.isOpen() && port_.bytesToWrite() > 0)
        port_.waitForBytesWritten(WriteTimeoutMs);
    // flush() or the wait may have found the device gone and closed the port through OnError.
    if (!port_.isOpen() || port_.bytesToWrite() > 0)
        return false;
#else
    // Straight to the device: QSerialPort's write buffer and its write notifier would add an
    // event-loop round trip per byte. The byte is written now or not at all.
    if (!WriteToDevice(byte)) {
        LoseIfGone();
        return false;
    }
#endif
    DrainOutput();
    return true;
}

bool QtSerialChannel::ReadByte(quint8& byte) {
    char c = 0;
    if (!port_.isOpen() || !port_.getChar(&c))
        return false;
    byte = static_cast<quint8>(c);
    return true;
}

void QtSerialChannel::WaitForInput(qint64 deadlineMs) {
    if (!port_.isOpen() || port_.bytesAvailable() > 0 || WaitWoken())
        return;
    // Events are processed as they come, sleeping in between, until input has been read into the
    // port's buffer, the port has closed or the deadline has passed; the timer wakes the wait at
    // the deadline. Leaving needs no wake-up of its own (as quitting a nested event loop would),
    // and the wait still sleeps once the application is quitting.
    qint64 remaining = deadlineMs - clock_.NowMs();
    if (remaining <= 0)
        return;
    deadlineTimer_.start(ClampToInt(remaining));
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!port_.isOpen() || port_.bytesAvailable() > 0 || WaitWoken())
            break;
        remaining = deadlineMs - clock_.NowMs();
        if (remaining <= 0)
            break;
        // Fired a little early, or stopped by a wait nested in an event handler.
        if (!deadlineTimer_.isActive())
            deadlineTimer_.start(ClampToInt(remaining));
    }
    deadlineTimer_.stop();
}

void QtSerialChannel::OnError(QSerialPort::SerialPortError error) {
    if (configuring_ || !port_.isOpen())
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    ++readErrorsInRow_;
    if (!DeviceGone() && readErrorsInRow_ < MaxReadErrorsInRow)
        return;
    Lose();
}

#ifndef Q_OS_WIN
bool QtSerialChannel::WriteToDevice(quint8 byte) {
    const int fd = static_cast<int>(port_.handle());
    const char c = static_cast<char>(byte);
    qint64 deadline = -1;
    for (;;) {
        const ssize_t n = ::write(fd, &c, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // The driver's queue is full: wait for room, within the write time-out.
        if (deadline < 0)
            deadline = clock_.NowMs() + WriteTimeoutMs;
        const qint64 left = deadline - clock_.NowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, ClampToInt(left)) < 0 && errno != EINTR)
            return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return false;
    }
}
#endif

void QtSerialChannel::LoseIfGone() {
    if (port_.isOpen() && DeviceGone())
        Lose();
}

void QtSerialChannel::Lose() {
    port_.close();
    NotifyLost();
}

bool QtSerialChannel::DeviceGone() const {
#ifdef Q_OS_WIN
    return true; // Windows reports these errors only for a device that is gone.
#else
    pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

void QtSerialChannel::DrainOutput() {
#ifdef Q_OS_WIN
    ::FlushFileBuffers(reinterpret_cast<HANDLE>(port_.handle()));
#else
    // Waits until the written byte has gone to the line.
    while (::tcdrain(static_cast<int>(port_.handle())) == -1 && errno == EINTR) {
    }
#endif
}
