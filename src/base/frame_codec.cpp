/*
 * Builds request and answer frames and finds them again in a stream of bytes. Both builders finish
 * through Close, so the block check is formed in one place. RequestDecoder keeps unread bytes
 * between calls and uses LEN to know how many to wait for, while AnswerCollector stops at the
 * first end byte and leaves LEN to Check. A collector needs Begin before Take, and after Complete
 * or Full it takes no more bytes until Begin or CollectNext.
 */
#include "base/frame_codec.h"

#include <algorithm>

namespace Frame {

std::array<quint8, BlockCheckSize> EncodeBlockCheck(quint32 sum) {
    return {quint8(0x30 | ((sum >> 12) & 0x0F)), quint8(0x30 | ((sum >> 8) & 0x0F)),
            quint8(0x30 | ((sum >> 4) & 0x0F)), quint8(0x30 | (sum & 0x0F))};
}

quint32 DecodeBlockCheck(const quint8* digits) {
    quint32 value = 0;
    // Digits are not limited to 0..15: "9B" gives 9 * 16 + 18 = 162, the same as ":2" with 10 * 16
    // + 2.
    for (int i = 0; i < BlockCheckSize; ++i)
        value = value * 16 + quint8(digits[i] - 0x30);
    return value;
}

quint32 Sum(QByteArrayView bytes) {
    quint32 sum = 0;
    for (const char c : bytes)
        sum += quint8(c);
    return sum;
}

namespace {
// Appends the block check of everything after the start byte, then the end byte.
void Close(QByteArray& frame) {
    // The sum is taken once, before the first digit is appended, so the digits never count toward
    // themselves.
    for (const quint8 b : EncodeBlockCheck(Sum(QByteArrayView(frame).sliced(1))))
        frame += char(b);
    frame += char(End);
}
} // namespace

QByteArray BuildRequest(quint8 sequence, quint8 command, QByteArrayView data) {
    QByteArray frame;
    frame.reserve(RequestOverhead + data.size());
    frame += char(Start);
    frame += char((data.size() + RequestLenBase) & 0xFF);
    frame += char(sequence);
    frame += char(command);
    frame += data;
    frame += char(EndOfData);
    Close(frame);
    return frame;
}

QByteArray BuildAnswer(quint8 sequence, quint8 command, QByteArrayView data, const Status& status) {
    // Cutting comes before LEN is computed, since 0x2B plus more than 212 would not fit its byte.
    data = data.first(std::min<qsizetype>(data.size(), MaxAnswerData));
    QByteArray frame;
    frame.reserve(AnswerOverhead + data.size());
    frame += char(Start);
    frame += char(AnswerLenBase + data.size());
    frame += char(sequence);
    frame += char(command);
    frame += data;
    frame += char(Separator);
    for (const quint8 b : status)
        frame += char(b);
    frame += char(EndOfData);
    Close(frame);
    return frame;
}

// ---------------------------------------------------------------- requests

RequestDecoder::Step RequestDecoder::Next() {
    Step step;
    const auto drop = [&](qsizetype count, Fault fault) {
        step.kind = Step::Dropped;
        // The dropped bytes are copied out before the buffer loses them.
        step.dropped = buffer_.first(count);
        step.fault = fault;
        buffer_.remove(0, count);
        return step;
    };
    if (buffer_.isEmpty())
        return step;
    const qsizetype start = buffer_.indexOf(char(Start));
    if (start != 0)
        return drop(start < 0 ? buffer_.size() : start, Fault::NoStart);
    if (buffer_.size() < 2)
        return step;
    const int len = quint8(buffer_[1]);
    if (len < RequestLenBase)
        return drop(1, Fault::ShortLength);
    // LEN is at most 255, so n is 0..219 and a false start byte can hold up the decoder for at
    // most 229 bytes.
    const int n = len - RequestLenBase;
    const int total = n + RequestOverhead;
    if (buffer_.size() < total)
        return step;
    const auto* f = reinterpret_cast<const quint8*>(buffer_.constData());
    // A failed check drops just the start byte, so that a real frame beginning inside the false
    // one is still found by later calls.
    if (f[4 + n] != EndOfData)
        return drop(1, Fault::NoEndOfData);
    if (f[total - 1] != End)
        return drop(1, Fault::NoEnd);
    // The 4 + n bytes from index 1 are LEN, SEQ, CMD, the data and the 05.
    const auto check = EncodeBlockCheck(Sum(QByteArrayView(buffer_).sliced(1, 4 + n)));
    if (!std::equal(check.begin(), check.end(), f + 5 + n))
        return drop(1, Fault::BadBlockCheck);
    step.kind = Step::Found;
    step.request.seq = f[2];
    step.request.command = f[3];
    step.request.data = buffer_.sliced(4, n);
    buffer_.remove(0, total);
    return step;
}

// ---------------------------------------------------------------- answers

void AnswerCollector::Begin(int limit) {
    buffer_.fill(0);
    // The last buffer byte stays out of reach of the limit, so position_ remains a valid index
    // while Take returns More.
    limit_ = std::min(limit, BufferSize - 1);
    position_ = 0;
    taken_ = 0;
    complete_ = false;
}

AnswerCollector::Step AnswerCollector::Take(quint8 byte) {
    // Only the position restarts: the older bytes stay in the buffer until overwritten, and taken_
    // goes on counting.
    if (byte == Start)
        position_ = 0;
    buffer_[size_t(position_)] = byte;
    if (byte == End) {
        // position_ is not advanced here, so it stays on the end byte, where Check expects it at
        // 16 + n.
        buffer_[size_t(position_)] = 0x00;
        complete_ = true;
        return Step::Complete;
    }
    ++position_;
    if (position_ >= limit_ || ++taken_ >= limit_)
        return Step::Full;
    return Step::More;
}

bool AnswerCollector::CollectNext() {
    // The added 1 is the end byte, which Take left uncounted when it completed the frame.
    if (taken_ + 1 >= limit_)
        return false;
    ++taken_;
    buffer_.fill(0);
    position_ = 0;
    complete_ = false;
    return true;
}

AnswerCheck AnswerCollector::Check(quint8 sequence, int command) const {
    AnswerCheck check;
    const quint8* const f = buffer_.data();
    const auto fail = [&](Fault fault) {
        check.fault = fault;
        return check;
    };
    if (f[0] != Start)
        return fail(Fault::NoStart);
    const int len = f[1];
    if (len < AnswerLenBase)
        return fail(Fault::ShortLength);
    // With n at most 212 the highest index read below is 16 + 212 = 228, well inside the buffer
    // even when LEN is wrong.
    const int n = len - AnswerLenBase;
    if (f[2] != sequence)
        return fail(Fault::WrongSequence);
    if (f[3] != command)
        return fail(Fault::WrongCommand);
    // Data and status are delivered as soon as they are reached, before the checks after them.
    check.hasData = true;
    check.data = QByteArray(reinterpret_cast<const char*>(f + 4), n);
    if (f[4 + n] != Separator)
        return fail(Fault::NoSeparator);
    check.hasStatus = true;
    std::copy(f + 5 + n, f + 11 + n, check.status.begin());
    if (f[11 + n] != EndOfData)
        return fail(Fault::NoEndOfData);
    quint32 sum = 0;
    for (int i = 1; i <= 11 + n; ++i)
        sum += f[i];
    // Without data the answer has its separator at 4, status at 5..10, the 05 at 11 and the digits
    // at 12..15.
    const quint8* const digits = f + 12 + n;
    if (sum != DecodeBlockCheck(digits))
        return fail(Fault::BadBlockCheck);
    // The end byte was stored as 0: the frame must end right after its block check, and the
    // collection must have ended there on it.
    if (f[16 + n] != 0x00 || !complete_ || position_ != 16 + n)
        return fail(Fault::NoEnd);
    // Digits outside 0x30..0x3F can still add up to the sum ("9B" for ":2"); only the block
    // check as the codec writes it passes.
    const auto written = EncodeBlockCheck(sum);
    if (!std::equal(written.begin(), written.end(), digits))
        return fail(Fault::BadBlockCheck);
    return check;
}

AnswerCheck CheckAnswer(QByteArrayView bytes, quint8 sequence, int command, qsizetype* used) {
    AnswerCollector collector;
    collector.Begin(AnswerCollector::BufferSize - 1);
    qsizetype taken = 0;
    for (const char c : bytes) {
        ++taken;
        // Full ends the loop as well as Complete, so bytes behind the frame stay unread and *used
        // tells the caller where to go on.
        if (collector.Take(quint8(c)) != AnswerCollector::Step::More)
            break;
    }
    if (used)
        *used = taken;
    return collector.Check(sequence, command);
}

} // namespace Frame
