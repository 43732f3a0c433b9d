#pragma once

#include "base/frame_codec.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>
#include <deque>

// One frame on the line as the link saw it: a request as written, or the bytes received for its
// answer (stray bytes before the start byte included) with how the attempt ended.
struct TraceEntry {
    enum class Direction : quint8 { Request, Answer };
    enum class Outcome : quint8 {
        Sent,       // a request: written to the line
        Accepted,   // an answer that passed every check
        TimedOut,   // no complete answer within the time-out (bytes: what came)
        PortClosed, // the port closed under the receive
        Rejected,   // an answer that failed a check (fault says which)
        Stale,      // a whole answer to an earlier call, passed over; the receive went on
    };

    Direction direction = Direction::Request;
    Outcome outcome = Outcome::Sent;
    Frame::Fault fault = Frame::Fault::None;
    quint8 sequence = 0; // the request's SEQ
    int command = 0;     // the request's command code
    int attempt = 1;     // 1 .. PrinterLink::Attempts
    // Microseconds since the port was opened: a request's first byte written, an answer's first
    // byte taken (the start of the receive when none came); and when the frame or receive ended.
    qint64 timeUs = 0;
    qint64 endUs = 0;
    QByteArray bytes;
    quint64 serial = 0; // the recorder's running number
};

// Whoever wants the frames. PrinterLink calls Record once per request, once per stale answer
// passed over and once per answer (received or not); with no listener set, it builds nothing.
class LinkTraceListener {
public:
    virtual ~LinkTraceListener() = default;
    virtual void Record(const TraceEntry& entry) = 0;
};

// Keeps the last `capacity` entries, and no more than `byteBudget` bytes of frames among them
// (a babbling line fills an answer with up to 8000 bytes), so that a long run holds a bounded
// amount of memory: the oldest entries go first. Entries are numbered from 0 in the order
// recorded; a reader asks for those since the last one it took.
class LinkTraceRecorder final : public LinkTraceListener {
public:
    static constexpr int DefaultCapacity = 100000;
    static constexpr qint64 DefaultByteBudget = 32 * 1024 * 1024;

    explicit LinkTraceRecorder(int capacity = DefaultCapacity,
                               qint64 byteBudget = DefaultByteBudget);

    void Record(const TraceEntry& entry) override;

    int Capacity() const { return capacity_; }
    // Frame bytes of the held entries.
    qint64 HeldBytes() const { return heldBytes_; }
    // Entries held, at most Capacity().
    int Size() const { return int(ring_.size()); }
    // Entries recorded so far, held or not (a Clear does not restart the numbers).
    quint64 Total() const { return total_; }
    // The held entry i, oldest first.
    const TraceEntry& At(int i) const;
    // Appends the held entries numbered `from` and later to `out`; returns the number to ask for
    // next. Entries that have left the ring are skipped.
    quint64 CopySince(quint64 from, QVector<TraceEntry>& out) const;
    // Drops the held entries.
    void Clear();

private:
    int capacity_;
    qint64 byteBudget_;
    std::deque<TraceEntry> ring_;
    qint64 heldBytes_ = 0;
    quint64 total_ = 0;
};
