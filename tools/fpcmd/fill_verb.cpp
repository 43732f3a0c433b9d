// fpcmd fill resets|closures COUNT [no-display]: the fill dialog's run from a shell.
#include "run_report.h"
#include "verbs.h"

#include "base/calendar_clock.h"
#include "base/command_codes.h"
#include "base/random_source.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"
#include "service/fill_runs.h"

namespace {

constexpr int MaxCount = 9999; // the window's count box takes four digits

// Runs the cycles and turns the way they ended into one message and an exit status. Closures first
// need a status answer from a fiscalised printer; resets go straight to RunFill.
int Fill(PrinterLink& link, FillMode mode, int count, bool display, const QByteArray& password) {
    const QString cycle =
        mode == FillMode::Resets ? QStringLiteral("reset cycle") : QStringLiteral("closure cycle");
    // Built before the first command, so that its signal handlers already cover the status
    // request. The caption comes out as "reset cycles done:" or "closure cycles done:".
    RunTerminal terminal(cycle + QStringLiteral("s done:"), count, &link);
    link.QuietMode = false;
    if (mode == FillMode::Closures) {
        // As the menu entry: closures only on a fiscalised printer.
        link.ExecuteCommand(Cmd::Status, QByteArray());
        const CommandOutcome status = link.Outcome();
        // A signal makes the request in flight fail too, so this test has to come before the plain
        // failure or an interruption would exit with 1. If the request was answered in spite of a
        // signal, the run goes on to RunFill with the cancel flag.
        if (status.Failed() && terminal.Interrupted()) {
            Message(QStringLiteral("interrupted before the first cycle; no cycle was run."));
            return ExitInterrupted;
        }
        if (status.Failed()) {
            Message(QStringLiteral("the status request failed (%1); no cycle was run.")
                        .arg(FailureText(status)));
            return ExitFailed;
        }
        if (!status.Has(StatusBit::Fiscalised)) {
            Message(QStringLiteral("Printer not fiscalised"));
            return ExitFailed;
        }
    }

    // inputs holds plain pointers to these two locals, so they must live until RunFill returns.
    SystemCalendarClock calendar;
    UniformRandom random;
    FillInputs inputs;
    inputs.mode = mode;
    inputs.countText = QByteArray::number(count);
    inputs.defaultPassword = password;
    inputs.showOnDisplay = [display] { return display; };
    inputs.calendar = &calendar;
    inputs.random = &random;
    // A signal that came while the article list was read still stops the run before its cycles.
    inputs.cyclesRunning = [&terminal](bool on) {
        if (on)
            terminal.Poll();
    };
    // The run sees a signal through the cancel flag, and each progress report also polls for one
    // by way of Show.
    const FillResult result = RunFill(link, inputs, terminal.CancelFlag(),
                                      [&terminal](qint32 done) { terminal.Show(done); });
    terminal.End();
    // The outcome of the last command names the place where a cycle broke off, so no other command
    // may be sent before the messages below are built.
    const CommandOutcome last = link.Outcome();

    // A signal ends the command in flight as not answered: the run was interrupted there.
    if (terminal.Interrupted() && result.end != FillEnd::Completed &&
        result.end != FillEnd::Cancelled) {
        // done counts finished cycles, so the broken one is done + 1: with 4 of 10 done the text
        // says cycle 5 of 10. The other ends that get here ran no cycle.
        if (result.end == FillEnd::CycleFailed)
            Message(QStringLiteral("interrupted in %1 %2 of %3 at %4, left unanswered; cycles "
                                   "done before it: %5.")
                        .arg(cycle)
                        .arg(result.done + 1)
                        .arg(result.count)
                        .arg(CommandText(last.command))
                        .arg(result.done));
        else
            Message(QStringLiteral("interrupted before the first cycle; no cycle was run."));
        // Only a cycle that was under way can have opened a receipt, so the other ends skip this
        // warning.
        if (result.end == FillEnd::CycleFailed && MayLeaveReceiptOpen(last))
            Message(QStringLiteral("a receipt may be left open on the printer."));
        return ExitInterrupted;
    }
    // A signal doesn't keep Completed and Cancelled from getting here: a run that finished all its
    // cycles exits with 0 even if one arrived near the end, and a stop between cycles has its own
    // message.
    switch (result.end) {
    case FillEnd::StatusFailed:
        Message(QStringLiteral("the status request failed (%1); no cycle was run.")
                    .arg(FailureText(link.Outcome())));
        return ExitFailed;
    // This end has two causes, told apart by the link's last outcome: a failed command while the
    // articles were read, or a reading that worked and found nothing to sell.
    case FillEnd::NotStarted:
        if (link.Outcome().Failed())
            Message(QStringLiteral("reading the printer's articles stopped (%1); no cycle was run.")
                        .arg(FailureText(link.Outcome())));
        else
            Message(QStringLiteral("the printer has no article to sell; no cycle was run."));
        return ExitFailed;
    case FillEnd::Completed:
        Message(QStringLiteral("%1s done: %2.").arg(cycle).arg(result.done));
        return ExitOk;
    case FillEnd::Cancelled:
        Message(QStringLiteral("interrupted after %1 of %2 %3s.")
                    .arg(result.done)
                    .arg(result.count)
                    .arg(cycle));
        return ExitInterrupted;
    // Leaves the switch for the message below, which also needs the command and its failure.
    case FillEnd::CycleFailed:
        break;
    }
    // The arg call with two texts fills %4 and %5 together, which leaves %6 for the final count.
    Message(QStringLiteral("%1 %2 of %3 stopped at %4: %5; cycles done before it: %6.")
                .arg(cycle)
                .arg(result.done + 1)
                .arg(result.count)
                .arg(CommandText(last.command), FailureText(last))
                .arg(result.done));
    if (MayLeaveReceiptOpen(last))
        Message(QStringLiteral("a receipt may be left open on the printer."));
    return ExitFailed;
}

// Refuses a bad line before anything is sent to the printer. The checks go from the run's name to
// the word count, COUNT, no-display and last the password.
VerbCall ParseFill(const QStringList& words, const FpcmdEnv& env) {
    // value(1) gives an empty string when the word is missing, so a bare "fill" gets the question
    // below instead of an access past the end.
    const QString modeWord = words.value(1);
    if (modeWord != QLatin1String("resets") && modeWord != QLatin1String("closures"))
        return VerbCall::Refuse(UsageError(
            modeWord.isEmpty()
                ? QStringLiteral("fill: resets or closures?")
                : QStringLiteral("fill: unknown run '%1' (resets or closures)").arg(modeWord)));
    const FillMode mode =
        modeWord == QLatin1String("resets") ? FillMode::Resets : FillMode::Closures;
    // The verb counts as a word: closures may have four with no-display, resets three. "fill
    // resets 5 no-display" is therefore refused here, and a fourth word further down always
    // belongs to closures.
    const int maxWords = mode == FillMode::Closures ? 4 : 3;
    if (words.size() < 3 || words.size() > maxWords)
        return VerbCall::Refuse(
            UsageError(mode == FillMode::Closures
                           ? QStringLiteral("fill closures takes a COUNT and optionally no-display")
                           : QStringLiteral("fill resets takes a COUNT")));
    // CountWord returns 0 for a word it refuses. As 0 is no valid COUNT either, one test covers
    // both.
    const int count = CountWord(words.at(2), MaxCount);
    if (count == 0)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("COUNT must be a number from 1 to %1: '%2'")
                           .arg(MaxCount)
                           .arg(words[2])));
    bool display = true;
    if (words.size() == 4) {
        if (words.at(3) != QLatin1String("no-display"))
            return VerbCall::Refuse(UsageError(
                QStringLiteral("fill closures: unknown word '%1' (no-display?)").arg(words[3])));
        display = false;
    }
    QByteArray password;
    // For resets TakePassword isn't called, so an unusable password can't stop them. When it fails
    // it has already printed the reason, which is why the bare status is returned and not another
    // UsageError.
    if (mode == FillMode::Closures && !TakePassword(ReceiptPasswordUse(), env.settings, password))
        return VerbCall::Refuse(ExitUsage);
    // Everything is captured by value, because the call runs after this function has returned.
    return VerbCall::Run([mode, count, display, password](PrinterLink& link) {
        return Fill(link, mode, count, display, password);
    });
}

// The range 1 to 9999 is typed into the text, so a change of MaxCount has to be made here as well.
QString FillHelp() {
    return QStringLiteral(
        "Fill runs (the operator password of their receipts and closures is\n"
        "FPTEST_PASSWORD, or when that is unset the DefaultPassword of fptest's settings;\n"
        "the receipts are opened for operator 1):\n"
        "  fill resets COUNT\n"
        "             COUNT times (1 to 9999): reset the printer, set its clock to the\n"
        "             PC's date and time\n"
        "  fill closures COUNT [no-display]\n"
        "             on a fiscalised printer, COUNT times: 1 to 5 receipts and a storno\n"
        "             receipt of random sales of the printer's first 100 articles, then\n"
        "             the daily closure; no-display sells without showing the sales on\n"
        "             the display\n"
        "  Exit status: 0 done; 1 the line or the printer stopped the run (standard\n"
        "  error says at which cycle and command); 2 usage error; 130 SIGINT or SIGTERM,\n"
        "  taken between cycles, or at once when the printer is silent (the command in\n"
        "  flight is left unanswered).\n");
}

} // namespace

const Verb FillVerb{QStringLiteral("fill"),
                    {QStringLiteral("fill resets|closures COUNT [no-display]")},
                    ParseFill,
                    true,
                    FillHelp};
