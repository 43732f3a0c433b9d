#include "logo_run.h"

#include "base/command_codes.h"
#include "link/printer_link.h"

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
        if (observer.Cancelled()) {
            result.cancelled = true;
            return result;
        }
        link.ExecuteCommand(Cmd::LogoRow, texts.at(n));
        const CommandOutcome outcome = link.Outcome();
        if (outcome.GeneralFailure()) {
            result.failedRow = n;
            return result;
        }
        if (outcome.Failed())
            result.refusedRows.push_back(n);
        result.rowsSent = n + 1;
        observer.Progress(result.rowsSent);
        link.Clock().SleepMs(RowPauseMs);
    }
    result.completed = true;
    result.switchedOn = SwitchLogo(link, true);
    return result;
}
