// fpcmd check SCRIPT [--junit FILE] [--json]: a test script's steps against the printer, each
// judged by its expectations, with a report for people and one for CI servers.
#include "check_report.h"
#include "check_script.h"
#include "command_line.h"
#include "run_report.h"
#include "verbs.h"

#include "base/frame_codec.h"
#include "base/text_codec.h"
#include "base/whole_file.h"
#include "link/printer_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// The limit on a script's size, 1048576 bytes. ReadAll applies it to files and to standard input
// alike, so a pipe that never ends cannot fill the memory.
constexpr qint64 MaxScriptBytes = 1024 * 1024;

// The runs a script may call: every verb by name that drives the open port, but not check.
QStringList ScriptRuns() {
    // The command verb has an empty name and is left out here, so a script can call only what
    // VerbFor can look up by a name. ParseCheck hands this list to ParseScript.
    QStringList names;
    for (const Verb* verb : Verbs()) {
        if (!verb->name.isEmpty() && verb->needsPort && verb->name != QLatin1String("check"))
            names << verb->name;
    }
    return names;
}

// Stands in front of the --trace listener while a script runs: the variables' values in the data
// of a frame become '*' bytes, and so does the block check over them, before the line is shown.
class MaskedTrace final : public LinkTraceListener {
public:
    // The present listener is read in the initialiser list, before the body puts this object in
    // its place; the other way round next_ would point to this object and Record would call
    // itself. Without a --trace listener the link is left as it is, so Record runs only with a
    // next_ to pass on to.
    MaskedTrace(PrinterLink& link, const QStringList& secrets)
        : link_(link), next_(link.TraceListener()) {
        // The frames carry text in Windows-1251, so the values are converted once here and then
        // compared byte for byte.
        for (const QString& secret : secrets)
            secrets_ << ToCp1251(secret);
        if (next_)
            link_.SetTraceListener(this);
    }
    // The same condition as in the constructor: the old listener goes back only if it was
    // replaced. The link must outlive this object.
    ~MaskedTrace() override {
        if (next_)
            link_.SetTraceListener(next_);
    }
    MaskedTrace(const MaskedTrace&) = delete;
    MaskedTrace& operator=(const MaskedTrace&) = delete;

    void Record(const TraceEntry& entry) override {
        TraceEntry masked = entry;
        QByteArray& bytes = masked.bytes;
        qsizetype data = 0, dataEnd = 0, check = 0;
        // The bounds of a request are counted from its end. With 3 data bytes a frame has 13
        // bytes: data is 4, dataEnd 7 (the 0x05), and check 8, with the end byte at 12.
        if (entry.direction == TraceEntry::Direction::Request) {
            // start, LEN, SEQ, CMD, data, 0x05, four bytes of block check, end
            data = 4;
            dataEnd = bytes.size() - 6;
            check = bytes.size() - 5;
        } else {
            // The frame as the receiver takes it: from the last start byte before the end byte.
            qsizetype end = bytes.indexOf(char(Frame::End));
            if (end < 0)
                end = bytes.size();
            qsizetype start = -1;
            for (qsizetype i = 0; i < end; ++i) {
                if (bytes[i] == char(Frame::Start))
                    start = i;
            }
            if (start < 0 || start + 1 >= bytes.size())
                return next_->Record(entry);
            // The length byte less its base is the number of data bytes. A byte below the base
            // gives a negative number, which is taken as 0, and a frame cut short caps dataEnd at
            // its size. Eight bytes stand between the data and the block check: with the start at
            // 0 and n = 10, the data is 4 to 13 and the block check begins at 22.
            const int n = quint8(bytes[start + 1]) - Frame::AnswerLenBase;
            data = start + 4;
            dataEnd = qMin(data + qMax(n, 0), bytes.size());
            check = data + qMax(n, 0) + 8;
        }
        bool hidden = false;
        for (const QByteArray& secret : secrets_) {
            // The mask is as long as the value, so data, dataEnd and check stay true after a
            // replacement, and the search goes on behind it. A match that reaches past dataEnd
            // ends the search. An empty value must be ruled out: it is found at every position,
            // and the loop would never move on.
            for (qsizetype at = bytes.indexOf(secret, data);
                 at >= 0 && !secret.isEmpty() && at + secret.size() <= dataEnd;
                 at = bytes.indexOf(secret, at + secret.size())) {
                bytes.replace(at, secret.size(), QByteArray(secret.size(), '*'));
                hidden = true;
            }
        }
        if (hidden) {
            // Four bytes of block check, or as many as a frame cut short still has. A frame in
            // which nothing was masked keeps its block check as it went over the line.
            for (qsizetype i = check; i >= 0 && i < check + 4 && i < bytes.size(); ++i)
                bytes[i] = '*';
        }
        next_->Record(masked);
    }

private:
    PrinterLink& link_;
    LinkTraceListener* next_;
    QList<QByteArray> secrets_;
};

// All that a run of the script needs, filled by ParseCheck and only read by RunScript. runs[i]
// belongs to script.steps[i], so both lists must stay equally long. The step records point into
// script.steps, which must not change while they are in use. junit stays null without --junit.
struct CheckJob {
    QString path;
    Script script;
    QList<VerbCall> runs; // a step's run, empty for a command
    bool json = false;
    QString junitPath;
    std::shared_ptr<WholeFileWriter> junit;
};

// The script's name in messages and reports.
QString ShownPath(const QString& path) {
    return path == QLatin1String("-") ? QStringLiteral("standard input") : NativePath(path);
}

QString At(const ScriptStep& step, int number) {
    return QStringLiteral("step %1 (line %2)").arg(number).arg(step.line);
}

// Takes the steps in order until one sets `skip`; from then on the rest are recorded with that
// reason and not sent. Every step therefore gets a record, which the summary and the JUnit file
// are made from. `skip` is the reason in each later record, `stopped` the message for the whole
// run.
int RunScript(PrinterLink& link, const CheckJob& job) {
    // Signals only (the report on standard output is the progress); a signal ends the wait of
    // a silent printer for the step under way, as in every run.
    RunTerminal terminal(QString(), -1, &link);
    MaskedTrace trace(link, job.script.secrets);
    QuietScope quiet(link, true);
    const QStringList& secrets = job.script.secrets;
    QList<StepRecord> records;
    QString skip;    // why the steps from here on are skipped
    QString stopped; // where and why the script stopped early
    bool interrupted = false;
    bool outputLost = false;
    QElapsedTimer all;
    all.start();
    for (qsizetype i = 0; i < job.script.steps.size(); ++i) {
        const ScriptStep& step = job.script.steps[i];
        StepRecord r;
        r.step = &step;
        r.number = int(i + 1);
        terminal.Poll();
        // A signal is looked for only while nothing else has stopped the script, so the first
        // cause stays the one reported.
        if (skip.isEmpty() && terminal.CancelFlag()) {
            interrupted = true;
            skip = QStringLiteral("interrupted");
            stopped = QStringLiteral("interrupted before %1").arg(At(step, r.number));
        }
        if (!skip.isEmpty()) {
            r.why = skip;
            records << r;
        } else {
            QElapsedTimer timer;
            timer.start();
            bool lineFailed = false;
            if (step.isRun) {
                {
                    // The block ends the capture with the run, so this record gets the messages of
                    // this run and of no other step.
                    MessageCapture capture;
                    r.exitCode = job.runs[i].run(link);
                    r.messages = capture.Messages();
                }
                // A run works on the same link and may change its QuietMode, so it is switched on
                // again for the steps that follow.
                link.QuietMode = true;
                const QString file = SizedFile(step);
                // A size is recorded only for a file that is there after the run; otherwise r.size
                // goes to JudgeRun as it was initialised.
                if (!file.isEmpty() && QFileInfo(file).isFile())
                    r.size = QFileInfo(file).size();
                r.misses = JudgeRun(step, r.exitCode, r.size);
                // The link's outcome is that of the run's last command, so it counts only when the
                // run itself failed. A run that exits 0 in spite of an unanswered last command
                // does not stop the script.
                lineFailed = r.exitCode != ExitOk && link.Outcome().LinkFailed();
            } else {
                link.ExecuteCommand(step.code, step.data);
                r.outcome = link.Outcome();
                r.misses = JudgeCommand(step, r.outcome);
                // A step that expects the link failure, such as "no response", has got what it
                // asked for, and the script goes on after it.
                lineFailed = r.outcome.LinkFailed() && !ExpectsLinkFailure(step);
            }
            r.ms = timer.elapsed();
            r.verdict =
                r.misses.isEmpty() ? StepRecord::Verdict::Passed : StepRecord::Verdict::Failed;
            // A wait the user ended judges nothing of the printer: the step was not completed.
            if (!step.isRun && link.WaitEnded()) {
                r.misses.clear();
                r.verdict = StepRecord::Verdict::Skipped;
                r.why = QStringLiteral("interrupted while waiting for the answer");
            }
            records << r;
            // Interruption is tested before the line failure, because a wait ended by a signal can
            // look like a silent printer too. The other order would name the wrong cause and lose
            // the interrupted exit status.
            if ((step.isRun && r.exitCode == ExitInterrupted) || terminal.Interrupted()) {
                interrupted = true;
                skip = QStringLiteral("interrupted");
                stopped = QStringLiteral("interrupted at %1").arg(At(step, r.number));
            } else if (lineFailed) {
                skip = QStringLiteral("the line failed at %1").arg(At(step, r.number));
                stopped = QStringLiteral("stopped at %1: %2")
                              .arg(At(step, r.number), FailureText(link.Outcome()));
            } else if (step.require && !r.misses.isEmpty()) {
                // Only a step marked `require` stops the script by its misses. Any other failed
                // step is counted, and the next one is still sent.
                skip = QStringLiteral("the precondition at %1 failed").arg(At(step, r.number));
                stopped = QStringLiteral("stopped at %1: the precondition failed")
                              .arg(At(step, r.number));
            }
        }
        if (!outputLost) {
            // Steps that were skipped get their line as well, so the output has one line for each
            // step as long as it can be written.
            const QByteArray line =
                job.json ? StepJson(records.last(), secrets) : StepLine(records.last(), secrets);
            if (!WriteLine(stdout, line)) {
                outputLost = true;
                OutputLost();
                // When the script has already stopped for another reason, that reason is kept;
                // otherwise the lost output becomes the reason and no further command goes to the
                // printer. The loop still runs on, to record the remaining steps for the JUnit
                // file.
                if (skip.isEmpty()) {
                    skip = QStringLiteral("standard output could not be written");
                    stopped = QStringLiteral("stopped at %1: standard output could not be written")
                                  .arg(At(step, r.number));
                }
            }
        }
    }
    terminal.End();

    const ScriptSummary summary = Summarise(ShownPath(job.path), records, all.elapsed(), stopped);
    if (!outputLost)
        outputLost = !WriteLine(stdout, job.json ? SummaryJson(summary) : SummaryLine(summary));
    if (!stopped.isEmpty())
        Message(stopped);
    // A skipped step counts against the script like a failed one: 5 passed and 1 skipped give
    // ExitFailed. The lines below can only replace this status, in rising order of weight: the
    // JUnit file not written, output lost, interrupted.
    int exit = summary.failed + summary.skipped > 0 ? ExitFailed : ExitOk;
    // The report is finished after a stop or an interruption too, with the skipped steps and their
    // reasons in it.
    if (job.junit && !job.junit->Finish(JUnitXml(summary, records, secrets))) {
        Message(QStringLiteral("cannot write %1: %2")
                    .arg(NativePath(job.junitPath), job.junit->Error().reason));
        exit = ExitUsage;
    }
    if (outputLost)
        exit = ExitOutputLost;
    return interrupted ? int(ExitInterrupted) : exit;
}

// All of an open script, within MaxScriptBytes; false after the message.
bool ReadAll(QFile& file, const QString& path, QByteArray& bytes) {
    // Read to its end, also from a pipe, which gives it in pieces.
    bytes.clear();
    // Each read asks for what is left of the limit plus one byte, so a longer script shows itself
    // at 1048577 bytes without being read whole. One of exactly 1048576 bytes passes: the last
    // read asks for 1 byte and gets none.
    for (QByteArray piece; bytes.size() <= MaxScriptBytes &&
                           !(piece = file.read(MaxScriptBytes + 1 - bytes.size())).isEmpty();)
        bytes += piece;
    // An empty piece means the end or a failed read, so the error is looked at before the bytes
    // are taken as a whole script.
    if (file.error() != QFileDevice::NoError) {
        FileError(path, file.errorString());
        return false;
    }
    if (bytes.size() > MaxScriptBytes) {
        FileError(path, QStringLiteral("a script holds at most %1 bytes").arg(MaxScriptBytes));
        return false;
    }
    return true;
}

// The script's bytes ('-': standard input); false after the message.
bool ReadScript(const QString& path, QByteArray& bytes) {
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            FileError(QStringLiteral("standard input"), file.errorString());
            return false;
        }
        return ReadAll(file, path, bytes);
    }
    const QFileInfo info(path);
    // A missing file and a directory are told apart before opening, so these two get a wording of
    // their own instead of the system's.
    if (!info.exists()) {
        FileError(path, QStringLiteral("no such file"));
        return false;
    }
    if (info.isDir()) {
        FileError(path, QStringLiteral("is a directory"));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FileError(path, file.errorString());
        return false;
    }
    return ReadAll(file, path, bytes);
}

// Does all that can fail without the printer: the words, the script, the password, the words of
// every run and the JUnit file. The first fault refuses the call, so a script with a mistake in
// its last line sends nothing. Only the returned call uses the link.
VerbCall ParseCheck(const QStringList& words, const FpcmdEnv& env) {
    auto job = std::make_shared<CheckJob>();
    job->json = env.options.json;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == QLatin1String("--json")) {
            job->json = true;
        } else if (word == QLatin1String("--junit")) {
            if (i + 1 >= words.size() || words[i + 1].isEmpty())
                return VerbCall::Refuse(UsageError(QStringLiteral("--junit needs a file")));
            // The next word is taken as it is, even with a leading '-': "--junit --json" writes to
            // a file named "--json". When the option is repeated, the last file counts.
            job->junitPath = words[++i];
        } else if (word.startsWith(QLatin1Char('-')) && word != QLatin1String("-")) {
            return VerbCall::Refuse(
                UsageError(QStringLiteral("check: unknown option '%1'").arg(word)));
        } else if (!job->path.isEmpty()) {
            return VerbCall::Refuse(UsageError(QStringLiteral("check takes one SCRIPT")));
        } else {
            job->path = word;
        }
    }
    // An empty word for SCRIPT ends here too, since it leaves the path empty.
    if (job->path.isEmpty())
        return VerbCall::Refuse(UsageError(QStringLiteral("check: which SCRIPT?")));

    QByteArray bytes;
    if (!ReadScript(job->path, bytes))
        return VerbCall::Refuse(ExitUsage);
    // A variable that is not set gives nullopt, one that is set but empty gives an empty text, so
    // ParseScript can tell the two apart.
    const auto variables = [](const QString& name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name.toLatin1().constData()))
            return std::nullopt;
        return qEnvironmentVariable(name.toLatin1().constData());
    };
    job->script = ParseScript(bytes, variables, ScriptRuns());
    const auto scriptError = [&](int line, const QString& text) {
        Message(QStringLiteral("%1:%2: %3; nothing was sent")
                    .arg(ShownPath(job->path))
                    .arg(line)
                    .arg(text));
    };
    if (!job->script.error.isEmpty()) {
        scriptError(job->script.errorLine, job->script.error);
        return VerbCall::Refuse(ExitUsage);
    }
    // Sent in a data text, the password is still held to the one rule of every password.
    if (job->script.variables.contains(QLatin1String("FPTEST_PASSWORD"))) {
        bool converts = true;
        const QByteArray password = ToCp1251(qEnvironmentVariable("FPTEST_PASSWORD"), &converts);
        const QString fault = PasswordFault(
            password, converts, {QStringLiteral("a data text"), PrinterLink::MaxRequestData, false},
            QStringLiteral("FPTEST_PASSWORD"));
        if (!fault.isEmpty()) {
            Message(QStringLiteral("%1: %2; nothing was sent").arg(ShownPath(job->path), fault));
            return VerbCall::Refuse(ExitUsage);
        }
    }
    // Each run's words are checked by its verb now, and the files it reads are read now.
    for (const ScriptStep& step : job->script.steps) {
        if (!step.isRun) {
            // An empty call keeps runs in step with the script's steps; without it runs[i] in
            // RunScript would belong to another step.
            job->runs << VerbCall{};
            continue;
        }
        QStringList messages;
        VerbCall call;
        {
            // The verb's parser reports faults as if its words had been typed on the command line.
            // They are captured and given out again with the script's name and line, after the
            // variables' values in them have been masked.
            MessageCapture capture;
            call = VerbFor(step.words.value(0)).parse(step.words, env);
            messages = capture.Messages();
        }
        if (!call.run) {
            scriptError(step.line,
                        Masked(messages.join(QStringLiteral("; ")), job->script.secrets));
            // The verb's own exit status is passed on, whichever kind of fault it stands for.
            return VerbCall::Refuse(call.refused);
        }
        job->runs << call;
    }
    if (!job->junitPath.isEmpty()) {
        // Begun now, so that a file that cannot be written costs no step.
        job->junit = std::make_shared<WholeFileWriter>(job->junitPath);
        // Opened as the last check, so a script refused above leaves the JUnit file untouched.
        if (!job->junit->Open()) {
            Message(QStringLiteral("cannot write %1: %2")
                        .arg(NativePath(job->junitPath), job->junit->Error().reason));
            return VerbCall::Refuse(ExitUsage);
        }
    }
    // The call shares ownership of the job, so the script, the parsed runs and the opened JUnit
    // file live on after this function has returned.
    return VerbCall::Run([job](PrinterLink& link) { return RunScript(link, *job); });
}

QString CheckHelp() {
    // The exit statuses in this text follow the order of precedence at the end of RunScript; a
    // change there needs one here.
    return QStringLiteral(
        "Test scripts:\n"
        "  check SCRIPT [--junit FILE] [--json]\n"
        "             runs the steps of SCRIPT ('-': standard input), one a line ('#' comments, "
        "blank lines\n"
        "             skipped): a command as '-' takes it, or a run by name, optionally\n"
        "             after 'require' (when it fails the rest is skipped) and followed by\n"
        "             ' => ' and expectations, separated by commas:\n"
        "               accepted | rejected [\"CAPTION\"...] | no response | protocol error\n"
        "               set \"CAPTION\"...   clear \"CAPTION\"...   (status bits by caption)\n"
        "               answer \"TEXT\"   answer ~ \"REGEX\"\n"
        "               field N = \"TEXT\" | NUMBER   field N in LOW..HIGH\n"
        "               exit N   size N   (a run; size: a dump's file)\n"
        "             A command without an outcome is to be accepted, a run to exit 0.\n"
        "             ${NAME} is the environment variable NAME; its value is never shown.\n"
        "             One line a step on standard output (--json: one object a step),\n"
        "             and a summary; --junit writes a JUnit XML file for CI servers.\n"
        "             Exit 0 every expectation held, 1 one failed or a step was skipped\n"
        "             (a line failure stops the script), 2 the script cannot be read or\n"
        "             understood (its line is named; nothing is sent) or FILE cannot be\n"
        "             written, 3 standard output could not be written, 130 SIGINT or\n"
        "             SIGTERM, taken between steps\n");
}

} // namespace

// ScriptRuns compares with this name to keep check out of its own scripts, so the two must be
// changed together.
const Verb CheckVerb{QStringLiteral("check"),
                     {QStringLiteral("check SCRIPT [--junit FILE] [--json]")},
                     ParseCheck,
                     true,
                     CheckHelp};
