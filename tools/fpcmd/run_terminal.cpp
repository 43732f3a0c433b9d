/*
 * Turns SIGINT and SIGTERM into a flag that a run reads between its steps, and redraws a progress
 * count on one line of standard error. Both rest on state shared by the whole file: the flag,
 * which each new InterruptScope clears, and the pointer to the open progress line, through which
 * BreakLine can end it for a caller without the object.
 */
#include "run_terminal.h"

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;
ProgressLine* shownLine = nullptr; // the progress line that stands open on the terminal

void OnInterrupt(int) {
    interrupted = 1;
}

} // namespace

InterruptScope::InterruptScope() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

InterruptScope::~InterruptScope() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool InterruptScope::Interrupted() {
    return interrupted != 0;
}

ProgressLine::ProgressLine(QString what, qint64 total)
    : what_(std::move(what)), total_(total), shown_(isatty(fileno(stderr)) == 1) {}

ProgressLine::~ProgressLine() {
    End();
}

void ProgressLine::BreakLine() {
    if (shownLine)
        shownLine->End();
}

void ProgressLine::Show(qint64 done) {
    if (!shown_)
        return;
    const qint64 percent = total_ > 0 ? done * 100 / total_ : 100;
    // Redraws only when the percentage changes: of 500, counts 5 to 9 all give 1 %. The final
    // count is always drawn.
    if (percent == lastPercent_ && done != total_)
        return;
    lastPercent_ = percent;
    const QByteArray line = "\rfpcmd: " + what_.toUtf8() + ' ' + QByteArray::number(done) + " of " +
                            QByteArray::number(total_) + " (" + QByteArray::number(percent) + " %)";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    open_ = true;
    shownLine = this;
}

void ProgressLine::End() {
    if (open_)
        std::fputc('\n', stderr);
    open_ = false;
    if (shownLine == this)
        shownLine = nullptr;
}
