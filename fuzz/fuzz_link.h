#pragma once

// The printer link over a channel whose far end is the fuzz input, and the checks that hold
// after every command whatever the line sent.

#include "base/frame_codec.h"
#include "fuzz_check.h"
#include "link/link_clock.h"
#include "link/link_ui_hooks.h"
#include "link/printer_link.h"
#include "link/serial_channel.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

// The far end of the line: bytes queued with the virtual time at which they become readable.
// Waiting moves the clock to the next byte or to the deadline, so time-outs take no real time.
// Each complete request frame written goes to `onRequest`, which may queue the answer.
class FuzzChannel final : public SerialChannel {
public:
    explicit FuzzChannel(VirtualClock& clock) : clock_(clock) {}

    // Bytes readable from atMs on, after those queued already.
    void Queue(const QByteArray& bytes, qint64 atMs) {
        for (const char c : bytes) {
            atMs = std::max(atMs, queue_.empty() ? atMs : queue_.back().dueMs);
            queue_.push_back({atMs, static_cast<quint8>(c)});
        }
    }
    bool QueueEmpty() const { return queue_.empty(); }

    // Once the queue is empty the line sends these bytes over and over (a babbling device).
    QByteArray babble;
    std::function<void(const QByteArray& request)> onRequest;
    QList<QByteArray> requests; // the request frames written
    qint64 written = 0;         // bytes written

    bool Open(const QString&, qint32) override {
        open_ = true;
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    qint32 BytesWaiting() override {
        if (!babble.isEmpty() && queue_.empty())
            return 1;
        const auto due =
            std::upper_bound(queue_.begin(), queue_.end(), clock_.NowMs(),
                             [](qint64 now, const Pending& p) { return now < p.dueMs; });
        return static_cast<qint32>(due - queue_.begin());
    }
    bool WriteByte(quint8 byte) override {
        ++written;
        current_ += char(byte);
        if (current_.at(0) != '\x01') {
            current_.clear();
        } else if (current_.size() >= 2 &&
                   current_.size() == static_cast<quint8>(current_.at(1)) - 0x24 + 10) {
            requests << current_;
            readSinceRequest_ = 0;
            const QByteArray request = current_;
            current_.clear();
            if (onRequest)
                onRequest(request);
        }
        return true;
    }
    bool ReadByte(quint8& byte) override {
        if (queue_.empty() || queue_.front().dueMs > clock_.NowMs()) {
            if (!queue_.empty() || babble.isEmpty())
                return false;
            byte = static_cast<quint8>(babble.at(babblePos_++ % babble.size()));
        } else {
            byte = queue_.front().byte;
            queue_.pop_front();
        }
        // One receive takes at most its limit of bytes, so a line that never stops sending
        // cannot hold a command.
        FUZZ_CHECK(++readSinceRequest_ <= PrinterLink::ReceiveLimit);
        return true;
    }
    void WaitForInput(qint64 deadlineMs) override {
        if (BytesWaiting() > 0)
            return;
        clock_.AdvanceTo(queue_.empty() ? deadlineMs : std::min(deadlineMs, queue_.front().dueMs));
    }

private:
    struct Pending {
        qint64 dueMs;
        quint8 byte;
    };
    VirtualClock& clock_;
    bool open_ = false;
    QByteArray current_;
    std::deque<Pending> queue_;
    qsizetype babblePos_ = 0;
    qint64 readSinceRequest_ = 0;
};

// Counts what the user would have seen.
class FuzzHooks final : public LinkUiHooks {
public:
    QStringList errors;
    int statusDialogs = 0;
    void ProcessEvents() override {}
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString& text) override { errors << text; }
    void ShowStatusDialog() override { ++statusDialogs; }
    void PortLost() override {}
};

// A status field from six bytes.
inline Frame::Status StatusOf(const QByteArray& bytes) {
    Frame::Status status{};
    for (int i = 0; i < Frame::StatusSize && i < bytes.size(); ++i)
        status[size_t(i)] = quint8(bytes[i]);
    return status;
}

// A link with its port open on the fuzz channel.
struct FuzzLink {
    VirtualClock clock;
    FuzzChannel channel{clock};
    FuzzHooks hooks;
    PrinterLink link{channel, clock, hooks, QStringList{QStringLiteral("fuzz")}};

    FuzzLink() { FUZZ_CHECK(link.OpenPort(0, QStringLiteral("9600"))); }

    // Runs one command and checks what holds after any answer: the outcome fields agree with
    // each other, the request went out whole and identical on every attempt, the retry policy
    // and the report to the user follow the outcome. Returns the number of attempts.
    int Execute(int code, const QByteArray& data) {
        const quint8 sequence = link.SequenceNumber;
        const qsizetype requestsBefore = channel.requests.size();
        const qint64 writtenBefore = channel.written;
        const qsizetype errorsBefore = hooks.errors.size();
        const int dialogsBefore = hooks.statusDialogs;
        const qint64 sleptBefore = clock.SleptMs();

        const int result = link.ExecuteCommand(code, data);

        FUZZ_CHECK(result == link.LastResult);
        FUZZ_CHECK(result >= 0 && result <= 2);
        FUZZ_CHECK(link.AnswerData.size() <= PrinterLink::MaxAnswerData);
        FUZZ_CHECK(!link.AnswerData.contains('\0'));
        FUZZ_CHECK(link.SequenceNumber >= 0x20 && link.SequenceNumber <= 0x7E);
        const QStringList errors = hooks.errors.mid(errorsBefore);
        const int dialogs = hooks.statusDialogs - dialogsBefore;

        const qsizetype nul = data.indexOf('\0');
        const QByteArray text = nul < 0 ? data : data.first(nul);
        if (text.size() > PrinterLink::MaxRequestData) {
            // Refused before the line: nothing sent, the sequence kept.
            FUZZ_CHECK(result == 1 && (link.StatusFlags & DataTooLongBit));
            FUZZ_CHECK(channel.written == writtenBefore);
            FUZZ_CHECK(link.SequenceNumber == sequence);
            FUZZ_CHECK(errors.size() == 1 && dialogs == 0);
            return 0;
        }

        FUZZ_CHECK(link.SequenceNumber == (sequence == 0x7E ? 0x20 : sequence + 1));
        const qsizetype attempts = channel.requests.size() - requestsBefore;
        FUZZ_CHECK(attempts >= 1 && attempts <= PrinterLink::Attempts);
        const QByteArray frame = Frame::BuildRequest(sequence, quint8(code & 0xFF), text);
        for (qsizetype i = requestsBefore; i < channel.requests.size(); ++i)
            FUZZ_CHECK(channel.requests.at(i) == frame);
        FUZZ_CHECK(channel.written - writtenBefore == attempts * frame.size());
        // A pause after every failed attempt, none after an accepted answer.
        FUZZ_CHECK(clock.SleptMs() - sleptBefore ==
                   PrinterLink::RetryPauseMs * (result == 0 ? attempts - 1 : attempts));

        const quint32 printerBits = MapStatusBytes(link.StatusBytes, 0);
        constexpr quint32 linkBits =
            ProtocolErrorBit | NoResponseBit | PortNotOpenBit | DataTooLongBit;
        FUZZ_CHECK((printerBits & linkBits) == 0);
        switch (result) {
        case 0:
            FUZZ_CHECK(link.StatusFlags == printerBits);
            FUZZ_CHECK(errors.isEmpty());
            FUZZ_CHECK(dialogs ==
                       ((link.StatusFlags & CommandFailureMask) && !link.QuietMode ? 1 : 0));
            break;
        case 1: {
            static const quint8 zero[6] = {0, 0, 0, 0, 0, 0};
            FUZZ_CHECK(attempts == PrinterLink::Attempts);
            FUZZ_CHECK(link.StatusFlags == NoResponseBit);
            FUZZ_CHECK(std::memcmp(link.StatusBytes, zero, 6) == 0);
            FUZZ_CHECK(errors == QStringList{QStringLiteral("No printer response")});
            FUZZ_CHECK(dialogs == 0);
            break;
        }
        case 2:
            FUZZ_CHECK(attempts == PrinterLink::Attempts);
            FUZZ_CHECK(link.StatusFlags == (ProtocolErrorBit | printerBits));
            FUZZ_CHECK(errors == QStringList{QStringLiteral("Protocol error")});
            FUZZ_CHECK(dialogs == 0);
            break;
        }
        return int(attempts);
    }

    // Answers every new command with a frame from the input and keeps in `answers` the data
    // the link took for each command before (the last command's is added by the caller once
    // the run is over). Per answer the input gives a flags byte and up to `maxData` bytes of
    // data: flag 0x80 sets error bits 0x23 of it in the first status byte, and unless flag 0x40
    // is set (or the input is spent) the data starts with `prefix`. The list ends where the
    // input does.
    void AnswerFromInput(FuzzInput& in, size_t maxData, const QByteArray& prefix,
                         QList<QByteArray>& answers) {
        channel.onRequest = [this, &in, maxData, prefix, &answers,
                             sequence = -1](const QByteArray& request) mutable {
            // A new command (not a retry of the last): the last one's answer is in.
            if (sequence >= 0 && quint8(request.at(2)) != sequence)
                answers << link.AnswerData;
            sequence = quint8(request.at(2));
            const bool more = in.Remaining() > 0;
            const quint8 flags = in.Byte();
            QByteArray status(6, '\x80');
            if (flags & 0x80)
                status[0] = char(0x80 | (flags & 0x23));
            size_t count = 0;
            const uint8_t* p = in.Bytes(maxData, count);
            QByteArray data(reinterpret_cast<const char*>(p), qsizetype(count));
            if (!(flags & 0x40) && more)
                data.prepend(prefix);
            channel.Queue(Frame::BuildAnswer(quint8(request.at(2)), quint8(request.at(3)), data,
                                             StatusOf(status)),
                          clock.NowMs());
        };
    }
};
