// fpcmd test-sales LOGFILE [RECEIPTS]: the hidden "Test Sales" entry's run from a shell.
#include "run_report.h"
#include "verbs.h"

#include "base/calendar_clock.h"
#include "base/random_source.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"
#include "sales/sales_run.h"

#include <QFileInfo>

namespace {

// Runs the test sales and turns the way they ended into one closing message and an exit code. The
// texts for the closure, the log and the count are prepared first, and the switch on the result's
// end picks those that apply.
int SalesRun(PrinterLink& link, const QString& logPath, int receipts, const QByteArray& password) {
    // The first signal stops the run between sale lines and lets it pay and close the receipt
    // under way, write its sums and send the closure; a second ends it at once.
    RunTerminal terminal(QStringLiteral("receipts closed:"), receipts, &link,
                         RunTerminal::FirstSignal::StopsBetweenSteps);
    // Set up before the run so that it sees every command, since the messages below name the
    // command that failed from it.
    RequestHistory history(link);
    link.QuietMode = false;
    SystemCalendarClock calendar;
    UniformRandom random;
    TestSalesInputs inputs;
    inputs.defaultPassword = password;
    inputs.logPath = logPath;
    inputs.calendar = &calendar;
    inputs.random = &random;
    inputs.receipts = receipts;
    // A sale line is not a progress step, so without this a signal would go unnoticed until the
    // next count of closed receipts.
    inputs.lineDone = [&terminal] { terminal.Poll(); };
    // Looks for a signal as soon as cancelling becomes possible, which picks up one that came
    // before; being switched off needs no action.
    inputs.cancelEnabled = [&terminal](bool on) {
        if (on)
            terminal.Poll();
    };
    // Handed over as a pointer so that the run sees a second signal that comes while it is under
    // way; the terminal lives until this function returns.
    inputs.stopNow = &terminal.StopNowFlag();
    const TestSalesResult result = RunTestSales(link, inputs, terminal.Observer());
    terminal.End();

    // The run's last command is the daily closure whenever it got past the preparation.
    const CommandOutcome last = link.Outcome();
    // Taken from the last outcome whatever the end was, so the closure text holds only for the
    // ends at which the closure was the last command; the other cases do not use it.
    const bool closureFailed = last.Failed();
    const QString closure =
        closureFailed ? QStringLiteral("the daily closure failed (%1)").arg(FailureText(last))
                      : QStringLiteral("the daily closure was sent");
    const QString log = NativePath(logPath);
    const QString closed =
        QStringLiteral("%1 of %2 receipts closed").arg(result.receiptsClosed).arg(receipts);
    // A signal does not settle the exit code by itself. In the preparation it counts when the run
    // stopped there, or found no articles because its last command failed; a printer that answered
    // and has no article to sell is still reported as such.
    const bool interrupted = terminal.Interrupted();
    // Before the receipts a signal ends the run as the Cancel button would.
    if (interrupted && (result.end == TestSalesEnd::PreparationFailed ||
                        (result.end == TestSalesEnd::NoArticles && last.Failed()))) {
        Message(QStringLiteral("interrupted in the preparation; nothing was rung up and no log "
                               "was written."));
        return ExitInterrupted;
    }
    // The two ends left out write this message in their own case and would otherwise show it
    // twice. For the others it comes first, as the reason before the summary.
    if (!result.message.isEmpty() && result.end != TestSalesEnd::BadVatRates &&
        result.end != TestSalesEnd::LogNotCreated)
        Message(result.message);
    switch (result.end) {
    // Nothing is sent after the command that failed here, so the last one in the history is the
    // one to name.
    case TestSalesEnd::PreparationFailed:
        Message(QStringLiteral("the preparation stopped at %1: %2; nothing was rung up and no "
                               "log was written.")
                    .arg(CommandText(history.Command()), FailureText(last)));
        return ExitFailed;
    case TestSalesEnd::BadVatRates:
        Message(result.message);
        return ExitFailed;
    case TestSalesEnd::NoArticles:
        Message(QStringLiteral("the printer lists no article the run can sell (%1 left out); "
                               "nothing was rung up.")
                    .arg(result.articlesLeftOut));
        return ExitFailed;
    case TestSalesEnd::LogNotCreated:
        Message(result.message);
        return ExitUsage;
    // A signal that came too late to change the run is not looked at: everything was done, and
    // only the closure decides between 0 and 1.
    case TestSalesEnd::Completed:
        Message(QStringLiteral("%1; the receipts and the sums are in %2; %3.")
                    .arg(closed, log, closure));
        return closureFailed ? ExitFailed : ExitOk;
    // The receipt named is the first one not closed: with 12 closed, the run was interrupted
    // before receipt 13.
    case TestSalesEnd::Cancelled:
        Message(QStringLiteral("interrupted before receipt %1; %2; the sums are in %3; %4.")
                    .arg(result.receiptsClosed + 1)
                    .arg(closed, log, closure));
        return ExitInterrupted;
    // The closure is not mentioned, because after a second signal nothing more is to be sent.
    // Whether the sums reached the log depends on the moment, so the result is asked.
    case TestSalesEnd::Stopped:
        Message(QStringLiteral("stopped at once by a second signal; %1; the sums %2 in %3.")
                    .arg(closed,
                         result.sumsLogged ? QStringLiteral("are") : QStringLiteral("are not"),
                         log));
        return ExitInterrupted;
    // Counting back from the end, place 0 is the closure, 1 the printer setting and 2 the command
    // that failed. This holds because the history notes each command once, however often it was
    // repeated; a further command sent after a failure would need a new number here.
    case TestSalesEnd::ReceiptFailed:
        // After the failure the run sent the printer setting back and the daily closure.
        Message(QStringLiteral("receipt %1 stopped at %2; %3; the sums so far are in %4; %5.")
                    .arg(result.receiptsClosed + 1)
                    .arg(CommandText(history.Command(2)), closed, log, closure));
        return ExitFailed;
    // Why the log failed was written above as the result's message. The exit code speaks of the
    // log or the signal, so a failed closure shows only in the text.
    case TestSalesEnd::LogWriteFailed:
        Message(QStringLiteral("%1; %2.").arg(closed, closure));
        return interrupted ? ExitInterrupted : ExitUsage;
    }
    return ExitFailed;
}

// Checks all it can before the printer is involved, as a run that has started rings up real
// receipts.
VerbCall ParseSalesRun(const QStringList& words, const FpcmdEnv& env) {
    if (words.size() < 2 || words.size() > 3)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("test-sales takes a LOGFILE and optionally RECEIPTS")));
    const QString logPath = words.at(1);
    if (logPath.isEmpty())
        return VerbCall::Refuse(UsageError(QStringLiteral("test-sales: empty log file name")));
    // The same constant is the default and the upper limit. CountWord gives 0 for anything that is
    // not a number in the range, so "0", "5x" and a count above the limit all end in the usage
    // error.
    int receipts = TestReceipts;
    if (words.size() == 3) {
        receipts = CountWord(words.at(2), TestReceipts);
        if (receipts == 0)
            return VerbCall::Refuse(
                UsageError(QStringLiteral("RECEIPTS must be a number from 1 to %1: '%2'")
                               .arg(TestReceipts)
                               .arg(words[2])));
    }
    // Caught here, a directory costs nothing; otherwise it would show only when the run tries to
    // create the log, after commands have gone to the printer.
    if (QFileInfo(logPath).isDir())
        return VerbCall::Refuse(FileError(logPath, QStringLiteral("is a directory")));
    QByteArray password;
    if (!TakePassword(ReceiptPasswordUse(), env.settings, password))
        return VerbCall::Refuse(ExitUsage);
    // Path, count and password are copied, as the call runs after this function has returned.
    return VerbCall::Run([logPath, receipts, password](PrinterLink& link) {
        return SalesRun(link, logPath, receipts, password);
    });
}

QString SalesRunHelp() {
    return QStringLiteral(
        "Test sales run (the operator password of its receipts and closure is\n"
        "FPTEST_PASSWORD, or when that is unset the DefaultPassword of fptest's settings;\n"
        "the receipts are opened for operator 1):\n"
        "  test-sales LOGFILE [RECEIPTS]\n"
        "             rings up RECEIPTS random receipts (default and at most 500; about\n"
        "             one in five a storno receipt) of the printer's articles, writes\n"
        "             what each should book per tax group and the run's sums to LOGFILE\n"
        "             (created anew, with its folder), and ends with the daily closure\n"
        "  Exit status: 0 done; 1 the line or the printer stopped the run (standard\n"
        "  error says at which receipt and command) or refused the daily closure that\n"
        "  ends it; 2 usage error or a log that cannot be written (the receipt under\n"
        "  way is still paid and closed, the sums attempted and the closure sent);\n"
        "  130 SIGINT or SIGTERM, taken between sale lines: the run still pays and\n"
        "  closes the receipt under way, writes its sums and sends the daily closure;\n"
        "  a second signal stops it at once and says what was not sent.\n");
}

} // namespace

const Verb SalesRunVerb{QStringLiteral("test-sales"),
                        {QStringLiteral("test-sales LOGFILE [RECEIPTS]")},
                        ParseSalesRun,
                        true,
                        SalesRunHelp};
