#pragma once

#include "base/frame_codec.h"
#include "link/link_clock.h"
#include "link/serial_channel.h"

#include <QByteArray>
#include <QList>
#include <algorithm>

// A serial channel whose far end follows a script, on a virtual clock. Each request frame written
// is answered by the next entry of `answers`: chunks of bytes that become readable at given
// times after the request's last byte. Waiting moves the clock to the next chunk or the deadline.
class ScriptedChannel : public SerialChannel {
public:
    struct Chunk {
        qint64 atMs = 0; // after the end of the request
        QByteArray bytes;
        bool vanish = false; // the device disappears once these bytes are readable
    };
    using Answer = QList<Chunk>;

    explicit ScriptedChannel(VirtualClock& clock) : clock_(clock) {}

    // Answers, one per request frame in order; a missing one is silence.
    QList<Answer> answers;
    bool openResult = true;
    QString openError; // the reason a refused open gives
    int openCalls = 0;
    QString openedDevice;
    qint32 openedBaud = 0;
    QByteArray written;         // every byte written
    QList<QByteArray> requests; // the request frames written
    QByteArray pending;         // received, not yet read

    // The answer that arrives at once, whole.
    static Answer Now(const QByteArray& bytes) { return {Chunk{0, bytes, false}}; }

    bool Open(const QString& device, qint32 baudRate) override {
        ++openCalls;
        openedDevice = device;
        openedBaud = baudRate;
        open_ = openResult;
        return open_;
    }
    QString OpenError() const override { return openError; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    qint32 BytesWaiting() override {
        DeliverDue();
        return static_cast<qint32>(pending.size());
    }
    bool WriteByte(quint8 byte) override {
        written += char(byte);
        decoder_.Feed(QByteArrayView(reinterpret_cast<const char*>(&byte), 1));
        for (auto step = decoder_.Next(); step.kind != Frame::RequestDecoder::Step::More;
             step = decoder_.Next()) {
            if (step.kind != Frame::RequestDecoder::Step::Found)
                continue;
            const Frame::Request& r = step.request;
            requests << Frame::BuildRequest(r.seq, r.command, r.data);
            const Answer answer = answers.value(requests.size() - 1);
            for (const Chunk& chunk : answer)
                scheduled_ << Chunk{clock_.NowMs() + chunk.atMs, chunk.bytes, chunk.vanish};
        }
        return true;
    }
    bool ReadByte(quint8& byte) override {
        if (pending.isEmpty())
            return false;
        byte = static_cast<quint8>(pending.at(0));
        pending.remove(0, 1);
        return true;
    }
    void WaitForInput(qint64 deadlineMs) override {
        if (!open_)
            return;
        DeliverDue();
        if (!pending.isEmpty())
            return;
        qint64 next = deadlineMs;
        for (const Chunk& chunk : scheduled_)
            next = std::min(next, chunk.atMs);
        clock_.AdvanceTo(next);
        DeliverDue();
    }

private:
    void DeliverDue() {
        std::stable_sort(scheduled_.begin(), scheduled_.end(),
                         [](const Chunk& a, const Chunk& b) { return a.atMs < b.atMs; });
        while (open_ && !scheduled_.isEmpty() && scheduled_.first().atMs <= clock_.NowMs()) {
            const Chunk chunk = scheduled_.takeFirst();
            pending += chunk.bytes;
            if (chunk.vanish) {
                open_ = false;
                pending.clear();
                scheduled_.clear();
                NotifyLost();
            }
        }
    }

    VirtualClock& clock_;
    bool open_ = false;
    Frame::RequestDecoder decoder_;
    QList<Chunk> scheduled_;
};
