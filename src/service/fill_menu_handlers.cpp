/*
 * Opens the shared fill dialog for resets or closures, refusing when another action is running.
 * The caption must be set before exec(), because the dialog reads its mode from it when shown and
 * again on Go.
 */
#include "service/fill_menu_handlers.h"

#include "base/command_codes.h"
#include "base/prompts.h"
#include "base/run_control.h"
#include "link/printer_link.h"
#include "service/fill_dialog.h"
#include "service/fill_runs.h"

FillMenuHandlers::FillMenuHandlers(PrinterLink& link, RunControl& run, Prompts& prompts)
    : link_(link), run_(run), prompts_(prompts) {}

void FillMenuHandlers::ResetsMClick(TFillFM& fill) {
    // While another action holds the printer the dialog could not run anything.
    if (run_.Busy()) {
        prompts_.Beep();
        return;
    }
    fill.setWindowTitle(ResetsCaption);
    fill.exec();
}

void FillMenuHandlers::ClosuresMClick(TFillFM& fill) {
    {
        // The inner block releases the guard before exec(), which returns only when the dialog
        // closes; Go takes its own guard on the same RunControl meanwhile.
        ActionGuard guard(run_, prompts_);
        if (!guard)
            return;
        link_.ExecuteCommand(Cmd::Status, QByteArray());
        const CommandOutcome status = link_.Outcome();
        if (status.Failed())
            return;
        if (!status.Has(StatusBit::Fiscalised)) {
            prompts_.Error(QStringLiteral("Printer not fiscalised"));
            return;
        }
    }
    // The dialog's own runs take the guard.
    fill.setWindowTitle(ClosuresCaption);
    fill.exec();
}
