#pragma once

#include <QString>

#include <csignal>

// What fpcmd's long runs share on the terminal: stopping on a signal between steps, and the
// progress line on standard error.

// While alive, SIGINT and SIGTERM ask the run to stop at its next step instead of ending the
// program at once (which would leave an output file's temporary behind or a receipt half sent).
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // True once a signal came while the scope was alive.
    static bool Interrupted();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// "done of total" on one line of standard error, rewritten as it grows, when that is a terminal.
class ProgressLine {
public:
    ProgressLine(QString what, qint64 total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(qint64 done);
    void End();
    // Ends the line of the progress shown now, if any, so that a message written next stands on
    // a line of its own; the next Show starts a new progress line.
    static void BreakLine();

private:
    QString what_;
    qint64 total_;
    bool shown_;
    bool open_ = false;
    qint64 lastPercent_ = -1;
};
