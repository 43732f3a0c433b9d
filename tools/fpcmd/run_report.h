#pragma once

#include "link/command_outcome.h"
#include "link/link_trace.h"

#include <QList>
#include <QString>

class PrinterLink;

// What fpcmd says of where and why a run stopped.

// The commands asked for, first attempts only, passed on to the --trace listener if there is
// one; tells which command a run stopped at.
class RequestHistory final : public LinkTraceListener {
public:
    explicit RequestHistory(PrinterLink& link);
    ~RequestHistory() override;
    RequestHistory(const RequestHistory&) = delete;
    RequestHistory& operator=(const RequestHistory&) = delete;

    void Record(const TraceEntry& entry) override;
    // The command `back` places before the last one (0: the last); 0 when there is none.
    int Command(int back = 0) const { return commands_.value(commands_.size() - 1 - back); }

private:
    PrinterLink& link_;
    LinkTraceListener* next_;
    QList<int> commands_;
};

// "command 48 (open a fiscal receipt)".
QString CommandText(int code);
// Why a command failed: no answer, garbled answers, or the printer's refusal with its bits.
QString FailureText(const CommandOutcome& outcome);
// A failed command of a receipt that may leave one open on the printer: any but an opening the
// printer refused (then nothing was opened).
bool MayLeaveReceiptOpen(const CommandOutcome& failed);
