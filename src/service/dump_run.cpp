/*
 * Reads a printer memory block by block into the caller's buffer and words how the read ended.
 * RunDump checks the buffer and the printer's status, then for each block sends the request text,
 * decodes the answer, copies the bytes and calls the step and progress callbacks. Each early
 * return carries its end reason and stop address in the result, from which DumpStopText later
 * builds one line.
 */
#include "dump_run.h"

#include "base/command_codes.h"
#include "link/printer_link.h"

#include <cstring>

namespace {

// Cut from the request text, so a message shows the digits that were sent: 0xC0 gives "000C0,64"
// and then "000C0".
QString Address(quint32 address) {
    return QString::fromLatin1(DumpRequestText(address).left(5));
}

} // namespace

DumpRunResult RunDump(PrinterLink& link, DumpSource source, QByteArray& buffer, quint32& length,
                      const RunObserver& observer, const DumpRunSteps& steps) {
    const DumpSourceInfo& info = DumpInfo(source);
    DumpRunResult result;
    Q_ASSERT(buffer.size() == info.size);
    // Q_ASSERT is compiled out of release builds, so the size is tested again before raw writes
    // through a pointer.
    if (buffer.size() != info.size) {
        result.end = DumpEnd::StatusFailed;
        return result;
    }

    for (int i = 0; i < 2; ++i) {
        link.ExecuteCommand(Cmd::Status, QByteArray());
        if (link.Outcome().Failed()) {
            result.end = DumpEnd::StatusFailed;
            return result;
        }
    }
    // Cleared only here, so a failed status check leaves the caller's earlier length and data in
    // place.
    length = 0;
    if (steps.started)
        steps.started();

    // The pointer is taken once and used for the whole loop, so no callback may resize or reassign
    // `buffer`.
    char* const out = buffer.data();
    for (int b = 0; b < info.blocks; ++b) {
        const quint32 address = quint32(b) * DumpBlockSize;
        // Set ahead of the cancel check, so that every early return below names the block that was
        // not stored.
        result.stopAddress = address;
        if (observer.Cancelled()) {
            result.end = DumpEnd::Cancelled;
            return result;
        }
        link.ExecuteCommand(info.command, DumpRequestText(address));
        if (link.Outcome().Failed()) {
            result.end = DumpEnd::BlockFailed;
            return result;
        }
        // Decoded into a local array first: a bad answer leaves the buffer unchanged.
        quint8 bytes[DumpBlockSize];
        if (!ReadDumpBlock(link.AnswerData, bytes)) {
            result.end = DumpEnd::BadAnswer;
            return result;
        }
        std::memcpy(out + length, bytes, DumpBlockSize);
        // Raised after the copy, so the first `length` bytes are whole stored blocks whenever a
        // callback looks.
        length += DumpBlockSize;
        ++result.blocks;
        if (steps.stored)
            steps.stored(b, link.AnswerData);
        observer.Progress(result.blocks);
    }
    result.end = DumpEnd::Complete;
    result.stopAddress = quint32(info.size);
    return result;
}

QString DumpStopText(const DumpRunResult& result) {
    switch (result.end) {
    case DumpEnd::Complete:
        return QStringLiteral("The whole memory was read.");
    case DumpEnd::Cancelled:
        return QStringLiteral("The read was cancelled before the block at address %1.")
            .arg(Address(result.stopAddress));
    case DumpEnd::StatusFailed:
        return QStringLiteral("The printer failed the status check; nothing was read.");
    case DumpEnd::BlockFailed:
        return QStringLiteral("The read stopped at the block at address %1: the command failed.")
            .arg(Address(result.stopAddress));
    case DumpEnd::BadAnswer:
        return QStringLiteral("The read stopped at the block at address %1: the printer's answer "
                              "is not 128 hexadecimal digits.")
            .arg(Address(result.stopAddress));
    }
    return QString();
}
