#pragma once

#include <QStringList>

#include <functional>

class PrinterLink;
struct ProgramSettings;

// fpcmd fill resets|closures COUNT [no-display] and fpcmd test-sales LOGFILE [RECEIPTS]: the
// window's fill run and test sales run from a shell.

// True for the first word of one of these runs.
bool IsCycleRunName(const QString& word);
// `words` start with the run's name; `openPort` opens the port chosen by -p and -b (false when
// it cannot, the link having said why). The operator password is FPTEST_PASSWORD, or when that
// is unset the settings' default password, as the window sends it. Returns the exit status:
// 0 done, 1 the line or the printer stopped the run, 2 a usage error or a log that cannot be
// written, 130 stopped by SIGINT or SIGTERM.
int RunCycleCommand(PrinterLink& link, const QStringList& words, const ProgramSettings& settings,
                    const std::function<bool()>& openPort);
// The lines of the help text about these runs.
QString CycleRunsUsage();
