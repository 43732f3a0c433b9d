/*
 * Tells at which command a run stopped and why. While it lives, RequestHistory stands in for the
 * link's trace listener, notes the commands and hands every entry on, so a trace still shows them
 * all. Its destructor puts the former listener back, so the link must outlive it.
 */
#include "run_report.h"

#include "base/command_codes.h"
#include "base/status_word.h"
#include "link/printer_link.h"
#include "link/trace_text.h"

RequestHistory::RequestHistory(PrinterLink& link) : link_(link), next_(link.TraceListener()) {
    link_.SetTraceListener(this);
}

RequestHistory::~RequestHistory() {
    link_.SetTraceListener(next_);
}

void RequestHistory::Record(const TraceEntry& entry) {
    // Repeats are left out, or they would shift the places Command(back) counts.
    if (entry.direction == TraceEntry::Direction::Request && entry.attempt == 1) {
        commands_.push_back(entry.command);
        if (commands_.size() > 8)
            commands_.removeFirst();
    }
    if (next_)
        next_->Record(entry);
}

QString CommandText(int code) {
    const QString name = CommandName(code);
    return name.isEmpty() ? QStringLiteral("command %1").arg(code)
                          : QStringLiteral("command %1 (%2)").arg(code).arg(name);
}

QString FailureText(const CommandOutcome& outcome) {
    if (outcome.LinkFailed())
        return outcome.result == 2 ? QStringLiteral("the answers were not valid")
                                   : QStringLiteral("no answer from the printer");
    const QString captions = PrinterErrorCaptions(outcome.flags);
    return captions.isEmpty() ? QStringLiteral("the printer refused it")
                              : QStringLiteral("the printer refused it: %1").arg(captions);
}

bool MayLeaveReceiptOpen(const CommandOutcome& failed) {
    const int code = failed.command;
    // An opening without an answer counts as open, since the printer may have carried it out.
    if (code == Cmd::OpenReceipt || code == Cmd::OpenStorno)
        return !failed.Rejected();
    return code == Cmd::Sale || code == Cmd::SaleQuiet || code == Cmd::Payment ||
           code == Cmd::CloseReceipt;
}
