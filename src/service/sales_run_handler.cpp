#include "service/sales_run_handler.h"

#include "base/operator_state.h"
#include "base/prompts.h"
#include "base/run_control.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"
#include "sales/sales_run.h"

#include <QCoreApplication>

TestSalesHandler::TestSalesHandler(PrinterLink& link, RunControl& run, Prompts& prompts,
                                   const OperatorState& operators, QString logPath,
                                   std::function<void(bool)> cancelEnabled)
    : link_(link), run_(run), prompts_(prompts), operators_(operators),
      logPath_(std::move(logPath)), cancelEnabled_(std::move(cancelEnabled)) {}

void TestSalesHandler::TestSMClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    // Cleared before the first command: a close of the main window asked for while the run
    // prepares still stops it before its first receipt.
    run_.CancelRequested = false;
    if (const QString fault = operators_.DefaultPasswordFault(ReceiptPasswordUse());
        !fault.isEmpty()) {
        prompts_.Error(fault + QStringLiteral(". Nothing was sent."));
        return;
    }
    TestSalesInputs inputs;
    inputs.defaultPassword = operators_.DefaultPassword;
    inputs.logPath = logPath_;
    inputs.calendar = calendar_;
    inputs.random = random_;
    inputs.cancelEnabled = cancelEnabled_;
    inputs.lineDone = [] { QCoreApplication::processEvents(); };
    // The first Cancel lets the run pay and close the receipt under way, write its sums and send
    // the closure; a second one stops it at once, a silent printer's wait included.
    bool stopNow = false;
    int presses = 0;
    const CancelAction secondCancel(run_, [this, &stopNow, &presses] {
        if (++presses >= 2) {
            stopNow = true;
            link_.EndWait();
        }
    });
    inputs.stopNow = &stopNow;
    RunObserver observer;
    observer.cancel = &run_.CancelRequested;
    const TestSalesResult result = RunTestSales(link_, inputs, observer);
    if (!result.message.isEmpty())
        prompts_.Error(result.message);
}
