// The frame codec on its own: the printer's request decoder and the host's answer collector and
// check. Every byte a decoder is given is accounted for once (in a request found, a run dropped,
// or still pending); what either accepts is exactly the frame the codec builds from the same
// fields; a frame built from fields comes back with them; a collection never takes more bytes
// than its limit.
//
// Input: a byte choosing the path, then its fields and bytes.

#include "base/frame_codec.h"
#include "fuzz_check.h"

#include <QList>

namespace {

QByteArray Take(FuzzInput& in, size_t max) {
    size_t count = 0;
    const uint8_t* p = in.Bytes(max, count);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(count));
}

QByteArray Rest(FuzzInput& in) {
    size_t count = 0;
    const uint8_t* p = in.Rest(count);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(count));
}

Frame::Status TakeStatus(FuzzInput& in) {
    Frame::Status status{};
    for (quint8& b : status)
        b = in.Byte();
    return status;
}

// Feeds the stream in chunks of `chunk` bytes and checks every step against it. Returns the
// requests found.
QList<Frame::Request> Decode(const QByteArray& stream, qsizetype chunk) {
    Frame::RequestDecoder decoder;
    QList<Frame::Request> found;
    qsizetype at = 0; // bytes of the stream accounted for
    for (qsizetype fed = 0; fed < stream.size();) {
        const qsizetype count = qMin(chunk, stream.size() - fed);
        decoder.Feed(QByteArrayView(stream).sliced(fed, count));
        fed += count;
        for (;;) {
            const Frame::RequestDecoder::Step step = decoder.Next();
            if (step.kind == Frame::RequestDecoder::Step::More)
                break;
            if (step.kind == Frame::RequestDecoder::Step::Found) {
                const Frame::Request& r = step.request;
                FUZZ_CHECK(r.data.size() <= Frame::MaxRequestData);
                const QByteArray frame = Frame::BuildRequest(r.seq, r.command, r.data);
                FUZZ_CHECK(stream.mid(at, frame.size()) == frame);
                at += frame.size();
                found << r;
            } else {
                FUZZ_CHECK(!step.dropped.isEmpty() && step.fault != Frame::Fault::None);
                FUZZ_CHECK(stream.mid(at, step.dropped.size()) == step.dropped);
                // Bytes before a start byte go as one run; a start byte that begins no frame
                // goes alone.
                if (step.fault == Frame::Fault::NoStart)
                    FUZZ_CHECK(!step.dropped.contains(char(Frame::Start)));
                else
                    FUZZ_CHECK(step.dropped == QByteArray(1, char(Frame::Start)));
                at += step.dropped.size();
            }
        }
        FUZZ_CHECK(at + decoder.Pending().size() == fed);
        FUZZ_CHECK(stream.mid(at, decoder.Pending().size()) == decoder.Pending());
    }
    // What is left waits for the rest of a frame that has begun.
    const QByteArray& pending = decoder.Pending();
    if (!pending.isEmpty()) {
        FUZZ_CHECK(pending[0] == char(Frame::Start));
        FUZZ_CHECK(pending.size() < 2 || pending.size() < quint8(pending[1]) -
                                                              Frame::RequestLenBase +
                                                              Frame::RequestOverhead);
    }
    return found;
}

// Requests built from fields, with bytes that hold no start byte between them: each is found.
void RequestRoundTrip(FuzzInput& in) {
    const qsizetype chunk = 1 + in.Below(64);
    QList<Frame::Request> sent;
    QByteArray stream;
    while (in.Remaining() > 0 && sent.size() < 8) {
        QByteArray garbage = Take(in, 8);
        garbage.replace(char(Frame::Start), "");
        stream += garbage;
        Frame::Request r;
        r.seq = in.Byte();
        r.command = in.Byte();
        r.data = Take(in, Frame::MaxRequestData);
        stream += Frame::BuildRequest(r.seq, r.command, r.data);
        sent << r;
    }
    const QList<Frame::Request> found = Decode(stream, chunk);
    FUZZ_CHECK(found.size() == sent.size());
    for (qsizetype i = 0; i < found.size(); ++i)
        FUZZ_CHECK(found[i].seq == sent[i].seq && found[i].command == sent[i].command &&
                   found[i].data == sent[i].data);
}

// Any bytes as an answer. What the check delivers follows the order of the fields; an accepted
// answer is the frame the codec builds from what it delivered.
void CheckAnyAnswer(FuzzInput& in) {
    const quint8 sequence = in.Byte();
    const int command = in.Bool() ? in.Byte() : 256 + in.Byte();
    const QByteArray bytes = Rest(in);
    qsizetype used = -1;
    const Frame::AnswerCheck check = Frame::CheckAnswer(bytes, sequence, command, &used);
    FUZZ_CHECK(used >= 0 && used <= bytes.size());
    FUZZ_CHECK(!check.hasStatus || check.hasData);
    FUZZ_CHECK(check.data.size() <= Frame::MaxAnswerData);
    switch (check.fault) {
    case Frame::Fault::NoStart:
    case Frame::Fault::ShortLength:
    case Frame::Fault::WrongSequence:
    case Frame::Fault::WrongCommand:
        FUZZ_CHECK(!check.hasData);
        break;
    case Frame::Fault::NoSeparator:
        FUZZ_CHECK(check.hasData && !check.hasStatus);
        break;
    default:
        FUZZ_CHECK(check.hasStatus);
        break;
    }
    if (!check.Accepted())
        return;
    FUZZ_CHECK(command >= 0 && command <= 255);
    const qsizetype start = bytes.first(used).lastIndexOf(char(Frame::Start));
    FUZZ_CHECK(start >= 0);
    FUZZ_CHECK(bytes.mid(start, used - start) ==
               Frame::BuildAnswer(sequence, quint8(command), check.data, check.status));
}

// An answer built from fields, after bytes with no start byte: it is accepted whole with them,
// unless its own bytes hold a start or end byte where none belongs.
void AnswerRoundTrip(FuzzInput& in) {
    const quint8 sequence = in.Byte();
    const quint8 command = in.Byte();
    const Frame::Status status = TakeStatus(in);
    QByteArray garbage = Take(in, 16);
    garbage.replace(char(Frame::Start), "");
    garbage.replace(char(Frame::End), "");
    const QByteArray data = Rest(in);
    const QByteArray frame = Frame::BuildAnswer(sequence, command, data, status);
    const QByteArray kept = data.first(qMin(data.size(), qsizetype(Frame::MaxAnswerData)));
    const QByteArray fields = kept + QByteArray(reinterpret_cast<const char*>(status.data()), 6) +
                              char(sequence) + char(command);
    qsizetype used = -1;
    const Frame::AnswerCheck check = Frame::CheckAnswer(garbage + frame, sequence, command, &used);
    if (fields.contains(char(Frame::Start)) || fields.contains(char(Frame::End)))
        return;
    FUZZ_CHECK(check.Accepted());
    FUZZ_CHECK(used == garbage.size() + frame.size());
    FUZZ_CHECK(check.data == kept && check.status == status);
}

// A collection of at most `limit` bytes ends within its limit, whatever comes.
void CollectorLimit(FuzzInput& in) {
    const int limit = 1 + int(in.Byte()) * 32 + int(in.Below(32));
    const QByteArray pattern = Rest(in);
    Frame::AnswerCollector collector;
    collector.Begin(limit);
    qsizetype taken = 0;
    Frame::AnswerCollector::Step step = Frame::AnswerCollector::Step::More;
    // The pattern over and over: a line that never falls silent.
    for (; step == Frame::AnswerCollector::Step::More; ++taken) {
        FUZZ_CHECK(taken < limit);
        const char b = pattern.isEmpty() ? char(Frame::Start) : pattern[taken % pattern.size()];
        step = collector.Take(quint8(b));
        FUZZ_CHECK(collector.Position() >= 0 && collector.Position() <= limit);
    }
    if (step == Frame::AnswerCollector::Step::Complete)
        FUZZ_CHECK(pattern.isEmpty() ? false : pattern[(taken - 1) % pattern.size()] == Frame::End);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    switch (in.Below(5)) {
    case 0: {
        // Any bytes to the printer's decoder.
        const qsizetype chunk = 1 + in.Below(64);
        Decode(Rest(in), chunk);
        break;
    }
    case 1:
        RequestRoundTrip(in);
        break;
    case 2:
        CheckAnyAnswer(in);
        break;
    case 3:
        AnswerRoundTrip(in);
        break;
    default:
        CollectorLimit(in);
        break;
    }
    return 0;
}
