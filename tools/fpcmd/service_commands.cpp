/*
 * Turns the words of a service run into a checked ServiceCommand, then carries it out on a printer
 * link. Parsing does the work that needs no printer, including loading the picture and taking the
 * password from the environment, so the run has only the command to go by. The dump and the logo
 * upload share one scheme: an observer's progress callback redraws the progress line and copies
 * the interrupt state into a local flag, which the observer also points to. The outcome is then
 * turned into messages on standard error and an exit status.
 */
#include "service_commands.h"

#include "run_terminal.h"

#include "base/run_control.h"
#include "base/text_codec.h"
#include "base/whole_file.h"
#include "link/printer_link.h"
#include "service/dump_run.h"
#include "service/logo_run.h"

#include <QDir>

#include <cstdio>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitStopped = 1;
constexpr int ExitFile = 2;
// 128 plus 2, the number of SIGINT, as shells report a program ended by that signal.
constexpr int ExitInterrupted = 130;
// Counted in Windows-1251 bytes, one for each character, and so checked after the conversion.
constexpr int PasswordLength = 8;

// Builds the whole line first and writes it in one call, so prefix, text and line end go out
// together. Callers end a progress line before they use this.
void Message(const QString& text) {
    const QByteArray line = "fpcmd: " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString Native(const QString& file) {
    return QDir::toNativeSeparators(file);
}

// The file is opened, the memory read into a buffer, and the file finished last. How the read
// ended decides between three outcomes: the old file kept, a partial dump written, or a complete
// one.
int RunDumpCommand(PrinterLink& link, const ServiceCommand& command) {
    const DumpSourceInfo& info = DumpInfo(command.source);
    // Opened first, so that a file that cannot be written costs no read; the old file stays
    // until the new content is complete.
    WholeFileWriter file(command.file);
    if (!file.Open()) {
        Message(
            QStringLiteral("cannot write %1: %2").arg(Native(command.file), file.Error().reason));
        return ExitFile;
    }
    // Sized for the whole memory, while length tells how much of it counts. Only that leading part
    // is written, so the zero filling after an early stop never reaches the file.
    QByteArray buffer(info.size, '\0');
    quint32 length = 0;
    bool cancel = false;
    InterruptScope interruptScope;
    ProgressLine progress(QStringLiteral("blocks read:"), info.blocks);
    RunObserver observer;
    observer.cancel = &cancel;
    // The interrupt is looked up only here, so it takes effect through the flag after a progress
    // report. The callback and the observer refer to locals of this function, which must therefore
    // outlive the RunDump call.
    observer.progress = [&](qint64 blocks) {
        progress.Show(blocks);
        cancel = InterruptScope::Interrupted();
    };
    const DumpRunResult result = RunDump(link, command.source, buffer, length, observer);
    progress.End();

    // These two ends discard the output and keep the old file. Any other early end falls through
    // and saves what was read: ten blocks of 64 bytes would give a file of 640 bytes.
    if (result.end == DumpEnd::StatusFailed || result.end == DumpEnd::Cancelled) {
        file.Cancel();
        Message(DumpStopText(result));
        Message(QStringLiteral("%1 was left as it was.").arg(Native(command.file)));
        return result.end == DumpEnd::Cancelled ? ExitInterrupted : ExitStopped;
    }
    // A failed write is reported ahead of an early end of the read, so the status is then 2 even
    // if the printer had also stopped the dump.
    if (!file.Finish(QByteArrayView(buffer).first(length))) {
        Message(
            QStringLiteral("cannot write %1: %2").arg(Native(command.file), file.Error().reason));
        return ExitFile;
    }
    // The partial file has been written by now, but the status still has to tell a script that the
    // dump is not whole.
    if (result.end != DumpEnd::Complete) {
        Message(DumpStopText(result));
        Message(QStringLiteral("%1 holds the %2 bytes read before it.")
                    .arg(Native(command.file))
                    .arg(length));
        return ExitStopped;
    }
    Message(QStringLiteral("%1 bytes written to %2.").arg(length).arg(Native(command.file)));
    return ExitOk;
}

// Rows 3 and 7 give "3, 7".
QString RowList(const QVector<int>& rows) {
    QStringList texts;
    for (const int row : rows)
        texts << QString::number(row);
    return texts.join(QStringLiteral(", "));
}

// Refused rows do not end the upload, whereas a failed row or an interrupt does. The checks after
// the run go from the refusals through the early ends to the final switch, so a refusal is
// reported along with whatever came later.
int RunLogoUpload(PrinterLink& link, const ServiceCommand& command) {
    bool cancel = false;
    InterruptScope interruptScope;
    ProgressLine progress(QStringLiteral("logo rows sent:"), LogoRowCount);
    RunObserver observer;
    observer.cancel = &cancel;
    observer.progress = [&](qint64 rows) {
        progress.Show(rows);
        cancel = InterruptScope::Interrupted();
    };
    const LogoUploadResult result = UploadLogo(link, command.rows, command.password, observer);
    progress.End();

    // Carries a refusal to the last return: an upload that reached its end and switched printing
    // on still gives 1 if the printer refused a row. The early returns below set their own status.
    int exitCode = ExitOk;
    if (!result.refusedRows.isEmpty()) {
        Message(QStringLiteral("the printer refused logo row(s) %1; the upload went on past them.")
                    .arg(RowList(result.refusedRows)));
        exitCode = ExitStopped;
    }
    // Tested before completed, so that an interrupt gives 130 and not the 1 of a stopped upload.
    // The count of rows sent serves as the number of the next row, which fits counting from 0:
    // after 40 rows, 0 to 39, the message names row 40.
    if (result.cancelled) {
        Message(QStringLiteral("interrupted before logo row %1; logo printing was not switched on.")
                    .arg(result.rowsSent));
        return ExitInterrupted;
    }
    if (!result.completed) {
        Message(QStringLiteral("the upload stopped at logo row %1; logo printing was not "
                               "switched on.")
                    .arg(result.failedRow));
        return ExitStopped;
    }
    if (!result.switchedOn) {
        Message(QStringLiteral("the printer did not switch logo printing on."));
        return ExitStopped;
    }
    // The width is held in bytes of eight dots, so 54 bytes are shown as 432 dots.
    Message(QStringLiteral("logo of %1 x %2 dots uploaded; logo printing is on.")
                .arg(command.rows.width * 8)
                .arg(command.rows.Height()));
    return exitCode;
}

} // namespace

// The names must match those ParseServiceCommand handles; one added only here would be refused
// there as an unknown run.
bool IsServiceRunName(const QString& word) {
    return word == QLatin1String("dump") || word == QLatin1String("logo");
}

// The kind is set only once the checks of its branch have passed, so a refused command keeps None
// and carries an error text. Callers should look at error before running it.
ServiceCommand ParseServiceCommand(const QStringList& words) {
    ServiceCommand command;
    // Works on the outer command by reference and returns a copy, so a check can refuse in a
    // single return statement.
    const auto usage = [&command](const QString& text) {
        command.kind = ServiceCommand::None;
        command.error = text;
        command.usageError = true;
        return command;
    };
    // An empty list yields an empty name here, which matches no run and ends in the refusal at the
    // bottom.
    const QString name = words.value(0);
    if (name == QLatin1String("dump")) {
        if (words.size() != 3)
            return usage(QStringLiteral("dump takes a memory (fiscal or code) and a file"));
        if (words[1] == QLatin1String("fiscal"))
            command.source = DumpSource::FiscalMemory;
        else if (words[1] == QLatin1String("code"))
            command.source = DumpSource::CodeMemory;
        else
            return usage(QStringLiteral("unknown memory '%1' (fiscal or code)").arg(words[1]));
        if (words[2].isEmpty())
            return usage(QStringLiteral("empty file name"));
        command.kind = ServiceCommand::Dump;
        command.file = words[2];
        return command;
    }
    if (name == QLatin1String("logo")) {
        if (words.size() != 2 || words[1].isEmpty())
            return usage(QStringLiteral("logo takes a picture file (BMP), 'on' or 'off'"));
        // The exact words "on" and "off" are taken before any file name. A picture with such a
        // name needs a path, such as ./on, while "On" is already treated as a file.
        if (words[1] == QLatin1String("on")) {
            command.kind = ServiceCommand::LogoOn;
            return command;
        }
        if (words[1] == QLatin1String("off")) {
            command.kind = ServiceCommand::LogoOff;
            return command;
        }
        bool ok = true;
        // An unset variable reads as empty and passes as an empty password. Decoding goes through
        // the local encoding first, so eight Cyrillic letters that fill 16 bytes in UTF-8 count as
        // 8 here and fit.
        const QByteArray password =
            ToCp1251(QString::fromLocal8Bit(qgetenv("FPTEST_PASSWORD")), &ok);
        if (!ok)
            return usage(QStringLiteral("FPTEST_PASSWORD has characters with no Windows-1251 "
                                        "form"));
        if (password.size() > PasswordLength)
            return usage(QStringLiteral("FPTEST_PASSWORD is %1 bytes long; the password takes "
                                        "at most %2")
                             .arg(password.size())
                             .arg(PasswordLength));
        QString why;
        const QImage picture = LoadLogoPicture(words[1], &why);
        // The one refusal that leaves usageError false: the words were right, but the picture
        // could not be loaded.
        if (picture.isNull()) {
            command.error =
                QStringLiteral("cannot read the picture %1: %2").arg(Native(words[1]), why);
            return command;
        }
        command.kind = ServiceCommand::LogoUpload;
        command.file = words[1];
        command.rows = BuildLogoRows(picture);
        command.password = password;
        return command;
    }
    return usage(QStringLiteral("unknown run '%1'").arg(name));
}

int RunServiceCommand(PrinterLink& link, const ServiceCommand& command) {
    switch (command.kind) {
    case ServiceCommand::Dump:
        return RunDumpCommand(link, command);
    case ServiceCommand::LogoUpload:
        return RunLogoUpload(link, command);
    case ServiceCommand::LogoOn:
    case ServiceCommand::LogoOff:
        return SwitchLogo(link, command.kind == ServiceCommand::LogoOn) ? ExitOk : ExitStopped;
    case ServiceCommand::None:
        // A refused command ends up here and gets 2 without anything being sent, the status the
        // help text gives for an unreadable picture.
        break;
    }
    return ExitFile;
}

// The sizes, limits and exit statuses are written out as text, not taken from the constants, so a
// change to PasswordLength or an exit status has to be repeated here.
QString ServiceUsage() {
    return QStringLiteral(
        "Service runs (the steps of fptest's windows):\n"
        "  dump fiscal|code FILE\n"
        "             reads the whole fiscal (320 KiB) or code (128 KiB) memory, 64\n"
        "             bytes a command after two status requests, and writes the bytes\n"
        "             read to FILE, which is replaced only once they are all written.\n"
        "             Exit 0 when complete; 1 when the line or the printer stopped the\n"
        "             read (FILE then holds the blocks before that one; when the status\n"
        "             requests fail FILE is left as it was); 2 when FILE cannot be written\n"
        "  logo FILE.BMP\n"
        "             uploads the picture as the logo (96 rows of up to 432 dots; a pure\n"
        "             white pixel is a 1 bit) and switches logo printing on; the password\n"
        "             of the picture rows is FPTEST_PASSWORD (empty when unset, at most 8\n"
        "             bytes). Exit 1 when a row failed (nothing more is sent) or when the\n"
        "             printer refused rows the upload went on past; 2 when the picture\n"
        "             cannot be read (nothing is sent)\n"
        "  logo on|off\n"
        "             switches logo printing on or off\n"
        "A terminal on standard error shows the progress. SIGINT or SIGTERM stops a run\n"
        "at its next step with exit status 130; a dump file is then left as it was.\n");
}
