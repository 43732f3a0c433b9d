// fpcmd logo FILE.BMP|on|off: the graphics logo dialog from a shell.
#include "verbs.h"

#include "link/printer_link.h"
#include "service/logo_rows.h"
#include "service/logo_run.h"

namespace {

const PasswordUse LogoPassword = LogoPasswordUse();

// Runs once the link is open. The terminal is given the link so that a signal also ends the wait
// for a row in flight, and its progress line is ended before any message so that the outcome
// starts on a line of its own.
int Upload(PrinterLink& link, const LogoRows& rows, const QByteArray& password) {
    RunTerminal terminal(QStringLiteral("logo rows sent:"), LogoRowCount, &link);
    const LogoUploadResult result = UploadLogo(link, rows, password, terminal.Observer());
    terminal.End();

    if (!result.completed) {
        // Message puts "fpcmd: " in front, so the text goes on in lower case.
        QString text = LogoUploadStopText(result);
        text[0] = text[0].toLower();
        Message(text);
        // A signal ends the row in flight as not answered: the upload was interrupted there.
        return result.cancelled || terminal.Interrupted() ? ExitInterrupted : ExitFailed;
    }
    // Rows and switch-on are judged apart: here the upload itself completed, and only the
    // switching on of logo printing did not succeed.
    if (!result.switchedOn) {
        Message(QStringLiteral("the printer did not switch logo printing on."));
        return ExitFailed;
    }
    // A row's width is counted in bytes of eight dots, so a width of 54 is reported as 432 dots.
    Message(QStringLiteral("logo of %1 x %2 dots uploaded; logo printing is on.")
                .arg(rows.width * 8)
                .arg(rows.Height()));
    return ExitOk;
}

// Settles everything that needs no printer, so that a wrong word, password or picture is refused
// before a row is sent.
VerbCall ParseLogo(const QStringList& words, const FpcmdEnv& env) {
    if (words.size() != 2 || words[1].isEmpty())
        return VerbCall::Refuse(
            UsageError(QStringLiteral("logo takes a picture file (BMP), 'on' or 'off'")));
    // These two words win over a file of the same name; a picture called "on" has to be given as
    // ./on. Switching takes no password, so none is asked for on this path.
    if (words[1] == QLatin1String("on") || words[1] == QLatin1String("off")) {
        const bool on = words[1] == QLatin1String("on");
        return VerbCall::Run(
            [on](PrinterLink& link) { return SwitchLogo(link, on) ? ExitOk : ExitFailed; });
    }
    QByteArray password;
    // TakePassword has already written its own message, so only the exit code is passed on.
    if (!TakePassword(LogoPassword, env.settings, password))
        return VerbCall::Refuse(ExitUsage);
    QString why;
    const QImage picture = LoadLogoPicture(words[1], &why);
    if (picture.isNull()) {
        Message(QStringLiteral("cannot read the picture %1: %2").arg(NativePath(words[1]), why));
        return VerbCall::Refuse(ExitUsage);
    }
    const LogoRows rows = BuildLogoRows(picture);
    // Rows and password are captured by value because the call runs after this function's locals
    // are gone.
    return VerbCall::Run(
        [rows, password](PrinterLink& link) { return Upload(link, rows, password); });
}

QString LogoHelp() {
    return QStringLiteral(
        "Graphics logo (the steps of fptest's logo dialog):\n"
        "  logo FILE.BMP\n"
        "             uploads the picture as the logo (96 rows of up to 432 dots; a pure\n"
        "             white pixel is a 1 bit) and switches logo printing on; the password\n"
        "             of the picture rows is FPTEST_PASSWORD (empty when unset, at most 8\n"
        "             bytes). Exit 1 when the printer or the line failed a row: nothing\n"
        "             more is sent, logo printing is not switched on, and the printer\n"
        "             holds a partly new logo; 2 when the picture cannot be read or does\n"
        "             not match its header (pixel data cut short, colours its palette\n"
        "             lacks, RLE compression): nothing is sent; 130 SIGINT or SIGTERM,\n"
        "             taken between rows (logo printing is then not switched on)\n"
        "  logo on|off\n"
        "             switches logo printing on or off\n"
        "A terminal on standard error shows the progress.\n");
}

} // namespace

const Verb LogoVerb{
    QStringLiteral("logo"), {QStringLiteral("logo FILE.BMP|on|off")}, ParseLogo, true, LogoHelp};
