/*
 * Sends a prepared logo to the printer one row command at a time, then the command that turns logo
 * printing on. UploadLogo reads the link's outcome after each row and looks at the observer's
 * cancel flag before each row and once more before the switch. The result it fills in is all that
 * LogoUploadStopText needs to word the message.
 */
#include "logo_run.h"

#include "base/command_codes.h"
#include "link/printer_link.h"

#include <QString>

namespace {
constexpr qint64 RowPauseMs = 2;
} // namespace

bool SwitchLogo(PrinterLink& link, bool on) {
    link.ExecuteCommand(Cmd::LogoSwitch, on ? QByteArray("L1") : QByteArray("L0"));
    return !link.Outcome().Failed();
}

LogoUploadResult UploadLogo(PrinterLink& link, const LogoRows& rows, const QByteArray& password,
                            const RunObserver& observer) {
    LogoUploadResult result;
    const QVector<QByteArray> texts = LogoRowTexts(rows, password);
    for (int n = 0; n < texts.size(); ++n) {
        // Here rowsSent equals n, so after a stop it also names the first row not sent: with rows
        // 0 to 39 taken it is 40.
        if (observer.Cancelled()) {
            result.cancelled = true;
            return result;
        }
        link.ExecuteCommand(Cmd::LogoRow, texts.at(n));
        const CommandOutcome outcome = link.Outcome();
        // The general failures (the link's, "Common error", "Common fiscal error") and any
        // other refusal alike.
        if (outcome.GeneralFailure() || outcome.Failed()) {
            result.failedRow = n;
            return result;
        }
        result.rowsSent = n + 1;
        observer.Progress(result.rowsSent);
        link.Clock().SleepMs(RowPauseMs);
    }
    // A stop asked for during the last row still keeps logo printing as it was.
    if (observer.Cancelled()) {
        result.cancelled = true;
        return result;
    }
    // Set before the switch is tried: a refused "L1" still counts as a completed upload, and only
    // switchedOn tells of it.
    result.completed = true;
    result.switchedOn = SwitchLogo(link, true);
    return result;
}

QString LogoUploadStopText(const LogoUploadResult& result) {
    if (result.completed)
        return QString();
    // Handled apart because the general wording would name row 96, while the rows end at 95.
    if (result.cancelled && result.rowsSent == LogoRowCount)
        return QStringLiteral("The upload was stopped after its last row: the printer holds the "
                              "new logo, but logo printing was not switched on.");
    const QString where =
        result.cancelled
            ? QStringLiteral("The upload was stopped before logo row %1").arg(result.rowsSent)
            : QStringLiteral("The upload stopped at logo row %1, which the printer did not take")
                  .arg(result.failedRow);
    // A count of 40 means rows 0 to 39 were replaced, hence the minus one.
    const QString held =
        result.rowsSent > 0
            ? QStringLiteral("the printer now holds a partly new logo (rows 0 to %1 replaced)")
                  .arg(result.rowsSent - 1)
        : result.cancelled ? QStringLiteral("nothing was sent")
                           : QStringLiteral("no row was taken");
    return QStringLiteral("%1: %2. Logo printing was not switched on.").arg(where, held);
}
