#include "sim_engine.h"

#include <algorithm>

namespace {

// A partial request older than this when the next byte comes is given up: the host has
// timed out on it and is starting again (it sends again after its 3 s time-out and a 1 s
// pause). A host slowed down by load may pause between bytes for far less than that.
constexpr qint64 InterByteGapNs = 3000 * qint64(1000000);

} // namespace

void SimEngine::AddFault(SimFaultKind kind, int count, int value) {
    SimFault f;
    f.kind = kind;
    f.count = count;
    f.value = value;
    faults_.Add(f);
}

void SimEngine::AddRandomFault(SimFaultKind kind, double probability, int value) {
    SimFault f;
    f.kind = kind;
    f.count = -1;
    f.probability = probability;
    f.value = value;
    faults_.Add(f);
}

// ---------------------------------------------------------------- bytes in

void SimEngine::Feed(const QByteArray& bytes, qint64 nowNs) {
    for (char c : bytes)
        FeedByte(quint8(c), nowNs);
}

void SimEngine::FeedByte(quint8 byte, qint64 nowNs) {
    if (!in_.Pending().isEmpty() && nowNs - lastInputNs_ > InterByteGapNs) {
        if (onDropped)
            onDropped(in_.Pending(), nowNs);
        in_.Clear();
    }
    lastInputNs_ = nowNs;
    lineFreeNs_ = std::max(lineFreeNs_, nowNs) + out_.ByteTimeNs(1);
    in_.Feed(QByteArrayView(reinterpret_cast<const char*>(&byte), 1));
    ProcessInput(lineFreeNs_);
}

void SimEngine::ProcessInput(qint64 endNs) {
    // Dropped bytes are reported together, before the frame that follows them.
    QByteArray dropped;
    for (;;) {
        Frame::RequestDecoder::Step step = in_.Next();
        if (step.kind == Frame::RequestDecoder::Step::More)
            break;
        if (step.kind == Frame::RequestDecoder::Step::Dropped) {
            dropped += step.dropped;
            continue;
        }
        if (!dropped.isEmpty() && onDropped)
            onDropped(dropped, endNs);
        dropped.clear();
        HandleFrame(step.request, endNs);
    }
    if (!dropped.isEmpty() && onDropped)
        onDropped(dropped, endNs);
}

void SimEngine::HandleFrame(const SimFrame& frame, qint64 endNs) {
    if (onRequest)
        onRequest(frame, endNs);
    const bool retry = haveLast_ && endNs - lastExchangeEndNs_ <= RetryWindowNs &&
                       frame.seq == lastFrame_.seq && frame.command == lastFrame_.command &&
                       frame.data == lastFrame_.data;
    // One request at a time: one that comes while a slow command is being carried out waits
    // for it, and a retry of that command is answered once it is done.
    qint64 doneNs = std::max(endNs, busyUntilNs_);
    if (!retry) {
        lastAnswer_ = Execute(frame.command, frame.data);
        if (rewriteAnswer)
            rewriteAnswer(frame, lastAnswer_);
        lastFrame_ = frame;
        haveLast_ = true;
        doneNs += slowNs_[frame.command];
        busyUntilNs_ = doneNs;
    }
    const qint64 queuedBefore = QueuedCount();
    QueueAnswer(frame, lastAnswer_, doneNs);
    // A silenced answer queues nothing: the exchange ends when the command is done.
    lastExchangeEndNs_ = QueuedCount() > queuedBefore ? std::max(doneNs, out_.LastDueNs()) : doneNs;
}

// ---------------------------------------------------------------- bytes out

void SimEngine::QueueAnswer(const SimFrame& frame, const SimAnswer& answer, qint64 doneNs) {
    const SimFaultPlan plan = faults_.Draw();
    if (plan.silence) {
        if (onAnswer)
            onAnswer(QByteArray(), -1, plan.note);
        return;
    }
    const QByteArray payload = faults_.Shape(plan, frame, answer);
    const qint64 start = out_.Send(payload, doneNs + latencyNs_ + plan.delayNs);
    if (onAnswer)
        onAnswer(payload, start + out_.ByteTimeNs(1), plan.note);
}
