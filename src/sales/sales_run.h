#pragma once

#include "sales/sales_run_texts.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

class CalendarClock;
class PrinterLink;
class RandomSource;
struct RunObserver;

// The test sales run: reads the printer's VAT rates and articles, rings up random receipts,
// logs what each should have booked per tax group with the run's sums, and ends with the
// daily closure. Window-free; the menu handler and the tests drive it.

constexpr int TestReceipts = 500;
constexpr int TestMaxArticles = 100;
constexpr int TestMaxLines = 200;

struct TestSalesInputs {
    QByteArray defaultPassword;              // operator 1's password, and the closure's
    QString logPath;                         // created anew, with its folder
    const CalendarClock* calendar = nullptr; // seeds the draws
    RandomSource* random = nullptr;
    int receipts = TestReceipts;
    // The Cancel button is enabled for the receipts and disabled at the end.
    std::function<void(bool enabled)> cancelEnabled;
    // After every sale line: let the window handle its pending events.
    std::function<void()> lineDone;
    // Set by a second stop request (the first sets the observer's cancel flag): nothing more is
    // sent, not even the payment of the receipt under way or the daily closure. Null: never.
    const bool* stopNow = nullptr;
};

enum class TestSalesEnd {
    PreparationFailed, // a command of the preparation failed; nothing more was sent
    BadVatRates,       // the VAT-rate answer could not be read
    NoArticles,        // the printer lists no article the run can sell
    LogNotCreated,     // the log could not be created: nothing was rung up
    Completed,         // all receipts rung up
    Cancelled,         // stopped by Cancel before a receipt
    ReceiptFailed,     // an opening, payment or closing failed
    LogWriteFailed,    // a receipt's log line could not be written: that receipt was still
                       // paid and closed, the sums attempted and the closure sent
    Stopped,           // stopped at once by stopNow: see what was left unsent
};

struct TestSalesResult {
    TestSalesEnd end = TestSalesEnd::PreparationFailed;
    // For the user, when the run ends for a reason no command has reported already.
    QString message;
    TaxRateList taxRates{};
    QVector<TestArticle> articles;
    int articlesLeftOut = 0; // records that could not be read or had a foreign tax letter
    int receiptsOpened = 0;
    int receiptsClosed = 0;
    TestSalesSums sums;
    int logMissing = 0;      // the receipt whose log line could not be written; 0: none
    bool sumsLogged = false; // the sums reached the log
    // Stopped: the receipt left open or perhaps open (0: none) and what became of it, and
    // whether the printer setting back and the daily closure were sent and answered.
    int receiptLeftOpen = 0;
    QString receiptLeft;
    bool settingSent = false;
    bool closureSent = false;
};

// Progress: the number of receipts closed so far, after each one. Cancel: tested before each
// receipt and each sale line (the caller clears the flag before the run); the receipt under way
// is still paid and closed, the sums written and the closure sent, unless stopNow comes too.
TestSalesResult RunTestSales(PrinterLink& link, const TestSalesInputs& inputs,
                             const RunObserver& observer);
