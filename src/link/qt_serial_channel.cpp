#include "qt_serial_channel.h"

#include <QEventLoop>
#include <QTimer>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <termios.h>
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
} // namespace

QtSerialChannel::QtSerialChannel(LinkClock& clock) : clock_(clock) {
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
        openError_ = port_.errorString();
        configuring_ = false;
        port_.clearError();
        return false;
    }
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
    if (waitLoop_)
        waitLoop_->quit();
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
    if (!port_.isOpen() || port_.bytesAvailable() > 0)
        return;
    const qint64 remaining = deadlineMs - clock_.NowMs();
    if (remaining <= 0)
        return;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&port_, &QSerialPort::readyRead, &loop, &QEventLoop::quit);
    timer.start(ClampToInt(remaining));
    QEventLoop* const outer = waitLoop_;
    waitLoop_ = &loop;
    const int exitCode = loop.exec();
    waitLoop_ = outer;

    // Once the application is quitting, every event loop returns -1 at once: wait on the port
    // itself instead, so that the wait still sleeps until input or the deadline.
    if (exitCode == -1 && port_.isOpen() && port_.bytesAvailable() == 0) {
        const qint64 left = deadlineMs - clock_.NowMs();
        if (left > 0)
            port_.waitForReadyRead(ClampToInt(left));
    }
}

void QtSerialChannel::OnError(QSerialPort::SerialPortError error) {
    if (configuring_ || !port_.isOpen())
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    ++readErrorsInRow_;
    if (!DeviceGone() && readErrorsInRow_ < MaxReadErrorsInRow)
        return;
    port_.close();
    if (waitLoop_)
        waitLoop_->quit();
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
