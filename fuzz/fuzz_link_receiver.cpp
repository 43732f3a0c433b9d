// The link's receiver and answer validation on raw line bytes: whatever a broken or hostile
// device sends, every command ends, and its outcome (LastResult, StatusFlags, StatusBytes,
// AnswerData) is one the link can report.
//
// Input: a flags byte (bits 0, 6 and 7 all set: the line repeats its bytes for ever, which is
// slow and so left to one input in eight; bit 1: QuietMode), the command code, the data text (a
// length byte and its bytes), then the bytes on the line.

#include "fuzz_check.h"
#include "fuzz_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const int code = in.Byte();
    size_t textSize = 0;
    const uint8_t* text = in.Bytes(255, textSize);
    size_t lineSize = 0;
    const uint8_t* line = in.Rest(lineSize);
    const QByteArray request(reinterpret_cast<const char*>(text), qsizetype(textSize));
    const QByteArray bytes(reinterpret_cast<const char*>(line), qsizetype(lineSize));

    FuzzLink rig;
    rig.link.QuietMode = flags & 2;
    if ((flags & 0xC1) == 0xC1) {
        // A babbling device: the line never falls silent.
        rig.channel.babble = bytes.isEmpty() ? QByteArray(1, '\x01') : bytes;
        rig.Execute(code, request);
        return 0;
    }
    // All bytes at once; the commands go on until the line has delivered them (each attempt
    // takes at least one byte while there are any). A text too long for a frame is refused
    // without reading the line.
    rig.channel.Queue(bytes, 0);
    do {
        if (rig.Execute(code, request) == 0)
            break;
    } while (!rig.channel.QueueEmpty());
    return 0;
}
