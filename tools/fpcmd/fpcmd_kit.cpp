/*
 * Gives the fpcmd runs their messages, password, output file, signal handling and progress line.
 * Messages go through WriteLine, which can divert them to a MessageCapture and closes an open
 * progress line before writing to standard error. During a run RunTerminal owns the SIGINT and
 * SIGTERM handlers: the handler counts the signal and writes to a pipe, the event loop then calls
 * Woken, and that sets the cancel flag and may end the link's wait. The counter, pipe end, shown
 * run and capture target are globals of the process, so two RunTerminals must not be alive
 * together.
 */
#include "fpcmd_kit.h"

#include "base/program_settings.h"
#include "base/readings.h"
#include "base/status_word.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "link/trace_text.h"
#include "sales/sale_texts.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

volatile std::sig_atomic_t interrupted = 0; // signals that came during the run
volatile std::sig_atomic_t wakeFd = -1;     // the run's pipe, written once a signal
RunTerminal* shownRun = nullptr;         // the run whose progress line stands open on the terminal
QByteArrayList pendingStatus;            // the status lines not yet written
QStringList* capturedMessages = nullptr; // where messages go while a MessageCapture lives

// Runs in signal context, so it touches only sig_atomic_t values and calls write, which is
// async-signal-safe. errno is put back because the interrupted code may be about to read it.
void OnInterrupt(int) {
    const int saved = errno;
    // The cap keeps the counter from overflowing; Poll only tells none, one and two or more apart.
    if (interrupted < 1000)
        interrupted = interrupted + 1;
    if (wakeFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &byte, 1);
    }
    errno = saved;
}

const char PasswordVariable[] = "FPTEST_PASSWORD";

} // namespace

// --- messages ---

bool WriteLine(std::FILE* stream, const QByteArray& line) {
    // Only fpcmd's own messages and the help hint are captured; status and trace lines still reach
    // standard error.
    if (stream == stderr && capturedMessages &&
        (line.startsWith("fpcmd: ") || line == "Try 'fpcmd --help'.")) {
        capturedMessages->push_back(QString::fromUtf8(line));
        return true;
    }
    // End writes its newline directly and clears shownRun, so this doesn't recurse.
    if (stream == stderr && shownRun)
        shownRun->End();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    // ferror stays set on the stream, so a write that failed earlier also makes this return false.
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

void Message(const QString& text) {
    WriteLine(stderr, "fpcmd: " + text.toUtf8());
}

int UsageError(const QString& text) {
    Message(text);
    WriteLine(stderr, "Try 'fpcmd --help'.");
    return ExitUsage;
}

int FileError(const QString& path, const QString& reason) {
    Message(QStringLiteral("%1: %2").arg(NativePath(path), reason));
    return ExitUsage;
}

int OutputLost() {
    // Taken first because the calls below may change errno; call this function straight after the
    // failed write.
    const int error = errno;
    WriteLine(stderr,
              QByteArray("fpcmd: cannot write to standard output: ") + std::strerror(error));
    return ExitOutputLost;
}

QString NativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

OutputFile::OutputFile(const QString& path)
    : standardOutput(path == QLatin1String(WholeFileWriter::StandardOutput)) {
    if (standardOutput) {
        writer = std::make_unique<WholeFileWriter>(WholeFileWriter::ToStandardOutput{});
        name = QStringLiteral("standard output");
    } else {
        writer = std::make_unique<WholeFileWriter>(path);
        name = NativePath(path);
    }
}

int OutputFile::Failed() const {
    const QString reason = writer->Error().reason;
    if (standardOutput) {
        Message(QStringLiteral("cannot write to standard output: %1").arg(reason));
        return ExitOutputLost;
    }
    Message(QStringLiteral("cannot write %1: %2").arg(name, reason));
    return ExitUsage;
}

int CountWord(const QString& text, int max) {
    qint64 value = 0;
    return ReadWholeNumber(text.toLatin1(), max, value) && value >= 1 ? int(value) : 0;
}

// Captures nest: each remembers the one before it and restores it, so they must be destroyed in
// reverse order.
MessageCapture::MessageCapture() : outer_(capturedMessages) {
    capturedMessages = &lines_;
}

MessageCapture::~MessageCapture() {
    capturedMessages = outer_;
}

QStringList MessageCapture::Messages() const {
    QStringList messages;
    for (const QString& line : lines_) {
        // "fpcmd: " is 7 characters long; the help hint is dropped.
        if (line.startsWith(QLatin1String("fpcmd: ")))
            messages << line.mid(7);
        else if (line != QLatin1String("Try 'fpcmd --help'."))
            messages << line;
    }
    return messages;
}

// --- the password ---

bool TakePassword(const PasswordUse& use, const ProgramSettings& settings, QByteArray& password) {
    // A variable that is set but empty counts as set, so it overrides the settings' default with
    // an empty password.
    const bool fromEnvironment = qEnvironmentVariableIsSet(PasswordVariable);
    QString source = QString::fromLatin1(PasswordVariable);
    bool converts = true;
    if (fromEnvironment) {
        password = ToCp1251(qEnvironmentVariable(PasswordVariable), &converts);
    } else if (use.settingsDefault) {
        source = QStringLiteral("DefaultPassword");
        password = settings.DefaultPassword;
        converts = settings.DefaultPasswordConverts;
    } else {
        password.clear();
    }
    // The check covers all three sources, the empty password included. password is already
    // overwritten when it fails, so callers must not use it after false.
    const QString fault = PasswordFault(password, converts, use, source);
    if (fault.isEmpty())
        return true;
    UsageError(fault);
    return false;
}

QString PasswordHelp() {
    return QStringLiteral(
               "Passwords: the runs that send a password take it from the environment variable\n"
               "FPTEST_PASSWORD, never from the command line; when it is unset the fill and test\n"
               "runs take the DefaultPassword of fptest's settings (%1 unless set), the others\n"
               "an empty password. Whatever its source, a password must have a Windows-1251 form,\n"
               "hold no comma and no control character (the commands carry it as one field) and\n"
               "fit its command; one that does not is refused with exit status 2 and nothing is\n"
               "sent.\n")
        .arg(QString::fromLatin1(DefaultOperatorPassword));
}

// --- a long run on the terminal ---

RunTerminal::RunTerminal(QString what, qint64 total, PrinterLink* link, FirstSignal first)
    : what_(std::move(what)), total_(total), tty_(::isatty(STDERR_FILENO) == 1), link_(link),
      first_(first) {
    interrupted = 0;
    // Non-blocking at both ends: the handler can't hang on a full pipe, and the loop in Woken ends
    // once the pipe is empty. Without a pipe, signals are still counted and Poll sees them, but
    // nothing wakes the wait.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { Woken(); });
        wakeFd = pipe_[1];
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

RunTerminal::~RunTerminal() {
    End();
    // The old handlers come back before the pipe is closed; otherwise a late signal could write to
    // a closed or reused descriptor.
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    wakeFd = -1;
    delete notifier_;
    for (const int fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Called from the event loop, not from the handler, so it may use Qt and the link. The pipe is
// drained first, or the notifier would fire again at once.
void RunTerminal::Woken() {
    char bytes[64];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    Poll();
    if (link_ && (first_ == FirstSignal::EndsWait || stopNow_))
        link_->EndWait();
}

// The observer points into this object and must not outlive it.
RunObserver RunTerminal::Observer() {
    RunObserver observer;
    observer.progress = [this](qint64 done) { Show(done); };
    observer.cancel = &cancel_;
    return observer;
}

void RunTerminal::Poll() {
    if (interrupted)
        cancel_ = true;
    // With EndsWait one signal sets both flags; otherwise the first only cancels and the second
    // also stops the wait.
    if (interrupted >= 2 || (interrupted && first_ == FirstSignal::EndsWait))
        stopNow_ = true;
}

bool RunTerminal::Interrupted() const {
    return interrupted != 0;
}

void RunTerminal::Show(qint64 done) {
    // Comes before the terminal check, so that signals are noticed even when standard error is
    // redirected.
    Poll();
    if (!tty_)
        return;
    QByteArray line = "\rfpcmd: " + what_.toUtf8() + ' ' + QByteArray::number(done);
    if (total_ >= 0) {
        // Redraws only when the whole percent changes or the end is reached: of 250, both 3 and 4
        // give 1 %, so 4 isn't drawn. A total of 0 counts as 100 %, and a negative one shows the
        // bare count.
        const qint64 percent = total_ > 0 ? done * 100 / total_ : 100;
        if (percent == lastPercent_ && done != total_)
            return;
        lastPercent_ = percent;
        line += " of " + QByteArray::number(total_) + " (" + QByteArray::number(percent) + " %)";
    }
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    open_ = true;
    shownRun = this;
}

void RunTerminal::End() {
    if (open_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    open_ = false;
    if (shownRun == this)
        shownRun = nullptr;
}

// --- the link's user on the terminal ---

void TerminalHooks::ProcessEvents() {
    // Lets the notifier of RunTerminal fire while the link waits.
    QCoreApplication::processEvents();
}

void TerminalHooks::ShowError(const QString& text) {
    WriteLine(stderr, text.toUtf8());
}

void TerminalHooks::ShowErrorWithDetail(const QString& text, const QString& detail) {
    WriteLine(stderr, (text + QStringLiteral(": ") + detail).toUtf8());
}

void TerminalHooks::ShowStatusDialog() {
    if (!link)
        return;
    QByteArrayList captions;
    for (const StatusBitInfo& row : StatusLayout()) {
        if (row.boxName[0] != '\0' && (link->StatusBytes[row.byteIndex] & (1u << row.bitIndex)))
            captions << row.caption;
    }
    if (captions.isEmpty())
        return;
    const int code = link->Outcome().command;
    const QString name = CommandName(code);
    // Queued, not printed; WriteStatusLines writes the lines later.
    pendingStatus << QByteArray("status bits of command ") + QByteArray::number(code) +
                         (name.isEmpty() ? QByteArray() : " (" + name.toUtf8() + ')') + ": " +
                         captions.join(", ");
}

void WriteStatusLines() {
    // exchange empties the queue as it hands over the lines, so each is written once.
    for (const QByteArray& line : std::exchange(pendingStatus, {}))
        WriteLine(stderr, line);
}

void StderrTrace::Record(const TraceEntry& entry) {
    WriteLine(stderr, TraceLineText(DecodeTraceEntry(entry)).toUtf8());
}
