// fpcmd dump fiscal|code FILE: the memory dump window's read from a shell.
#include "verbs.h"

#include "base/whole_file.h"
#include "link/printer_link.h"
#include "service/dump_run.h"
#include "service/dump_texts.h"

namespace {

// Maps the ends of the read to exit statuses. The output is opened before any command goes to the
// printer, then finished with what was read or cancelled.
int Dump(PrinterLink& link, DumpSource source, const QString& path) {
    const DumpSourceInfo& info = DumpInfo(source);
    // Opened first, so that a file that cannot be written costs no read; the old file stays
    // until the new content is complete.
    const OutputFile out(path);
    WholeFileWriter& file = *out.writer;
    if (!file.Open())
        return out.Failed();
    // Sized for the whole memory up front; length tells how much of it RunDump really filled, and
    // the rest stays zero.
    QByteArray buffer(info.size, '\0');
    quint32 length = 0;
    RunTerminal terminal(QStringLiteral("blocks read:"), info.blocks, &link);
    const DumpRunResult result = RunDump(link, source, buffer, length, terminal.Observer());
    terminal.End();

    // A signal ends the block in flight as not answered: the read was interrupted, not failed.
    const bool interrupted = result.end == DumpEnd::Cancelled ||
                             (terminal.Interrupted() && result.end != DumpEnd::Complete);
    // These two ends keep the old file. A read that stops at a block for another reason falls
    // through, and its bytes are still written.
    if (result.end == DumpEnd::StatusFailed || interrupted) {
        file.Cancel();
        if (interrupted) {
            // When a signal made the block in flight fail, the end in result is a failure, so a
            // copy marked Cancelled is what gives DumpStopText the interruption to word.
            DumpRunResult stopped = result;
            stopped.end = DumpEnd::Cancelled;
            Message(DumpStopText(stopped));
        } else {
            Message(DumpStopText(result));
        }
        Message(QStringLiteral("%1 was left as it was.").arg(out.name));
        return interrupted ? ExitInterrupted : ExitFailed;
    }
    // Only the first length bytes go out: a read that stopped after 640 bytes writes 640, without
    // the zeros behind them. This comes before the check for an incomplete read, so the message
    // about the bytes held is printed only once they are in the file.
    if (!file.Finish(QByteArrayView(buffer).first(length)))
        return out.Failed();
    if (result.end != DumpEnd::Complete) {
        Message(DumpStopText(result));
        Message(QStringLiteral("%1 holds the %2 bytes read before it.").arg(out.name).arg(length));
        return ExitFailed;
    }
    Message(QStringLiteral("%1 bytes written to %2.").arg(length).arg(out.name));
    return ExitOk;
}

// Checks the words without touching the printer; the dump itself waits in the returned call. The
// verb is words[0], hence three words for two arguments.
VerbCall ParseDump(const QStringList& words, const FpcmdEnv&) {
    if (words.size() != 3)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("dump takes a memory (fiscal or code) and a file")));
    DumpSource source = DumpSource::FiscalMemory;
    if (words[1] == QLatin1String("fiscal"))
        source = DumpSource::FiscalMemory;
    else if (words[1] == QLatin1String("code"))
        source = DumpSource::CodeMemory;
    else
        return VerbCall::Refuse(
            UsageError(QStringLiteral("unknown memory '%1' (fiscal or code)").arg(words[1])));
    // A quoted empty argument still counts as a word, so the size check above lets it through.
    if (words[2].isEmpty())
        return VerbCall::Refuse(UsageError(QStringLiteral("empty file name")));
    const QString path = words[2];
    // source and path are captured by value, so the call doesn't depend on words staying alive.
    return VerbCall::Run([source, path](PrinterLink& link) { return Dump(link, source, path); });
}

QString DumpHelp() {
    return QStringLiteral(
        "Memory dump (the steps of fptest's dump window):\n"
        "  dump fiscal|code FILE\n"
        "             reads the whole fiscal (320 KiB) or code (128 KiB) memory, 64\n"
        "             bytes a command after two status requests, and writes the bytes\n"
        "             read to FILE, which is replaced only once they are all written\n"
        "             (a device or a FIFO is written in place; - is standard output).\n"
        "             Exit 0 when complete; 1 when the line or the printer stopped the\n"
        "             read (FILE then holds the blocks before that one; when the status\n"
        "             requests fail FILE is left as it was); 2 when FILE cannot be written;\n"
        "             3 when standard output cannot; 130 SIGINT or SIGTERM, which end the\n"
        "             wait for the block in flight: FILE is left as it was\n");
}

} // namespace

const Verb DumpVerb{
    QStringLiteral("dump"), {QStringLiteral("dump fiscal|code FILE")}, ParseDump, true, DumpHelp};
