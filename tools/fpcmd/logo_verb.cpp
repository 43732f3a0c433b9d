// fpcmd logo FILE.BMP|on|off: the graphics logo dialog from a shell.
#include "verbs.h"

#include "link/printer_link.h"
#include "service/logo_rows.h"
#include "service/logo_run.h"

namespace {

const PasswordUse LogoPassword{QStringLiteral("the password of the logo rows"), LogoPasswordLength,
                               false};

QString RowList(const QVector<int>& rows) {
    QStringList texts;
    for (const int row : rows)
        texts << QString::number(row);
    return texts.join(QStringLiteral(", "));
}

int Upload(PrinterLink& link, const LogoRows& rows, const QByteArray& password) {
    RunTerminal terminal(QStringLiteral("logo rows sent:"), LogoRowCount, &link);
    const LogoUploadResult result = UploadLogo(link, rows, password, terminal.Observer());
    terminal.End();

    int exitCode = ExitOk;
    if (!result.refusedRows.isEmpty()) {
        Message(QStringLiteral("the printer refused logo row(s) %1; the upload went on past them.")
                    .arg(RowList(result.refusedRows)));
        exitCode = ExitFailed;
    }
    // A signal ends the row in flight as not answered: the upload was interrupted there.
    if (result.cancelled || (!result.completed && terminal.Interrupted())) {
        Message(QStringLiteral("interrupted before logo row %1; logo printing was not switched on.")
                    .arg(result.rowsSent));
        return ExitInterrupted;
    }
    if (!result.completed) {
        Message(QStringLiteral("the upload stopped at logo row %1; logo printing was not "
                               "switched on.")
                    .arg(result.failedRow));
        return ExitFailed;
    }
    if (!result.switchedOn) {
        Message(QStringLiteral("the printer did not switch logo printing on."));
        return ExitFailed;
    }
    Message(QStringLiteral("logo of %1 x %2 dots uploaded; logo printing is on.")
                .arg(rows.width * 8)
                .arg(rows.Height()));
    return exitCode;
}

VerbCall ParseLogo(const QStringList& words, const FpcmdEnv& env) {
    if (words.size() != 2 || words[1].isEmpty())
        return VerbCall::Refuse(
            UsageError(QStringLiteral("logo takes a picture file (BMP), 'on' or 'off'")));
    if (words[1] == QLatin1String("on") || words[1] == QLatin1String("off")) {
        const bool on = words[1] == QLatin1String("on");
        return VerbCall::Run(
            [on](PrinterLink& link) { return SwitchLogo(link, on) ? ExitOk : ExitFailed; });
    }
    QByteArray password;
    if (!TakePassword(LogoPassword, env.settings, password))
        return VerbCall::Refuse(ExitUsage);
    QString why;
    const QImage picture = LoadLogoPicture(words[1], &why);
    if (picture.isNull()) {
        Message(QStringLiteral("cannot read the picture %1: %2").arg(NativePath(words[1]), why));
        return VerbCall::Refuse(ExitUsage);
    }
    const LogoRows rows = BuildLogoRows(picture);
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
        "             bytes). Exit 1 when a row failed (nothing more is sent) or when the\n"
        "             printer refused rows the upload went on past; 2 when the picture\n"
        "             cannot be read (nothing is sent); 130 SIGINT or SIGTERM, taken between\n"
        "             rows (logo printing is then not switched on)\n"
        "  logo on|off\n"
        "             switches logo printing on or off\n"
        "A terminal on standard error shows the progress.\n");
}

} // namespace

const Verb LogoVerb{
    QStringLiteral("logo"), {QStringLiteral("logo FILE.BMP|on|off")}, ParseLogo, true, LogoHelp};
