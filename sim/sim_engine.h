#pragma once

#include "base/frame_codec.h"
#include "sim/sim_answer.h"
#include "sim/sim_faults.h"
#include "sim/sim_output_queue.h"
#include "sim/sim_printer.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>

// The virtual printer's protocol engine: the printer (SimPrinter: its state and commands) on a
// serial line. Host bytes in, decoded request frames, retries recognised, the command run, its
// answer framed, spoilt by the fault rules in force and queued on the line with due times. It
// has no clock of its own: every call that feeds or takes bytes says what time it is
// (nanoseconds on any steady clock), so the in-process channel double runs it on a virtual
// clock and fpsim on real time.
//
//   sim_printer.h        printer state, Execute and the command table; the commands by area
//                        in sim_*_commands.cpp
//   sim_faults.h         fault rules: parsing, drawing them for an answer, spoiling its bytes
//   sim_output_queue.h   the paced output queue
class SimEngine : public SimPrinter {
public:
    // --- bytes and time ---
    // Host bytes arriving at nowNs. Complete valid request frames are run at once and their
    // answers queued; bad frames are dropped without an answer.
    void Feed(const QByteArray& bytes, qint64 nowNs);
    void FeedByte(quint8 byte, qint64 nowNs);
    // Output bytes due by nowNs, and taking them.
    int ReadyCount(qint64 nowNs) const { return out_.ReadyCount(nowNs); }
    bool TakeByte(qint64 nowNs, quint8& byte) { return out_.TakeByte(nowNs, byte); }
    QByteArray TakeReady(qint64 nowNs) { return out_.TakeReady(nowNs); }
    // Due time of the next queued output byte, -1 when nothing is queued.
    qint64 NextDueNs() const { return out_.NextDueNs(); }
    // When up to maxBytes queued bytes of one run (no pause between them) are all due, -1 when
    // nothing is queued: a paced writer hands bytes over in batches, as a UART's FIFO does,
    // with the last byte of an answer still on time.
    qint64 BatchDueNs(int maxBytes) const { return out_.BatchDueNs(maxBytes); }
    qint64 QueuedCount() const { return out_.Size(); }
    // Raw bytes as if the printer sent them, due at nowNs (after what is already queued).
    void InjectOutput(const QByteArray& bytes, qint64 nowNs) { out_.Inject(bytes, nowNs); }
    void ClearOutput() { out_.Clear(); }
    // Drops the bytes of a request not yet complete.
    void ClearInput() { in_.Clear(); }

    // --- timing ---
    // Line speed for pacing: 10 bits per byte, both the request's bytes and the answer's.
    // 0 = unpaced (every answer byte is due at once).
    void SetBaud(qint32 baud) { out_.SetBaud(baud); }
    qint32 Baud() const { return out_.Baud(); }
    // Time between the end of a request and the start of its answer.
    void SetLatencyMs(qint64 ms) { latencyNs_ = ms * 1000000; }
    void SetLatencyNs(qint64 ns) { latencyNs_ = ns; }
    // The printer takes `ms` to carry out this command before it answers (a daily closure
    // printing its report). Requests are carried out one at a time: one that comes meanwhile is
    // answered after it. A retry that comes while its command is still being carried out is not
    // carried out again: once done, the answer goes out and then its copy for the retry.
    void SetSlowCommand(quint8 command, qint64 ms) { slowNs_[command] = ms * 1000000; }

    // --- faults ---
    void AddFault(const SimFault& fault) { faults_.Add(fault); }
    void AddFault(SimFaultKind kind, int count, int value = 0);
    void AddRandomFault(SimFaultKind kind, double probability, int value = 0);
    void ClearFaults() { faults_.Clear(); }
    void SetSeed(quint32 seed) { faults_.Seed(seed); }
    // A request equal to the one just before (SEQ, CMD, data) that comes within RetryWindowNs
    // of the end of that exchange is a retry: its answer is sent again and the command is not
    // run twice. A host retries after its 3 s time-out and a 1 s pause.
    static constexpr qint64 RetryWindowNs = 5000 * qint64(1000000);
    // A new host: its first request is not a retry of the last host's.
    void ForgetLastRequest() { haveLast_ = false; }

    // --- observers (logging, recording) ---
    std::function<void(const SimFrame&, qint64 nowNs)> onRequest;
    // The answer frame as queued (after faults), its first byte's due time and a note naming
    // the faults applied (empty when none).
    std::function<void(const QByteArray& bytes, qint64 dueNs, const QString& note)> onAnswer;
    // Bytes that formed no valid frame and were dropped.
    std::function<void(const QByteArray& bytes, qint64 nowNs)> onDropped;
    // Tests: changes the answer to a request after the command has run, before it is framed.
    std::function<void(const SimFrame& request, SimAnswer& answer)> rewriteAnswer;

private:
    void ProcessInput(qint64 endNs);
    void HandleFrame(const SimFrame& frame, qint64 endNs);
    void QueueAnswer(const SimFrame& frame, const SimAnswer& answer, qint64 doneNs);

    // input
    Frame::RequestDecoder in_;
    qint64 lineFreeNs_ = 0; // when the line has carried the last request byte (paced)
    qint64 lastInputNs_ = 0;
    // output
    SimOutputQueue out_;
    qint64 latencyNs_ = 0;
    std::array<qint64, 256> slowNs_{}; // by command code
    qint64 busyUntilNs_ = 0;           // when the command being carried out is done
    // faults and retries
    SimFaults faults_;
    bool haveLast_ = false;
    qint64 lastExchangeEndNs_ = 0; // last byte of the last request or of its answer
    SimFrame lastFrame_;
    SimAnswer lastAnswer_;
};
