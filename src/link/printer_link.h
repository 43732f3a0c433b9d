#pragma once

#include "base/frame_codec.h"
#include "base/status_word.h"
#include "command_outcome.h"
#include "link_clock.h"
#include "link_trace.h"
#include "link_ui_hooks.h"
#include "serial_channel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

// The waits of a command: the inactivity time-out of a receive and the pause after a failed
// attempt, and how many attempts a command has. Tests that wait on real time shorten them; the
// port probe makes one short attempt.
struct LinkTimings {
    qint64 responseTimeoutMs = 3000;
    qint64 retryPauseMs = 1000;
    int attempts = 4;
};

// The printer link: the serial port layer (OpenPort, ClosePort, WriteByte with its running
// CheckSum), the frame protocol and ExecuteCommand with its retries and reports, and the
// outcome of the last command. One instance for the whole program.
class PrinterLink {
public:
    static constexpr int MaxRequestData = Frame::MaxRequestData;
    static constexpr int MaxAnswerData = Frame::MaxAnswerData;
    static constexpr int ReceiveLimit = 8000;
    static constexpr int Attempts = LinkTimings().attempts;
    static constexpr qint64 ResponseTimeoutMs = LinkTimings().responseTimeoutMs;
    static constexpr qint64 RetryPauseMs = LinkTimings().retryPauseMs;
    // How many earlier calls a late answer is still recognised for: an answer frame carrying the
    // sequence number of one of them is stale (left on the line by a late or doubled answer, or
    // the printer's answer to an earlier retry) and is passed over.
    static constexpr int RecentCalls = 8;

    // portDevices: the device each port list entry opens (index 0 is "Com1").
    PrinterLink(SerialChannel& channel, LinkClock& clock, LinkUiHooks& hooks,
                QStringList portDevices);
    ~PrinterLink();
    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    // --- serial port layer ---
    // Takes the port index and the speed text (leading digits) at every call; when a port is
    // already open returns true and keeps it. Shows "Can't open serial port" on failure, with the
    // device and the system's reason.
    bool OpenPort(int portIndex, const QString& baudText);
    // Opens a device path directly (fpcmd); same rules otherwise.
    bool OpenDevice(const QString& device, qint32 baudRate);
    void ClosePort();
    bool IsPortOpen() const;
    // The devices of the port list entries from now on (the Ports dialog changed them).
    void SetPortDevices(QStringList portDevices) { portDevices_ = std::move(portDevices); }
    const QStringList& PortDevices() const { return portDevices_; }
    qint32 BytesWaiting();
    // Adds the byte to CheckSum when asked (even with the port closed); when open, processes
    // events once, writes the byte and drains it. True when written.
    bool WriteByte(quint8 byte, bool addToSum);
    bool ReadByte(quint8& byte);

    // --- frame protocol ---
    // Sends one command and waits for its answer; the outcome is left in the members below.
    // Returns LastResult: 0 accepted, 1 no port or no answer, 2 protocol error.
    int ExecuteCommand(int commandCode, const QByteArray& data);
    // The outcome of the last command as one value, read from the members below.
    CommandOutcome Outcome() const;

    // Ends the wait of the command in flight once the printer has been silent for
    // EndWaitGraceMs (called from an event handler while the link waits: a Cancel button,
    // fpcmd's signal watch). An answer under way or coming within the grace is still taken, so
    // a printer that answers loses no answer; a silent one holds the run no longer. An ended
    // wait counts as not answered, with no more attempts, no pause and no message (whoever
    // ended it reports). Outside a command it does nothing: the next command waits as ever.
    void EndWait();
    // The last command's wait was ended by EndWait.
    bool WaitEnded() const { return waitEnded_; }
    static constexpr qint64 EndWaitGraceMs = 500;

    void SetTimings(const LinkTimings& timings) { timings_ = timings; }

    // Who is told every frame on the line (nullptr: nobody; then nothing is recorded). The link
    // does not own it; whoever sets it takes it away before it goes.
    void SetTraceListener(LinkTraceListener* listener) { trace_ = listener; }
    LinkTraceListener* TraceListener() const { return trace_; }

    // --- state (names kept from the system's description) ---
    quint8 SequenceNumber = 0x20;
    int LastResult = 0;
    bool ResponseTimedOut = false;
    QByteArray AnswerData; // the answer's data field, at most 212 bytes
    quint8 StatusBytes[6] = {0, 0, 0, 0, 0, 0};
    quint32 StatusFlags = 0;
    bool QuietMode = false;
    quint32 CheckSum = 0;
    int PortIndex = 0;
    qint32 BaudRate = 9600;

    SerialChannel& Channel() { return channel_; }
    // The clock of the time-outs; the runs take their fixed pauses on it.
    LinkClock& Clock() { return clock_; }

private:
    // Opens the device at BaudRate unless a port is open already; shows the message when it
    // cannot.
    bool OpenChannel(const QString& device);

    // The steps of one attempt: the request frame byte by byte through WriteByte, the answer
    // collected until its end byte, the limit or the time-out (returns the bytes collected since
    // the last start byte; stale frames are passed over on the way), the answer checked with its
    // data and status bytes taken as far as the check got.
    void SendFrame(int commandCode, const QByteArray& data, int attempt);
    int ReceiveFrame(int limit, int commandCode, int attempt);
    bool ValidateFrame(int commandCode);
    void AdvanceSequence();
    // The frame just collected is a whole answer to one of the recent calls, not to this one.
    bool CollectedStale() const;

    SerialChannel& channel_;
    LinkClock& clock_;
    LinkUiHooks& hooks_;
    QStringList portDevices_;
    QString device_;                  // the device last opened
    Frame::AnswerCollector receiver_; // the receive buffer
    LinkTimings timings_;
    bool inCall_ = false;
    bool waitEnded_ = false;
    qint64 endWaitAtMs_ = -1; // when EndWait was called in this call; -1: not
    // The sequence numbers of the last RecentCalls calls, oldest overwritten first.
    std::array<quint8, RecentCalls> recent_{};
    int recentCount_ = 0;
    int recentNext_ = 0;
    int lastCommand_ = 0;

    // The trace: the listener, whether this attempt is traced (taken at its start, so that a
    // listener set midway does not get half an answer), the bytes received so far and when the
    // first came, and the port's opening time that the stamps count from.
    qint64 TraceNowUs() { return clock_.NowUs() - openedUs_; }
    // Tells the listener of one frame of this call's attempt, ending now.
    void Trace(TraceEntry::Direction direction, TraceEntry::Outcome outcome, Frame::Fault fault,
               qint64 startUs, const QByteArray& bytes, int commandCode, int attempt);
    void TraceRequest(const QByteArray& frame, int commandCode, int attempt, qint64 startUs);
    void TraceAnswer(int commandCode, int attempt);
    void TraceStale(int commandCode, int attempt);
    LinkTraceListener* trace_ = nullptr;
    bool tracing_ = false;
    QByteArray traceAnswer_;
    qint64 traceAnswerUs_ = 0;
    qint64 traceReceiveUs_ = 0;
    qint64 openedUs_ = 0;
    Frame::Fault lastFault_ = Frame::Fault::None;
};

// Sets QuietMode for the length of a scope and puts back what it was.
class QuietScope {
public:
    explicit QuietScope(PrinterLink& link, bool quiet = true)
        : link_(link), saved_(link.QuietMode) {
        link_.QuietMode = quiet;
    }
    ~QuietScope() { link_.QuietMode = saved_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    PrinterLink& link_;
    bool saved_;
};
