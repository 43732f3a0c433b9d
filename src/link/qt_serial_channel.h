#pragma once

#include "link_clock.h"
#include "serial_channel.h"

#include <QSerialPort>

class QEventLoop;

// The serial channel on a real port (QSerialPort). Waiting for input runs the Qt event loop, so
// window events go on while the link waits, without spinning (once the application is quitting,
// it blocks on the port instead). A device that vanishes while open
// (adapter unplugged, pseudo-terminal's far end closed) closes the port and reports it as lost.
class QtSerialChannel final : public SerialChannel {
public:
    // The clock gives the time base of WaitForInput's deadline.
    explicit QtSerialChannel(LinkClock& clock);
    ~QtSerialChannel() override;
    QtSerialChannel(const QtSerialChannel&) = delete;
    QtSerialChannel& operator=(const QtSerialChannel&) = delete;

    bool Open(const QString& device, qint32 baudRate) override;
    QString OpenError() const override { return openError_; }
    void Close() override;
    bool IsOpen() const override;
    qint32 BytesWaiting() override;
    bool WriteByte(quint8 byte) override;
    bool ReadByte(quint8& byte) override;
    void WaitForInput(qint64 deadlineMs) override;

private:
    void OnError(QSerialPort::SerialPortError error);
    bool DeviceGone() const;
    void DrainOutput();

    LinkClock& clock_;
    QSerialPort port_;
    QEventLoop* waitLoop_ = nullptr;
    bool configuring_ = false;
    int readErrorsInRow_ = 0;
    QString openError_;
};
