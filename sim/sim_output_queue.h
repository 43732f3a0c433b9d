#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <deque>

// The printer's side of the line: the bytes it has yet to send, each with the time it is due,
// paced at the line speed.
class SimOutputQueue {
public:
    // 10 bits per byte; 0 = unpaced (bytes are due at once).
    void SetBaud(qint32 baud) { baud_ = baud; }
    qint32 Baud() const { return baud_; }
    // The time the line takes for that many bytes.
    qint64 ByteTimeNs(qint64 bytes) const;

    // Queues bytes sent one after another, the first starting at earliestNs or after what is
    // already queued, whichever is later; returns that start.
    qint64 Send(const QByteArray& bytes, qint64 earliestNs);
    // Queues bytes all due at nowNs or after what is already queued.
    void Inject(const QByteArray& bytes, qint64 nowNs);
    // Drops everything queued; the line is free.
    void Clear();

    // Bytes due by nowNs, and taking them.
    int ReadyCount(qint64 nowNs) const;
    bool TakeByte(qint64 nowNs, quint8& byte);
    QByteArray TakeReady(qint64 nowNs);
    // Due time of the next queued byte, -1 when nothing is queued.
    qint64 NextDueNs() const;
    // When up to maxBytes queued bytes of one run (no pause between them) are all due, -1 when
    // nothing is queued.
    qint64 BatchDueNs(int maxBytes) const;
    qint64 Size() const { return qint64(bytes_.size()); }
    // When the last byte queued so far is due.
    qint64 LastDueNs() const { return lastDueNs_; }

private:
    struct OutByte {
        quint8 byte;
        qint64 dueNs;
    };
    std::deque<OutByte> bytes_;
    qint64 lastDueNs_ = 0;
    qint32 baud_ = 0;
};
