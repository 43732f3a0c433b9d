// The link's answer validation on answers that are mostly well-formed: frames with the
// request's sequence and command, a valid length and a correct block check, now and then
// broken in one place, split by a pause, late, doubled or with bytes around them. Random bytes
// almost never pass the block check; these reach the readings of every field.
//
// Beyond what holds after any answer (fuzz_link.h): an attempt answered by a whole, clean frame
// is accepted with that frame's data and status bytes, and a command whose attempts all go
// unanswered ends with no response.
//
// Input: per command a flags byte, the command, the data text; then per attempt the kind of
// answer and its fields.

#include "base/command_codes.h"
#include "fuzz_check.h"
#include "fuzz_link.h"

#include <QList>

namespace {

const int Codes[] = {Cmd::Status,
                     Cmd::TransactionState,
                     Cmd::Payment,
                     Cmd::Sale,
                     Cmd::Article,
                     Cmd::ReadFiscalMemory,
                     Cmd::LogoRow,
                     32,
                     135,
                     0,
                     1,
                     3,
                     255,
                     256 + Cmd::Status};

// The frame with its LEN, SEQ and CMD replaced and its block check made right again.
QByteArray WithHeader(QByteArray frame, quint8 len, quint8 sequence, quint8 command) {
    frame[1] = char(len);
    frame[2] = char(sequence);
    frame[3] = char(command);
    const qsizetype summed = frame.size() - 1 - Frame::BlockCheckSize - 1;
    const auto check = Frame::EncodeBlockCheck(Frame::Sum(QByteArrayView(frame).sliced(1, summed)));
    for (int i = 0; i < Frame::BlockCheckSize; ++i)
        frame[summed + 1 + i] = char(check[size_t(i)]);
    return frame;
}

QByteArray Take(FuzzInput& in, size_t max) {
    size_t count = 0;
    const uint8_t* p = in.Bytes(max, count);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(count));
}

// What one attempt was answered with.
struct Attempt {
    enum Kind { Silence, Clean, Other } kind = Silence;
    QByteArray data;
    QByteArray status;
};

// Answers each request from the fuzz input.
class Printer {
public:
    Printer(FuzzInput& in, FuzzLink& rig) : in_(in), rig_(rig) {
        rig_.channel.onRequest = [this](const QByteArray& request) { Answer(request); };
    }

    // Starts a new command.
    void Begin(int code) {
        code_ = code;
        attempts.clear();
        leftovers = false;
    }

    QList<Attempt> attempts;
    bool leftovers = false; // bytes of earlier answers were still queued at a request

private:
    void Answer(const QByteArray& request) {
        if (!rig_.channel.QueueEmpty())
            leftovers = true;
        const quint8 sequence = quint8(request.at(2));
        const quint8 command = quint8(request.at(3));
        const qint64 now = rig_.clock.NowMs();
        Attempt attempt;
        attempt.kind = Attempt::Other;
        const unsigned kind = in_.Below(16);
        if (kind < 2) {
            attempt.kind = Attempt::Silence;
            attempts << attempt;
            return;
        }
        attempt.data = Take(in_, PrinterLink::MaxAnswerData);
        for (int i = 0; i < 6; ++i)
            attempt.status += char(in_.Byte());
        QByteArray frame =
            Frame::BuildAnswer(sequence, command, attempt.data, StatusOf(attempt.status));
        switch (kind) {
        default: {
            // Whole, after up to 2.55 s.
            rig_.channel.Queue(frame, now + qint64(in_.Byte()) * 10);
            // Clean: nothing in it restarts or ends the collection early, and its command is
            // the one asked for.
            const QByteArray fields = attempt.data + attempt.status + char(command);
            if (!fields.contains('\x01') && !fields.contains('\x03') && code_ >= 0 && code_ <= 255)
                attempt.kind = Attempt::Clean;
            break;
        }
        case 9: {
            // In two parts with a pause between them, up to 5.1 s.
            const qsizetype head = in_.Below(unsigned(frame.size()) + 1);
            rig_.channel.Queue(frame.first(head), now);
            rig_.channel.Queue(frame.mid(head), now + qint64(in_.Byte()) * 20);
            break;
        }
        case 10:
            // One byte changed.
            frame[in_.Below(unsigned(frame.size()))] ^= char(in_.Byte() | 1);
            rig_.channel.Queue(frame, now);
            break;
        case 11:
            // Cut short.
            rig_.channel.Queue(frame.first(in_.Below(unsigned(frame.size()))), now);
            break;
        case 12: {
            // Length, sequence and command from the input, the block check still right.
            const quint8 len = in_.Byte();
            const quint8 seq = in_.Bool() ? in_.Byte() : sequence;
            const quint8 cmd = in_.Bool() ? in_.Byte() : command;
            rig_.channel.Queue(WithHeader(frame, len, seq, cmd), now);
            break;
        }
        case 13:
            // Bytes before it.
            rig_.channel.Queue(Take(in_, 16) + frame, now);
            break;
        case 14:
            // Bytes after it, or the whole frame twice.
            rig_.channel.Queue(frame + (in_.Bool() ? frame : Take(in_, 16)), now);
            break;
        case 15:
            // Anything.
            rig_.channel.Queue(Take(in_, 64), now);
            break;
        }
        attempts << attempt;
    }

    FuzzInput& in_;
    FuzzLink& rig_;
    int code_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    FuzzLink rig;
    Printer printer(in, rig);
    for (int commands = 0; commands < 16 && in.Remaining() > 0; ++commands) {
        rig.link.QuietMode = in.Bool();
        const int code = Codes[in.Below(sizeof Codes / sizeof Codes[0])];
        const QByteArray text = Take(in, in.Bool() ? 255 : 8);
        printer.Begin(code);
        const int attempts = rig.Execute(code, text);
        if (attempts == 0 || printer.leftovers)
            continue;

        // Only silence and clean frames: the outcome is known.
        qsizetype clean = -1;
        bool known = true;
        for (qsizetype i = 0; i < printer.attempts.size(); ++i) {
            const Attempt& a = printer.attempts.at(i);
            if (a.kind == Attempt::Other)
                known = false;
            else if (a.kind == Attempt::Clean && clean < 0)
                clean = i;
        }
        if (!known)
            continue;
        if (clean < 0) {
            FUZZ_CHECK(rig.link.LastResult == 1);
            continue;
        }
        const Attempt& accepted = printer.attempts.at(clean);
        FUZZ_CHECK(rig.link.LastResult == 0);
        FUZZ_CHECK(attempts == clean + 1);
        const qsizetype nul = accepted.data.indexOf('\0');
        FUZZ_CHECK(rig.link.AnswerData == (nul < 0 ? accepted.data : accepted.data.first(nul)));
        FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(rig.link.StatusBytes), 6) ==
                   accepted.status);
        FUZZ_CHECK(rig.channel.QueueEmpty());
    }
    return 0;
}
