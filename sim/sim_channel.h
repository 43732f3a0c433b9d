#pragma once

#include "link/link_clock.h"
#include "link/serial_channel.h"
#include "sim/sim_engine.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The serial channel double: the link talks to the virtual printer's engine in the same
// process, on a virtual clock. Waiting for input moves the clock to when the engine's next
// byte is due (or to the deadline), so time-outs and pauses take no real time. Every request
// frame the engine decodes is recorded. Each Open starts afresh, as a new host on fpsim does: a
// partial request, queued answer bytes and the last request (for retries) are forgotten.
class SimChannel final : public SerialChannel {
public:
    SimChannel(SimEngine& engine, VirtualClock& clock);

    // Open returns false while set (a port that cannot be opened).
    void SetOpenFails(bool fails) { openFails_ = fails; }
    // Device and speed of the last successful Open.
    QString OpenedDevice() const { return device_; }
    qint32 OpenedBaud() const { return baud_; }
    int OpenCount() const { return openCount_; }

    // Every request frame the engine decoded, in order (retries included).
    const QVector<SimFrame>& Requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }
    // Raw bytes as if the printer sent them, due now.
    void InjectInput(const QByteArray& bytes);
    // The device vanishes: the channel closes and reports it.
    void SimulateDeviceLost();

    bool Open(const QString& device, qint32 baudRate) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    qint32 BytesWaiting() override;
    bool WriteByte(quint8 byte) override;
    bool ReadByte(quint8& byte) override;
    void WaitForInput(qint64 deadlineMs) override;

private:
    qint64 NowNs() const { return clock_.NowMs() * 1000000; }

    SimEngine& engine_;
    VirtualClock& clock_;
    bool openFails_ = false;
    bool open_ = false;
    int openCount_ = 0;
    QString device_;
    qint32 baud_ = 0;
    QVector<SimFrame> requests_;
};
