#include "printer_link.h"

#include "base/readings.h"

#include <QtDebug>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// The data text ends at its first NUL, as a text handed over by a caller always does.
QByteArray UpToNul(const QByteArray& data) {
    const qsizetype nul = data.indexOf('\0');
    return nul < 0 ? data : data.first(nul);
}
} // namespace

PrinterLink::PrinterLink(SerialChannel& channel, LinkClock& clock, LinkUiHooks& hooks,
                         QStringList portDevices)
    : channel_(channel), clock_(clock), hooks_(hooks), portDevices_(std::move(portDevices)) {
    channel_.SetLostHandler([this] { hooks_.PortLost(); });
}

PrinterLink::~PrinterLink() {
    channel_.SetLostHandler({});
}

// --- serial port layer ---

bool PrinterLink::OpenPort(int portIndex, const QString& baudText) {
    PortIndex = portIndex;
    // Leading digits only; none gives 0.
    BaudRate = qint32(ReadDigits(baudText.toLatin1(), std::numeric_limits<qint32>::max()));
    return OpenChannel((portIndex >= 0 && portIndex < portDevices_.size())
                           ? portDevices_.at(portIndex)
                           : QString());
}

bool PrinterLink::OpenDevice(const QString& device, qint32 baudRate) {
    BaudRate = baudRate;
    return OpenChannel(device);
}

bool PrinterLink::OpenChannel(const QString& device) {
    if (channel_.IsOpen())
        return true;
    if (device.isEmpty()) {
        hooks_.ShowErrorWithDetail(QStringLiteral("Can't open serial port"),
                                   QStringLiteral("no device is set for this port"));
        return false;
    }
    if (!channel_.Open(device, BaudRate)) {
        const QString reason = channel_.OpenError();
        hooks_.ShowErrorWithDetail(
            QStringLiteral("Can't open serial port"),
            QStringLiteral("%1: %2").arg(
                device, reason.isEmpty() ? QStringLiteral("cannot be opened") : reason));
        return false;
    }
    device_ = device;
    openedUs_ = clock_.NowUs();
    return true;
}

void PrinterLink::ClosePort() {
    if (channel_.IsOpen())
        channel_.Close();
}

bool PrinterLink::IsPortOpen() const {
    return channel_.IsOpen();
}

qint32 PrinterLink::BytesWaiting() {
    return channel_.IsOpen() ? channel_.BytesWaiting() : -1;
}

bool PrinterLink::WriteByte(quint8 byte, bool addToSum) {
    if (addToSum)
        CheckSum += byte;
    if (!channel_.IsOpen())
        return false;
    hooks_.ProcessEvents();
    // The events may have seen the device vanish.
    if (!channel_.IsOpen())
        return false;
    return channel_.WriteByte(byte);
}

bool PrinterLink::ReadByte(quint8& byte) {
    return channel_.IsOpen() && channel_.ReadByte(byte);
}

// --- frame protocol ---

void PrinterLink::SendFrame(int commandCode, const QByteArray& data, int attempt) {
    const QByteArray frame =
        Frame::BuildRequest(SequenceNumber, static_cast<quint8>(commandCode & 0xFF), data);
    const qint64 startUs = tracing_ ? TraceNowUs() : 0;
    CheckSum = 0;
    // The sum runs from LEN to the end-of-data byte: not over the start byte, the four block
    // check bytes and the end byte.
    const qsizetype summedEnd = frame.size() - Frame::BlockCheckSize - 1;
    for (qsizetype i = 0; i < frame.size(); ++i)
        WriteByte(static_cast<quint8>(frame[i]), i >= 1 && i < summedEnd);
    if (tracing_)
        TraceRequest(frame, commandCode, attempt, startUs);
}

void PrinterLink::Trace(TraceEntry::Direction direction, TraceEntry::Outcome outcome,
                        Frame::Fault fault, qint64 startUs, const QByteArray& bytes,
                        int commandCode, int attempt) {
    TraceEntry entry;
    entry.direction = direction;
    entry.outcome = outcome;
    entry.fault = fault;
    entry.sequence = SequenceNumber;
    entry.command = commandCode;
    entry.attempt = attempt;
    entry.timeUs = startUs;
    entry.endUs = TraceNowUs();
    entry.bytes = bytes;
    trace_->Record(entry);
}

void PrinterLink::TraceRequest(const QByteArray& frame, int commandCode, int attempt,
                               qint64 startUs) {
    if (trace_)
        Trace(TraceEntry::Direction::Request, TraceEntry::Outcome::Sent, Frame::Fault::None,
              startUs, frame, commandCode, attempt);
}

void PrinterLink::TraceAnswer(int commandCode, int attempt) {
    if (!trace_)
        return;
    TraceEntry::Outcome outcome = TraceEntry::Outcome::Rejected;
    if (ResponseTimedOut)
        outcome =
            channel_.IsOpen() ? TraceEntry::Outcome::TimedOut : TraceEntry::Outcome::PortClosed;
    else if (lastFault_ == Frame::Fault::None)
        outcome = TraceEntry::Outcome::Accepted;
    Trace(TraceEntry::Direction::Answer, outcome,
          ResponseTimedOut ? Frame::Fault::None : lastFault_,
          traceAnswer_.isEmpty() ? traceReceiveUs_ : traceAnswerUs_, traceAnswer_, commandCode,
          attempt);
}

void PrinterLink::TraceStale(int commandCode, int attempt) {
    if (trace_)
        Trace(TraceEntry::Direction::Answer, TraceEntry::Outcome::Stale, Frame::Fault::None,
              traceAnswerUs_, traceAnswer_, commandCode, attempt);
    // The rest of the receive is traced as if it began now.
    traceAnswer_.clear();
    traceReceiveUs_ = TraceNowUs();
}

bool PrinterLink::CollectedStale() const {
    const quint8 sequence = receiver_.Sequence();
    if (sequence == SequenceNumber)
        return false;
    const auto recent = recent_.begin();
    return std::find(recent, recent + recentCount_, sequence) != recent + recentCount_ &&
           receiver_.WholeFrame();
}

int PrinterLink::ReceiveFrame(int limit, int commandCode, int attempt) {
    qint64 lastActivity = clock_.NowMs();
    ResponseTimedOut = false;
    receiver_.Begin(limit);
    if (limit <= 0)
        return 0;

    // The request is out: pending events are processed once before the answer is taken (a Cancel
    // pressed now stops a run after this exchange). Then the bytes in hand are taken one after
    // the other with no trip through the event loop each; the channel processes events while it
    // waits for more. Taking bytes in hand takes no time, so the last of them, when the input
    // runs dry, stamps the last activity.
    hooks_.ProcessEvents();
    if (tracing_)
        traceReceiveUs_ = TraceNowUs();
    bool tookBytes = false;
    for (;;) {
        // A port closed under the receive (the device vanished) is an answer that never comes.
        if (!channel_.IsOpen()) {
            ResponseTimedOut = true;
            return receiver_.Position();
        }
        quint8 b = 0;
        // A count of -1 counts as data waiting; a read that yields nothing counts as no data.
        if (channel_.BytesWaiting() == 0 || !channel_.ReadByte(b)) {
            const qint64 now = clock_.NowMs();
            if (tookBytes) {
                lastActivity = now;
                tookBytes = false;
            }
            qint64 deadline = lastActivity + timings_.responseTimeoutMs;
            // Asked to end: the printer gets the grace since the request or its last byte.
            const bool ending = endWaitAtMs_ >= 0 &&
                                std::max(lastActivity, endWaitAtMs_) + EndWaitGraceMs < deadline;
            if (ending)
                deadline = std::max(lastActivity, endWaitAtMs_) + EndWaitGraceMs;
            if (now >= deadline) {
                ResponseTimedOut = true;
                // Once an end was asked for, no attempt follows this one.
                waitEnded_ = endWaitAtMs_ >= 0;
                return receiver_.Position();
            }
            channel_.WaitForInput(deadline);
            channel_.WakeWait(false);
            continue;
        }
        tookBytes = true;
        if (tracing_) {
            if (traceAnswer_.isEmpty())
                traceAnswerUs_ = TraceNowUs();
            traceAnswer_.append(char(b));
        }
        const Frame::AnswerCollector::Step step = receiver_.Take(b);
        if (step == Frame::AnswerCollector::Step::More)
            continue;
        // An answer to an earlier call is no answer to this one, nor a fault of this attempt:
        // the receive goes on for the next frame.
        if (step == Frame::AnswerCollector::Step::Complete && CollectedStale() &&
            receiver_.CollectNext()) {
            if (tracing_)
                TraceStale(commandCode, attempt);
            continue;
        }
        return receiver_.Position();
    }
}

bool PrinterLink::ValidateFrame(int commandCode) {
    const Frame::AnswerCheck check = receiver_.Check(SequenceNumber, commandCode);
    lastFault_ = check.fault;
    // What the frame delivered before a later field failed stays, as the caller may show it.
    // The data is a NUL-terminated text: what lies after a NUL inside it is not part of it.
    if (check.hasData)
        AnswerData = UpToNul(check.data);
    if (check.hasStatus)
        std::copy(check.status.begin(), check.status.end(), StatusBytes);
    return check.Accepted();
}

void PrinterLink::AdvanceSequence() {
    const int next = SequenceNumber + 1;
    SequenceNumber = static_cast<quint8>(next >= 0x7F ? 0x20 : next);
}

int PrinterLink::ExecuteCommand(int commandCode, const QByteArray& data) {
    if (inCall_) {
        qWarning("ExecuteCommand(%d) called while another command is in flight; refused",
                 commandCode);
        return 1;
    }
    inCall_ = true;
    waitEnded_ = false;
    endWaitAtMs_ = -1;
    lastCommand_ = commandCode;
    hooks_.SetConnectEnabled(false);

    const auto finish = [this] {
        hooks_.SetConnectEnabled(true);
        channel_.WakeWait(false);
        endWaitAtMs_ = -1;
        inCall_ = false;
        return LastResult;
    };

    if (!channel_.IsOpen()) {
        hooks_.ShowError(QStringLiteral("Serial port not open"));
        LastResult = 1;
        StatusFlags |= PortNotOpenBit;
        return finish();
    }

    const QByteArray text = UpToNul(data);
    if (text.size() > MaxRequestData) {
        // A frame cannot carry it (its length byte would wrap): nothing is sent.
        hooks_.ShowError(QStringLiteral("Data text too long"));
        LastResult = 1;
        StatusFlags |= DataTooLongBit;
        return finish();
    }

    for (int attempt = 0; attempt < std::max(timings_.attempts, 1); ++attempt) {
        LastResult = 0;
        StatusFlags = 0;
        std::memset(StatusBytes, 0, sizeof StatusBytes);
        tracing_ = trace_ != nullptr;
        if (tracing_) {
            traceAnswer_.clear();
            traceAnswer_.reserve(256);
        }
        SendFrame(commandCode, text, attempt + 1);
        ReceiveFrame(ReceiveLimit, commandCode, attempt + 1);
        if (ResponseTimedOut) {
            StatusFlags |= NoResponseBit;
            LastResult = 1;
        } else if (ValidateFrame(commandCode)) {
            if (tracing_)
                TraceAnswer(commandCode, attempt + 1);
            break;
        } else {
            StatusFlags |= ProtocolErrorBit;
            LastResult = 2;
        }
        if (tracing_)
            TraceAnswer(commandCode, attempt + 1);
        // A vanished device will not come back within this call, nor an ended wait be taken
        // up again: no more attempts or pauses.
        if (!channel_.IsOpen() || waitEnded_)
            break;
        clock_.SleepMs(timings_.retryPauseMs);
    }

    StatusFlags = MapStatusBytes(StatusBytes, StatusFlags);

    if (StatusFlags & CommandFailureMask && !waitEnded_) {
        if (StatusFlags & NoResponseBit && !channel_.IsOpen())
            hooks_.ShowErrorWithDetail(
                QStringLiteral("No printer response"),
                QStringLiteral("%1 went away; the port was closed").arg(device_));
        else if (StatusFlags & NoResponseBit)
            hooks_.ShowError(QStringLiteral("No printer response"));
        else if (StatusFlags & ProtocolErrorBit)
            hooks_.ShowError(QStringLiteral("Protocol error"));
        else if (!QuietMode)
            hooks_.ShowStatusDialog();
    }

    recent_[size_t(recentNext_)] = SequenceNumber;
    recentNext_ = (recentNext_ + 1) % RecentCalls;
    recentCount_ = std::min(recentCount_ + 1, RecentCalls);
    AdvanceSequence();
    return finish();
}

void PrinterLink::EndWait() {
    if (!inCall_ || endWaitAtMs_ >= 0)
        return;
    endWaitAtMs_ = clock_.NowMs();
    // The wait under way looks at its shortened deadline.
    channel_.WakeWait(true);
}

CommandOutcome PrinterLink::Outcome() const {
    CommandOutcome outcome;
    outcome.command = lastCommand_;
    outcome.result = LastResult;
    outcome.flags = StatusFlags;
    std::copy(std::begin(StatusBytes), std::end(StatusBytes), outcome.status.begin());
    outcome.answer = AnswerData;
    return outcome;
}
