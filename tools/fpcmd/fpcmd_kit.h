#pragma once

#include "base/run_control.h"
#include "link/link_trace.h"
#include "link/link_ui_hooks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>

class PrinterLink;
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
// What a verb does with the password: how long the command lets it be, and whether the
// settings' DefaultPassword stands in when FPTEST_PASSWORD is unset (else it is empty).
struct PasswordUse {
    QString purpose; // what takes it, e.g. "the password of the logo rows"
    int maxBytes = 0;
    bool settingsDefault = false;
};
// The one rule of every password: characters with a Windows-1251 form, no comma and no control
// byte (the commands carry it as one comma-separated field), at most maxBytes bytes. Empty when
// `password` (converted with `converts` telling whether every character had a form) passes;
// else the message, naming `source`.
QString PasswordFault(const QByteArray& password, bool converts, const PasswordUse& use,
                      const QString& source);
// The operator password of the receipts and closures of the fill and test runs: DefaultPassword
// stands in, and the opening text of operator 1 must still fit one command.
PasswordUse ReceiptPassword();
// The password from FPTEST_PASSWORD, or from the settings where the use says so, held to the
// rule. False after the usage error is written: nothing is to be sent.
bool TakePassword(const PasswordUse& use, const ProgramSettings& settings, QByteArray& password);
// The lines of the help text about the password.
QString PasswordHelp();

// --- a long run on the terminal ---
// While alive, SIGINT and SIGTERM ask the run to stop at its next step instead of ending the
// program at once (which would leave a receipt half sent or a file's temporary behind), and the
// progress shows on standard error when that is a terminal: "WHAT DONE of TOTAL (P %)", or
// "WHAT DONE" when the total is not known (total < 0).
class RunTerminal {
public:
    RunTerminal(QString what, qint64 total);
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
    // True once a signal came while the run was under way.
    bool Interrupted() const;
    // Ends the progress line, if one is shown, before the run's last messages.
    void End();
    void Show(qint64 done);

private:
    QString what_;
    qint64 total_;
    bool tty_;
    bool open_ = false;
    qint64 lastPercent_ = -1;
    bool cancel_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// --- the link's user on the terminal ---
// Messages and the status captions go to standard error.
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

// --trace: each frame as one line on standard error, as it passes.
class StderrTrace final : public LinkTraceListener {
public:
    void Record(const TraceEntry& entry) override;
};
