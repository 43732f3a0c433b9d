#pragma once

#include "link_clock.h"
#include "serial_channel.h"

#include <QSerialPort>
#include <QTimer>

// The serial channel on a real port (QSerialPort). Waiting for input processes the Qt events as
// they come, so window events go on while the link waits, without spinning. A device that vanishes
// while open (adapter unplugged, pseudo-terminal's far end closed) closes the port and reports it
// as lost.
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
    // Closes the port and reports it lost (when the device has vanished).
    void Lose();
    void LoseIfGone();
#ifndef Q_OS_WIN
    // Writes one byte to the device, waiting for room in its queue within the write time-out.
    bool WriteToDevice(quint8 byte);
#endif
    void DrainOutput();

    LinkClock& clock_;
    QSerialPort port_;
    QTimer deadlineTimer_; // wakes WaitForInput at its deadline
    bool configuring_ = false;
    int readErrorsInRow_ = 0;
    QString openError_;
};
