/*
 * Joins the link's serial port calls to the engine and stamps each with the virtual clock's time.
 * Here only WaitForInput moves that clock, so bytes not yet due stay hidden until the caller
 * waits.
 */
#include "sim_channel.h"

SimChannel::SimChannel(SimEngine& engine, VirtualClock& clock) : engine_(engine), clock_(clock) {
    // The callback holds `this`, so the engine must not be fed once the channel is gone.
    engine_.onRequest = [this](const SimFrame& frame, qint64) { requests_.push_back(frame); };
}

void SimChannel::InjectInput(const QByteArray& bytes) {
    engine_.InjectOutput(bytes, NowNs());
}

void SimChannel::SimulateDeviceLost() {
    // Closed before the loss is reported, so that whoever is notified already finds the port shut.
    open_ = false;
    engine_.ClearOutput();
    NotifyLost();
}

bool SimChannel::Open(const QString& device, qint32 baudRate) {
    if (openFails_)
        return false;
    // A new host, as fpsim sees one: nothing of the last host's exchange is carried over.
    engine_.ClearInput();
    engine_.ClearOutput();
    engine_.ForgetLastRequest();
    open_ = true;
    ++openCount_;
    device_ = device;
    baud_ = baudRate;
    return true;
}

void SimChannel::Close() {
    // Whatever the printer sends while the port is closed is lost.
    open_ = false;
    engine_.ClearOutput();
}

qint32 SimChannel::BytesWaiting() {
    return open_ ? engine_.ReadyCount(NowNs()) : 0;
}

bool SimChannel::WriteByte(quint8 byte) {
    if (!open_)
        return false;
    // The last byte of a request runs the command within this call.
    engine_.FeedByte(byte, NowNs());
    return true;
}

bool SimChannel::ReadByte(quint8& byte) {
    return open_ && engine_.TakeByte(NowNs(), byte);
}

void SimChannel::WaitForInput(qint64 deadlineMs) {
    if (open_ && engine_.ReadyCount(NowNs()) > 0)
        return;
    const qint64 dueNs = open_ ? engine_.NextDueNs() : -1;
    if (dueNs >= 0) {
        // Rounded up to whole milliseconds: a byte due at 1500001 ns needs 2 ms, since at 1 ms it
        // would not be ready yet.
        const qint64 dueMs = (dueNs + 999999) / 1000000;
        if (dueMs <= deadlineMs) {
            clock_.AdvanceTo(dueMs);
            return;
        }
    }
    clock_.AdvanceTo(deadlineMs);
}
