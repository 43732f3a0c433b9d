#pragma once

#include "link/link_clock.h"
#include "link/serial_channel.h"

#include <QPair>
#include <QVector>

// A channel without a printer behind it: it records which devices were opened and can refuse
// to open or vanish on request.
class FakeChannel final : public SerialChannel {
public:
    explicit FakeChannel(VirtualClock& clock) : clock_(clock) {}

    bool openSucceeds = true;
    QVector<QPair<QString, qint32>> opened; // device and speed of every successful open
    int closes = 0;

    bool Open(const QString& device, qint32 baudRate) override {
        if (!openSucceeds) {
            openError_ = QStringLiteral("Device or resource busy");
            return false;
        }
        opened.append({device, baudRate});
        open_ = true;
        return true;
    }
    void Close() override {
        if (open_)
            ++closes;
        open_ = false;
    }
    QString OpenError() const override { return openError_; }
    bool IsOpen() const override { return open_; }
    qint32 BytesWaiting() override { return 0; }
    bool WriteByte(quint8) override { return open_; }
    bool ReadByte(quint8&) override { return false; }
    void WaitForInput(qint64 deadlineMs) override { clock_.AdvanceTo(deadlineMs); }

    // The device disappears: the port closes by itself and the link is told.
    void Vanish() {
        open_ = false;
        NotifyLost();
    }

private:
    VirtualClock& clock_;
    bool open_ = false;
    QString openError_;
};
