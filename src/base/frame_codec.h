#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>

// The frames of the printer line and their block check: building them, and taking them apart
// byte by byte as they come. Pure: bytes in, bytes or findings out.
//
// Request, host to printer, n data bytes (0..219):
//   01 | LEN = 0x24 + n | SEQ | CMD | DATA | 05 | BCC (4) | 03
// Answer, printer to host, n data bytes (0..212):
//   01 | LEN = 0x2B + n | SEQ | CMD | DATA | 04 | STATUS (6) | 05 | BCC (4) | 03
// The block check is the sum of the bytes from LEN up to and including the 05, sent as four
// bytes 0x30 + nibble, most significant first: the nibbles 10..15 travel as 0x3A..0x3F.
namespace Frame {

constexpr quint8 Start = 0x01;
constexpr quint8 End = 0x03;
constexpr quint8 Separator = 0x04;
constexpr quint8 EndOfData = 0x05;
constexpr int RequestLenBase = 0x24;
constexpr int AnswerLenBase = 0x2B;
constexpr int RequestOverhead = 10; // a request is 10 + n bytes long
constexpr int AnswerOverhead = 17;  // an answer is 17 + n bytes long
// LEN is one byte: 0x24 + 219 and 0x2B + 212 are 255.
constexpr int MaxRequestData = 219;
constexpr int MaxAnswerData = 212;
constexpr int StatusSize = 6;
constexpr int BlockCheckSize = 4;

using Status = std::array<quint8, StatusSize>;

// The four block-check bytes of a sum (of its low 16 bits).
std::array<quint8, BlockCheckSize> EncodeBlockCheck(quint32 sum);
// The value of four block-check bytes as the host reads them: each byte less 0x30 (modulo 256)
// is a digit, most significant first.
quint32 DecodeBlockCheck(const quint8* digits);
// The sum of the bytes, as the block check takes it.
quint32 Sum(QByteArrayView bytes);

// A whole request frame. LEN is taken modulo 256: a caller keeps data within MaxRequestData.
QByteArray BuildRequest(quint8 sequence, quint8 command, QByteArrayView data);
// A whole answer frame; data beyond MaxAnswerData is cut.
QByteArray BuildAnswer(quint8 sequence, quint8 command, QByteArrayView data, const Status& status);

// Why a frame is not taken.
enum class Fault {
    None,
    NoStart,       // the collected bytes do not begin with the start byte
    ShortLength,   // LEN below the smallest frame of its kind
    WrongSequence, // SEQ is not the request's
    WrongCommand,  // CMD is not the request's
    NoSeparator,   // no 04 after the data
    NoEndOfData,   // no 05 where the data (request) or the status (answer) ends
    BadBlockCheck, // the block check does not match the sum
    NoEnd,         // the end byte is not right after the block check
};

// One request frame as the printer reads it.
struct Request {
    quint8 seq = 0;
    quint8 command = 0;
    QByteArray data;
};

// The printer's side: takes the host's bytes as they come and yields the request frames among
// them. Bytes before a start byte are dropped. A start byte whose frame (as long as its LEN says)
// is not a valid request is dropped alone, and the search goes on after it.
class RequestDecoder {
public:
    struct Step {
        enum Kind { More, Found, Dropped } kind = More;
        Request request;           // Found
        QByteArray dropped;        // Dropped: bytes that are no frame
        Fault fault = Fault::None; // Dropped: why
    };

    void Feed(QByteArrayView bytes) { buffer_.append(bytes); }
    // The next frame or run of dropped bytes; More when the bytes so far hold neither.
    Step Next();
    // Bytes taken but not yet part of a frame.
    const QByteArray& Pending() const { return buffer_; }
    void Clear() { buffer_.clear(); }

private:
    QByteArray buffer_;
};

// What the check of a collected answer found: the first field that failed (None: accepted), and
// what the frame had delivered before it failed: its data field once SEQ and CMD matched, its
// status bytes once the separator was in place.
struct AnswerCheck {
    Fault fault = Fault::None;
    bool hasData = false;
    QByteArray data;
    bool hasStatus = false;
    Status status{};
    bool Accepted() const { return fault == Fault::None; }
};

// The host's side: collects one answer from the line as the host's receiver does. Bytes before a
// start byte are dropped, a start byte begins the frame anew, the end byte completes it. Every
// byte taken counts toward the limit (a line that babbles start bytes never reaching it would
// hold the receive for ever).
class AnswerCollector {
public:
    static constexpr int BufferSize = 8192;
    enum class Step { More, Complete, Full };

    // A new receive of at most `limit` bytes (at most BufferSize - 1).
    void Begin(int limit);
    Step Take(quint8 byte);
    // Bytes collected since the last start byte (the end byte not counted).
    int Position() const { return position_; }
    // Checks the collection field by field in the order of the line: start byte, LEN, SEQ and CMD
    // against the request (a command above 255 never matches), separator, end of status, block
    // check, and the end byte right after it. A frame that ended early is read on into the zeros
    // (or the bytes of an earlier, restarted collection) beyond its end, as a fixed receive
    // buffer would be; but it is taken only when the collection ended on its end byte right after
    // the block check (not on a 0 byte of the line in that place, nor on an end byte inside the
    // block check whose missing digits the buffer happens to supply).
    AnswerCheck Check(quint8 sequence, int command) const;
    // The SEQ byte of the collection (of an earlier, restarted one or 0 when it is shorter).
    quint8 Sequence() const { return buffer_[2]; }
    // The collection is one whole answer frame: it passes every check against its own SEQ and
    // CMD.
    bool WholeFrame() const { return complete_ && Check(buffer_[2], buffer_[3]).Accepted(); }
    // Drops a complete collection and goes on with the next frame of the same receive: the bytes
    // taken so far, the end byte among them, still count toward the limit. False, with the
    // collection kept, when the limit leaves no room for another byte.
    bool CollectNext();

private:
    std::array<quint8, BufferSize> buffer_{};
    int limit_ = 0;
    int position_ = 0;
    int taken_ = 0;
    bool complete_ = false; // ended on an end byte, at position_
};

// Runs the bytes through a fresh collector (no limit short of the buffer) and checks what it
// collected. *used (when given) is the count of bytes taken: up to the end byte, or all.
AnswerCheck CheckAnswer(QByteArrayView bytes, quint8 sequence, int command,
                        qsizetype* used = nullptr);

} // namespace Frame
