#include "fpcmd_kit.h"

#include "base/program_settings.h"
#include "base/readings.h"
#include "base/status_word.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "link/trace_text.h"
#include "sales/sale_texts.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;
RunTerminal* shownRun = nullptr;         // the run whose progress line stands open on the terminal
QStringList* capturedMessages = nullptr; // where messages go while a MessageCapture lives

void OnInterrupt(int) {
    interrupted = 1;
}

const char PasswordVariable[] = "FPTEST_PASSWORD";

} // namespace

// --- messages ---

bool WriteLine(std::FILE* stream, const QByteArray& line) {
    if (stream == stderr && capturedMessages &&
        (line.startsWith("fpcmd: ") || line == "Try 'fpcmd --help'.")) {
        capturedMessages->push_back(QString::fromUtf8(line));
        return true;
    }
    if (stream == stderr && shownRun)
        shownRun->End();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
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
    const int error = errno;
    WriteLine(stderr,
              QByteArray("fpcmd: cannot write to standard output: ") + std::strerror(error));
    return ExitOutputLost;
}

QString NativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

int CountWord(const QString& text, int max) {
    qint64 value = 0;
    return ReadWholeNumber(text.toLatin1(), max, value) && value >= 1 ? int(value) : 0;
}

MessageCapture::MessageCapture() : outer_(capturedMessages) {
    capturedMessages = &lines_;
}

MessageCapture::~MessageCapture() {
    capturedMessages = outer_;
}

QStringList MessageCapture::Messages() const {
    QStringList messages;
    for (const QString& line : lines_) {
        if (line.startsWith(QLatin1String("fpcmd: ")))
            messages << line.mid(7);
        else if (line != QLatin1String("Try 'fpcmd --help'."))
            messages << line;
    }
    return messages;
}

// --- the password ---

QString PasswordFault(const QByteArray& password, bool converts, const PasswordUse& use,
                      const QString& source) {
    if (!converts)
        return QStringLiteral("%1 has characters with no Windows-1251 form").arg(source);
    for (const char c : password) {
        if (c == ',' || quint8(c) < 0x20)
            return QStringLiteral("%1 holds a comma or a control character, which would change "
                                  "the fields of the commands")
                .arg(source);
    }
    if (password.size() > use.maxBytes)
        return QStringLiteral("%1 is %2 bytes long; %3 takes at most %4")
            .arg(source)
            .arg(password.size())
            .arg(use.purpose)
            .arg(use.maxBytes);
    return QString();
}

PasswordUse ReceiptPassword() {
    return {QStringLiteral("the receipt opening command"),
            PrinterLink::MaxRequestData - int(OpeningText(1, {}).size()), true};
}

bool TakePassword(const PasswordUse& use, const ProgramSettings& settings, QByteArray& password) {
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

RunTerminal::RunTerminal(QString what, qint64 total)
    : what_(std::move(what)), total_(total), tty_(::isatty(STDERR_FILENO) == 1) {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

RunTerminal::~RunTerminal() {
    End();
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

RunObserver RunTerminal::Observer() {
    RunObserver observer;
    observer.progress = [this](qint64 done) { Show(done); };
    observer.cancel = &cancel_;
    return observer;
}

void RunTerminal::Poll() {
    if (interrupted)
        cancel_ = true;
}

bool RunTerminal::Interrupted() const {
    return interrupted != 0;
}

void RunTerminal::Show(qint64 done) {
    Poll();
    if (!tty_)
        return;
    QByteArray line = "\rfpcmd: " + what_.toUtf8() + ' ' + QByteArray::number(done);
    if (total_ >= 0) {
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
    for (const StatusBitInfo& row : StatusLayout()) {
        if (row.boxName[0] != '\0' && (link->StatusBytes[row.byteIndex] & (1u << row.bitIndex)))
            WriteLine(stderr, row.caption);
    }
}

void StderrTrace::Record(const TraceEntry& entry) {
    WriteLine(stderr, TraceLineText(DecodeTraceEntry(entry)).toUtf8());
}
