/*
 * Carries out two long jobs on the printer, fill cycles and a test sales run, from their words to
 * an exit status. Both take the same path: words and password are checked first, then the port is
 * opened, then a listener starts to note the commands sent, and the run gets its inputs and
 * callbacks. The callbacks copy a pending signal into a local cancel flag, which is how an
 * interruption reaches the run. How the run ended is then told in a message, for which the noted
 * commands and the link's last outcome name the place and the cause. The port is closed after
 * either job.
 */
#include "cycle_commands.h"

#include "run_terminal.h"

#include "base/calendar_clock.h"
#include "base/command_codes.h"
#include "base/program_settings.h"
#include "base/random_source.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "base/text_codec.h"
#include "link/link_trace.h"
#include "link/printer_link.h"
#include "link/trace_text.h"
#include "sales/sale_texts.h"
#include "sales/sales_run.h"
#include "sales/sales_run_texts.h"
#include "service/fill_runs.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// These values leave the program as its exit status and are listed at the end of CycleRunsUsage,
// so both must agree.
enum ExitCode { ExitOk = 0, ExitStopped = 1, ExitUsage = 2, ExitInterrupted = 130 };

constexpr int MaxCount = 9999; // the window's count box takes four digits

void Message(const QString& text) {
    // The line is put together first and written in one call, then flushed, so it appears before
    // the run goes on.
    const QByteArray line = "fpcmd: " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int UsageError(const QString& text) {
    Message(text);
    std::fputs("Try 'fpcmd --help'.\n", stderr);
    std::fflush(stderr);
    // Returning the status lets a caller report a fault and return in one statement.
    return ExitUsage;
}

// A whole number of decimal digits from 1 to max; 0 otherwise.
int Count(const QString& text, int max) {
    qint64 value = 0;
    // 0 can stand for a fault because no valid count is below 1. With a maximum of 9999 both "0"
    // and "10000" give 0.
    return ReadWholeNumber(text.toLatin1(), max, value) && value >= 1 ? int(value) : 0;
}

// The operator password of the receipts and closures: FPTEST_PASSWORD, or the window's setting.
// It goes between the commas of the opening text, so a comma or a control byte in it would
// change the command's fields: refused.
bool Password(const ProgramSettings& settings, QByteArray& password) {
    // A variable that is set but empty still takes precedence over the setting.
    const bool fromEnvironment = qEnvironmentVariableIsSet("FPTEST_PASSWORD");
    const QString source =
        fromEnvironment ? QStringLiteral("FPTEST_PASSWORD") : QStringLiteral("DefaultPassword");
    // The setting has been converted already and brings its result along; the line below
    // overwrites it when the variable is used instead.
    bool ok = settings.DefaultPasswordConverts;
    password = fromEnvironment ? ToCp1251(qEnvironmentVariable("FPTEST_PASSWORD"), &ok)
                               : settings.DefaultPassword;
    if (!ok) {
        UsageError(QStringLiteral("%1 has characters with no Windows-1251 form").arg(source));
        return false;
    }
    for (const char c : password) {
        // The cast matters where char is signed: the Windows-1251 letter 0xC0 would be -64, below
        // 0x20, and be refused as a control character. As quint8 it is 192.
        if (c == ',' || quint8(c) < 0x20) {
            UsageError(QStringLiteral("%1 holds a comma or a control character, which would "
                                      "change the fields of the commands")
                           .arg(source));
            return false;
        }
    }
    // What must fit into a request is the whole opening text, so it is built with the password and
    // measured, for operator 1 as in the receipts.
    if (OpeningText(1, password).size() > PrinterLink::MaxRequestData) {
        UsageError(QStringLiteral("%1 is too long for the receipt opening command").arg(source));
        return false;
    }
    return true;
}

// The commands asked for, first attempts only, passed on to the --trace listener if there is
// one; tells where a run stopped.
class RequestHistory final : public LinkTraceListener {
public:
    explicit RequestHistory(PrinterLink& link) : link_(link), next_(link.TraceListener()) {
        // From here until the destructor every frame passes through this object. next_ was read
        // before, and may be null when there is no trace.
        link_.SetTraceListener(this);
    }
    ~RequestHistory() override { link_.SetTraceListener(next_); }
    RequestHistory(const RequestHistory&) = delete;
    RequestHistory& operator=(const RequestHistory&) = delete;

    void Record(const TraceEntry& entry) override {
        // Repeats of a request are not noted, so counting back in the list counts commands and not
        // attempts.
        if (entry.direction == TraceEntry::Direction::Request && entry.attempt == 1) {
            commands_.push_back(entry.command);
            // Eight commands are enough for looking back, and a run of thousands of cycles does
            // not make the list grow.
            if (commands_.size() > 8)
                commands_.removeFirst();
        }
        if (next_)
            next_->Record(entry);
    }
    // The command `back` places before the last one (0: the last); 0 when there is none.
    int Command(int back = 0) const { return commands_.value(commands_.size() - 1 - back); }

private:
    PrinterLink& link_;
    LinkTraceListener* next_;
    // Oldest first. With 10, 20, 30 in it, Command() is 30 and Command(2) is 10; Command(3) asks
    // for index -1, for which QList::value gives 0.
    QList<int> commands_;
};

QString CommandText(int code) {
    const QString name = CommandName(code);
    return name.isEmpty() ? QStringLiteral("command %1").arg(code)
                          : QStringLiteral("command %1 (%2)").arg(code).arg(name);
}

// Why a command failed.
QString FailureText(const CommandOutcome& outcome) {
    // Of the link failures only result 2 is told apart; the others are all reported as no answer.
    if (outcome.LinkFailed())
        return outcome.result == 2 ? QStringLiteral("the answers were not valid")
                                   : QStringLiteral("no answer from the printer");
    const QString captions = PrinterErrorCaptions(outcome.flags);
    return captions.isEmpty() ? QStringLiteral("the printer refused it")
                              : QStringLiteral("the printer refused it: %1").arg(captions);
}

bool ReceiptCommand(int code) {
    // The commands at which a stop may leave a receipt open. Opening and closing are among them,
    // because a command whose answer was lost may or may not have been carried out.
    return code == Cmd::OpenReceipt || code == Cmd::OpenStorno || code == Cmd::Sale ||
           code == Cmd::SaleQuiet || code == Cmd::Payment || code == Cmd::CloseReceipt;
}

// --- fill ---

int Fill(PrinterLink& link, const QStringList& words, const ProgramSettings& settings,
         const std::function<bool()>& openPort) {
    // A missing word comes back as an empty text, which gets the question instead of the message
    // about an unknown run.
    const QString modeWord = words.value(1);
    if (modeWord != QLatin1String("resets") && modeWord != QLatin1String("closures"))
        return UsageError(
            modeWord.isEmpty()
                ? QStringLiteral("fill: resets or closures?")
                : QStringLiteral("fill: unknown run '%1' (resets or closures)").arg(modeWord));
    const FillMode mode =
        modeWord == QLatin1String("resets") ? FillMode::Resets : FillMode::Closures;
    // The counts include "fill" and the run's name: "fill closures 5 no-display" has four words,
    // "fill resets 5" has three.
    const int maxWords = mode == FillMode::Closures ? 4 : 3;
    if (words.size() < 3 || words.size() > maxWords)
        return UsageError(mode == FillMode::Closures
                              ? QStringLiteral("fill closures takes a COUNT and optionally "
                                               "no-display")
                              : QStringLiteral("fill resets takes a COUNT"));
    const int count = Count(words.at(2), MaxCount);
    if (count == 0)
        return UsageError(QStringLiteral("COUNT must be a number from 1 to %1: '%2'")
                              .arg(MaxCount)
                              .arg(words[2]));
    bool display = true;
    if (words.size() == 4) {
        if (words.at(3) != QLatin1String("no-display"))
            return UsageError(
                QStringLiteral("fill closures: unknown word '%1' (no-display?)").arg(words[3]));
        display = false;
    }
    QByteArray password;
    // Only closures ring up receipts, so resets run even when the password could not be used.
    if (mode == FillMode::Closures && !Password(settings, password))
        return ExitUsage;
    // Opened after all the checks, so a mistake in the words never touches the port.
    if (!openPort())
        return ExitUsage;

    InterruptScope interruptScope;
    // Must be in place before the first command, or a stop could not be traced to its command. It
    // goes out of scope at the end of the function and then gives the link its former listener
    // back.
    RequestHistory history(link);
    link.QuietMode = false;
    const QString cycle =
        mode == FillMode::Resets ? QStringLiteral("reset cycle") : QStringLiteral("closure cycle");
    if (mode == FillMode::Closures) {
        // As the menu entry: closures only on a fiscalised printer.
        link.ExecuteCommand(Cmd::Status, QByteArray());
        // The outcome is read straight after the request, since the next command replaces it.
        if (link.Outcome().Failed()) {
            Message(QStringLiteral("the status request failed (%1); no cycle was run.")
                        .arg(FailureText(link.Outcome())));
            return ExitStopped;
        }
        if (!link.Outcome().Has(StatusBit::Fiscalised)) {
            Message(QStringLiteral("Printer not fiscalised"));
            return ExitStopped;
        }
    }

    SystemCalendarClock calendar;
    UniformRandom random;
    // Shared by the callbacks below, which set it from the signal state: once when the cycles
    // start and again after each cycle done.
    bool cancel = false;
    // The inputs hold pointers to the local clock and random source and callbacks that refer to
    // local variables, so they must not be used after this function returns.
    FillInputs inputs;
    inputs.mode = mode;
    inputs.countText = QByteArray::number(count);
    inputs.defaultPassword = password;
    inputs.showOnDisplay = [display] { return display; };
    inputs.calendar = &calendar;
    inputs.random = &random;
    // A signal that came while the article list was read still stops the run before its cycles.
    inputs.cyclesRunning = [&cancel](bool on) {
        if (on)
            cancel = InterruptScope::Interrupted();
    };
    ProgressLine progress(cycle + QStringLiteral("s done:"), count);
    const FillResult result = RunFill(link, inputs, cancel, [&](qint32 done) {
        progress.Show(done);
        cancel = InterruptScope::Interrupted();
    });
    progress.End();

    switch (result.end) {
    case FillEnd::StatusFailed:
        Message(QStringLiteral("the status request failed (%1); no cycle was run.")
                    .arg(FailureText(link.Outcome())));
        return ExitStopped;
    case FillEnd::NotStarted:
        // Two causes share this end: the article list could not be read, or it was read and has
        // nothing to sell. The link's last outcome tells them apart.
        if (link.Outcome().Failed())
            Message(QStringLiteral("reading the printer's articles stopped (%1); no cycle was run.")
                        .arg(FailureText(link.Outcome())));
        else
            Message(QStringLiteral("the printer has no article to sell; no cycle was run."));
        return ExitStopped;
    case FillEnd::Completed:
        Message(QStringLiteral("%1s done: %2.").arg(cycle).arg(result.done));
        return ExitOk;
    case FillEnd::Cancelled:
        Message(QStringLiteral("interrupted after %1 of %2 %3s.")
                    .arg(result.done)
                    .arg(result.count)
                    .arg(cycle));
        return ExitInterrupted;
    case FillEnd::CycleFailed:
        break;
    }
    // The last command noted is the one that failed, and the link still holds its outcome.
    const int failed = history.Command();
    Message(QStringLiteral("%1 %2 of %3 stopped at %4: %5; cycles done before it: %6.")
                .arg(cycle)
                .arg(result.done + 1)
                .arg(result.count)
                .arg(CommandText(failed), FailureText(link.Outcome()))
                .arg(result.done));
    if (ReceiptCommand(failed))
        Message(QStringLiteral("a receipt may be left open on the printer."));
    return ExitStopped;
}

// --- test sales ---

int TestSales(PrinterLink& link, const QStringList& words, const ProgramSettings& settings,
              const std::function<bool()>& openPort) {
    if (words.size() < 2 || words.size() > 3)
        return UsageError(QStringLiteral("test-sales takes a LOGFILE and optionally RECEIPTS"));
    const QString logPath = words.at(1);
    if (logPath.isEmpty())
        return UsageError(QStringLiteral("test-sales: empty log file name"));
    int receipts = TestReceipts;
    if (words.size() == 3) {
        // TestReceipts is both the default and the largest number allowed, so RECEIPTS can only
        // shorten the run.
        receipts = Count(words.at(2), TestReceipts);
        if (receipts == 0)
            return UsageError(QStringLiteral("RECEIPTS must be a number from 1 to %1: '%2'")
                                  .arg(TestReceipts)
                                  .arg(words[2]));
    }
    // Tested before the port is opened, so this mistake in the log's name costs no command.
    if (QFileInfo(logPath).isDir()) {
        Message(QStringLiteral("%1: is a directory").arg(QDir::toNativeSeparators(logPath)));
        return ExitUsage;
    }
    QByteArray password;
    if (!Password(settings, password))
        return ExitUsage;
    if (!openPort())
        return ExitUsage;

    InterruptScope interruptScope;
    RequestHistory history(link);
    link.QuietMode = false;
    SystemCalendarClock calendar;
    UniformRandom random;
    bool cancel = false;
    TestSalesInputs inputs;
    inputs.defaultPassword = password;
    inputs.logPath = logPath;
    inputs.calendar = &calendar;
    inputs.random = &random;
    inputs.receipts = receipts;
    // The signal state is also taken after each sale line, so an interruption need not wait for
    // the receipt to be closed.
    inputs.lineDone = [&cancel] { cancel = InterruptScope::Interrupted(); };
    // A signal that came before the run could be cancelled is picked up as soon as cancelling is
    // allowed.
    inputs.cancelEnabled = [&cancel](bool on) {
        if (on)
            cancel = InterruptScope::Interrupted();
    };
    ProgressLine progress(QStringLiteral("receipts closed:"), receipts);
    RunObserver observer;
    // The observer gets the address of the same flag that lineDone and cancelEnabled set, so all
    // three callbacks act on one state.
    observer.cancel = &cancel;
    observer.progress = [&](qint64 closed) {
        progress.Show(closed);
        cancel = InterruptScope::Interrupted();
    };
    const TestSalesResult result = RunTestSales(link, inputs, observer);
    progress.End();

    // The run's last command is the daily closure whenever it got past the preparation.
    const bool closureFailed = link.Outcome().Failed();
    // Made up before the switch but used only for the ends that come after the closure. For the
    // others the last outcome belongs to some other command, and this text would be wrong.
    const QString closure =
        closureFailed
            ? QStringLiteral("the daily closure failed (%1)").arg(FailureText(link.Outcome()))
            : QStringLiteral("the daily closure was sent");
    const QString log = QDir::toNativeSeparators(logPath);
    const QString closed =
        QStringLiteral("%1 of %2 receipts closed").arg(result.receiptsClosed).arg(receipts);
    switch (result.end) {
    case TestSalesEnd::PreparationFailed:
        // Nothing is sent after a failed preparation, so the last command noted is the one that
        // stopped it.
        Message(QStringLiteral("the preparation stopped at %1: %2; nothing was rung up and no "
                               "log was written.")
                    .arg(CommandText(history.Command()), FailureText(link.Outcome())));
        return ExitStopped;
    case TestSalesEnd::BadVatRates:
        Message(result.message);
        return ExitStopped;
    case TestSalesEnd::NoArticles:
        Message(QStringLiteral("the printer lists no article the run can sell (%1 left out); "
                               "nothing was rung up.")
                    .arg(result.articlesLeftOut));
        return ExitStopped;
    case TestSalesEnd::LogNotCreated:
        Message(result.message);
        // A log that cannot be created or written gives the status of a usage error, as
        // CycleRunsUsage says, and not that of a stopped run.
        return ExitUsage;
    case TestSalesEnd::Completed:
        Message(QStringLiteral("%1; the receipts and the sums are in %2; %3.")
                    .arg(closed, log, closure));
        // All receipts may be closed and the run still exit 1, when the closure at its end failed.
        return closureFailed ? ExitStopped : ExitOk;
    case TestSalesEnd::Cancelled:
        Message(QStringLiteral("interrupted before receipt %1; %2; the sums are in %3; %4.")
                    .arg(result.receiptsClosed + 1)
                    .arg(closed, log, closure));
        // An interruption keeps its own status even when the closure failed; that failure is told
        // in the message only.
        return ExitInterrupted;
    case TestSalesEnd::ReceiptFailed:
        // After the failure the run sent the printer setting back and the daily closure.
        Message(QStringLiteral("receipt %1 stopped at %2; %3; the sums so far are in %4; %5.")
                    .arg(result.receiptsClosed + 1)
                    .arg(CommandText(history.Command(2)), closed, log, closure));
        return ExitStopped;
    case TestSalesEnd::LogWriteFailed:
        Message(result.message);
        // A second line, because result.message tells only of the log; this one says how far the
        // receipts and the closure got.
        Message(QStringLiteral("%1; %2.").arg(closed, closure));
        return ExitUsage;
    }
    // Every end named above has returned; this gives a status for a value without a case.
    return ExitStopped;
}

} // namespace

bool IsCycleRunName(const QString& word) {
    return word == QLatin1String("fill") || word == QLatin1String("test-sales");
}

int RunCycleCommand(PrinterLink& link, const QStringList& words, const ProgramSettings& settings,
                    const std::function<bool()>& openPort) {
    // Any first word other than "fill" is taken as test-sales, so the caller must have asked
    // IsCycleRunName before.
    const int exit = words.value(0) == QLatin1String("fill")
                         ? Fill(link, words, settings, openPort)
                         : TestSales(link, words, settings, openPort);
    // Both jobs come back here from all their returns, so none of them has to close the port
    // itself.
    link.ClosePort();
    return exit;
}

QString CycleRunsUsage() {
    // The limits 9999 and 500 stand here as text, while the code uses MaxCount and TestReceipts; a
    // change to either needs one here.
    return QStringLiteral(
        "Fill and test runs (the operator password of their receipts and closures is\n"
        "FPTEST_PASSWORD, or when that is unset the DefaultPassword of fptest's settings,\n"
        "4927 unless set; the receipts are opened for operator 1):\n"
        "  fill resets COUNT\n"
        "             COUNT times (1 to 9999): reset the printer, set its clock to the\n"
        "             PC's date and time\n"
        "  fill closures COUNT [no-display]\n"
        "             on a fiscalised printer, COUNT times: 1 to 5 receipts and a storno\n"
        "             receipt of random sales of the printer's first 100 articles, then\n"
        "             the daily closure; no-display sells without showing the sales on\n"
        "             the display\n"
        "  test-sales LOGFILE [RECEIPTS]\n"
        "             rings up RECEIPTS random receipts (default and at most 500; about\n"
        "             one in five a storno receipt) of the printer's articles, writes\n"
        "             what each should book per tax group and the run's sums to LOGFILE\n"
        "             (created anew, with its folder), and ends with the daily closure\n"
        "  Exit status: 0 done; 1 the line or the printer stopped the run (standard\n"
        "  error says at which cycle or receipt and command) or refused the daily\n"
        "  closure that ends a test sales run; 2 usage error or a log\n"
        "  that cannot be written; 130 SIGINT or SIGTERM, taken between cycles or sale\n"
        "  lines: a test sales run still writes its sums and sends the daily closure.\n");
}
