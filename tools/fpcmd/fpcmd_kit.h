#pragma once

#include "base/password_rule.h"
#include "base/run_control.h"
#include "link/link_trace.h"
#include "link/link_ui_hooks.h"

#include "base/whole_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include <csignal>
#include <cstdio>

class PrinterLink;
class QSocketNotifier;
struct ProgramSettings;

// What every fpcmd verb uses: the exit codes, the messages on standard error, the password
// source, and the set-up of a long run (progress on the terminal, SIGINT and SIGTERM).

enum ExitCode : int {
    ExitOk = 0,
    ExitFailed = 1,     // the line or the printer failed or refused
    ExitUsage = 2,      // a usage error, a file that cannot be read or written, no port
    ExitOutputLost = 3, // standard output could not be written
    ExitInterrupted = 130,
};

// --- messages ---
// One line on the stream; true when all of it got there. On standard error a run's progress
// line is ended first, so that the line stands on its own.
bool WriteLine(std::FILE* stream, const QByteArray& line);
// "fpcmd: TEXT" on standard error.
void Message(const QString& text);
// The message, then "Try 'fpcmd --help'."; returns ExitUsage.
int UsageError(const QString& text);
// "fpcmd: PATH: REASON" for a file that cannot be read or written; returns ExitUsage.
int FileError(const QString& path, const QString& reason);
// Standard output could not take a line: whoever reads it would not learn the outcome. Says so;
// returns ExitOutputLost.
int OutputLost();
// A path as the system writes it.
QString NativePath(const QString& path);

// A file a run writes: FILE replaced whole, a device or FIFO written in place, or "-" for
// standard output; its name for messages.
struct OutputFile {
    explicit OutputFile(const QString& path);
    std::unique_ptr<WholeFileWriter> writer;
    QString name; // "standard output" or the native path
    bool standardOutput = false;
    // Says why it could not be written; ExitOutputLost for standard output, else ExitUsage.
    int Failed() const;
};
// A count as typed: a whole number of decimal digits from 1 to max; 0 otherwise.
int CountWord(const QString& text, int max);

// While alive, the messages meant for standard error (Message, UsageError, FileError) are kept
// here instead, for a caller that reports them in its own way (fpcmd check); the link's own
// lines and the trace still go out.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    // The lines kept, without the "fpcmd: " in front and without the pointer to --help.
    QStringList Messages() const;

private:
    QStringList* outer_;
    QStringList lines_;
};

// --- the password ---
// The password from FPTEST_PASSWORD, or from the settings where the use says so, held to the
// one rule of every password (base/password_rule.h). False after the usage error is written:
// nothing is to be sent.
bool TakePassword(const PasswordUse& use, const ProgramSettings& settings, QByteArray& password);
// The lines of the help text about the password.
QString PasswordHelp();

// --- a long run on the terminal ---
// While alive, SIGINT and SIGTERM ask the run to stop at its next step instead of ending the
// program at once (which would leave a receipt half sent or a file's temporary behind), and the
// progress shows on standard error when that is a terminal: "WHAT DONE of TOTAL (P %)", or
// "WHAT DONE" when the total is not known (total < 0).
// With a link, a signal also ends the wait of the command in flight (a silent printer would hold
// it for four attempts): the handler wakes the event loop through a pipe, and the link's wait,
// which processes events, is ended from there. A run that winds down after a stop (the test
// sales run) lets the first signal only stop it between steps; a second one ends the wait too.
class RunTerminal {
public:
    enum class FirstSignal { EndsWait, StopsBetweenSteps };
    RunTerminal(QString what, qint64 total, PrinterLink* link = nullptr,
                FirstSignal first = FirstSignal::EndsWait);
    ~RunTerminal();
    RunTerminal(const RunTerminal&) = delete;
    RunTerminal& operator=(const RunTerminal&) = delete;

    // What the run takes: Progress shows the count and looks for a signal; Cancelled is true
    // once one came.
    RunObserver Observer();
    // Looks for a signal now (a run's own step that is not a progress step).
    void Poll();
    // The cancel flag the signals set (at Poll and each progress step).
    bool& CancelFlag() { return cancel_; }
    // Set by a second signal: nothing more is to be sent.
    const bool& StopNowFlag() const { return stopNow_; }
    // True once a signal came while the run was under way.
    bool Interrupted() const;
    // Ends the progress line, if one is shown, before the run's last messages.
    void End();
    void Show(qint64 done);

private:
    // A signal came: woken through the pipe.
    void Woken();

    QString what_;
    qint64 total_;
    bool tty_;
    bool open_ = false;
    qint64 lastPercent_ = -1;
    bool cancel_ = false;
    bool stopNow_ = false;
    PrinterLink* link_;
    FirstSignal first_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// --- the link's user on the terminal ---
// Messages and the status captions go to standard error: the captions of the set bits of a
// rejected command as one line, kept until WriteStatusLines (after the summary of what failed).
class TerminalHooks final : public LinkUiHooks {
public:
    const PrinterLink* link = nullptr;

    void ProcessEvents() override;
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString& text) override;
    void ShowErrorWithDetail(const QString& text, const QString& detail) override;
    // What the status dialog would tick: the boxes of the raw status bytes that are set.
    void ShowStatusDialog() override;
    void PortLost() override {}
};

// Writes the status lines kept so far on standard error.
void WriteStatusLines();

// --trace: each frame as one line on standard error, as it passes.
class StderrTrace final : public LinkTraceListener {
public:
    void Record(const TraceEntry& entry) override;
};
