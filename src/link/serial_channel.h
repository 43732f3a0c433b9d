#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// The byte channel under the frame protocol: one serial port, single bytes in and out.
// The real one wraps QSerialPort; tests use one wired straight to the virtual printer.
class SerialChannel {
public:
    virtual ~SerialChannel() = default;

    // Opens the device at the given speed, 8N1, no flow control, DTR held off.
    // Returns false when the device cannot be opened.
    virtual bool Open(const QString& device, qint32 baudRate) = 0;
    // The system's reason why the last Open failed ("Permission denied"), empty when unknown.
    virtual QString OpenError() const { return {}; }
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Received bytes ready to be read without blocking; -1 when the query fails.
    virtual qint32 BytesWaiting() = 0;
    // Writes one byte and waits until it has gone to the line. False when not written.
    virtual bool WriteByte(quint8 byte) = 0;
    // Reads one waiting byte. False when none could be read.
    virtual bool ReadByte(quint8& byte) = 0;

    // Waits, processing window events, until input is waiting, the port has closed, the wait
    // was woken (WakeWait, typically from one of those events) or the link clock reaches
    // deadlineMs. Never spins.
    virtual void WaitForInput(qint64 deadlineMs) = 0;

    // Makes waits return at once until cleared: the link sets it when it must look at its
    // deadline again (its wait is to end early) and clears it once it has.
    void WakeWait(bool on) { woken_ = on; }
    bool WaitWoken() const { return woken_; }

    // Called when the channel closed the port by itself (the device vanished).
    void SetLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }

protected:
    void NotifyLost() {
        if (lostHandler_)
            lostHandler_();
    }

private:
    std::function<void()> lostHandler_;
    bool woken_ = false;
};
