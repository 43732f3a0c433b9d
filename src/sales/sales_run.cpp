/*
 * Rings up random test receipts on the printer and logs the amounts each should have booked.
 * Control passes through four stages: reading VAT rates and articles, creating the log, the
 * receipt loop, then the sums, the printer setting and the closure. A failure before the loop
 * returns early; one inside it leaves the loop and still reaches the last stage, where each
 * command tests the stop flag again. Amounts build up in the result's sums as receipts are sold. A
 * command's outcome is read from the link before the next command is sent.
 */
#include "sales/sales_run.h"

#include "base/calendar_clock.h"
#include "base/command_codes.h"
#include "base/random_source.h"
#include "base/run_control.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// The log, written as the run goes: each line reaches the file as soon as it is known, so a
// run cut short keeps every receipt rung up so far.
class TestLog {
public:
    // Stores the path before anything can fail, so that Path() can name the log in the message
    // about a failed creation, with Reason() saying why. An existing file at that path is emptied.
    bool Create(const QString& path) {
        path_ = path;
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath())) {
            reason_ = QStringLiteral("the folder %1 cannot be created")
                          .arg(QDir::toNativeSeparators(info.absolutePath()));
            return false;
        }
        file_.setFileName(path);
        // Without a buffer a full disk shows up in the Write that meets it, not in a later flush,
        // so the failure can be tied to one receipt.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            reason_ = file_.errorString();
            return false;
        }
        return true;
    }
    bool Write(const QByteArray& bytes) {
        qint64 done = 0;
        // A write may take just part of the bytes, so the loop resumes after those taken. A write
        // that takes nothing counts as a failure; otherwise the loop could spin forever.
        while (done < bytes.size()) {
            const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0) {
                reason_ = file_.errorString();
                return false;
            }
            done += n;
        }
        return true;
    }
    void Close() { file_.close(); }
    QString Path() const { return QDir::toNativeSeparators(path_); }
    // The latest failure's reason. A later successful Write does not clear it, so the message
    // about a missing receipt line can still be built after the sums have been written.
    QString Reason() const { return reason_; }

private:
    QString path_;
    QFile file_;
    QString reason_;
};

// Reads the articles into result.articles; false when a command failed or none can be sold.
bool ReadArticles(PrinterLink& link, TestSalesResult& result) {
    // "F" asks for the first record and "N", below, for the next; the list ends at the first
    // answer that does not begin with "P".
    link.ExecuteCommand(Cmd::Article, "F");
    if (link.Outcome().Failed())
        return false;
    while (link.AnswerData.startsWith('P')) {
        TestArticle article;
        if (ReadTestArticle(link.AnswerData, article) == ArticleReading::Read)
            result.articles.push_back(article);
        else
            ++result.articlesLeftOut;
        // Records left out do not count here, so more than 100 may be read to gather 100 that can
        // be sold.
        if (result.articles.size() >= TestMaxArticles)
            break;
        link.ExecuteCommand(Cmd::Article, "N");
        // A failure part-way gives up the whole list, even when some articles have already been
        // read.
        if (link.Outcome().Failed())
            return false;
    }
    return !result.articles.isEmpty();
}

} // namespace

// inputs.random and inputs.calendar must be set; cancelEnabled, lineDone and stopNow may be left
// null.
TestSalesResult RunTestSales(PrinterLink& link, const TestSalesInputs& inputs,
                             const RunObserver& observer) {
    TestSalesResult result;
    const auto cancelEnabled = [&](bool on) {
        if (inputs.cancelEnabled)
            inputs.cancelEnabled(on);
    };

    // Preparation: any failure ends the run with nothing written and no closure.
    link.ExecuteCommand(Cmd::Status, QByteArray());
    // The early returns here rely on the result starting out as PreparationFailed.
    if (link.Outcome().Failed())
        return result;
    link.ExecuteCommand(Cmd::VatRates, QByteArray());
    if (link.Outcome().Failed())
        return result;
    if (!ReadVatRates(link.AnswerData, result.taxRates)) {
        result.end = TestSalesEnd::BadVatRates;
        result.message = QStringLiteral("The printer's VAT rates could not be read from its "
                                        "answer \"%1\". The test sales run was not started.")
                             .arg(FromCp1251(link.AnswerData));
        return result;
    }
    // Seeded once, ahead of the first draw; the receipt type, line count, article and quantity
    // below all come from this one source.
    inputs.random->Seed(inputs.calendar->Seconds());
    if (!ReadArticles(link, result)) {
        result.end =
            link.Outcome().Failed() ? TestSalesEnd::PreparationFailed : TestSalesEnd::NoArticles;
        return result;
    }

    // The log comes first: a run that cannot keep its log rings up nothing.
    TestLog log;
    if (!log.Create(inputs.logPath)) {
        result.end = TestSalesEnd::LogNotCreated;
        result.message = QStringLiteral("The test sales log %1 could not be created: %2. No "
                                        "receipt was rung up.")
                             .arg(log.Path(), log.Reason());
        return result;
    }

    // From here on there is no early return, so the matching disable at the end is reached however
    // the receipts go.
    cancelEnabled(true);
    link.ExecuteCommand(Cmd::PrinterSetting, "1");

    // Reads the flag afresh at each call, because it can change while a command or a callback is
    // under way.
    const auto stopNow = [&] { return inputs.stopNow && *inputs.stopNow; };
    const QByteArray opening = OpeningText(1, inputs.defaultPassword);
    // At least 1, since ReadArticles fails on an empty list; the article draw takes it as its
    // modulus.
    const quint32 articleCount = quint32(result.articles.size());
    TestSalesSums& sums = result.sums;
    // Assumed until something in the loop replaces it.
    result.end = TestSalesEnd::Completed;
    // A receipt command failed: the run ends there, stopped at once when that was asked for
    // (the command was then left unanswered); `left` says what became of the receipt.
    const auto receiptFailed = [&](int r, const QString& left) {
        if (stopNow()) {
            result.end = TestSalesEnd::Stopped;
            // An empty text means that no receipt can be open, as when the printer itself refused
            // the opening, so the number stays 0.
            result.receiptLeftOpen = left.isEmpty() ? 0 : r;
            result.receiptLeft = left;
        } else {
            result.end = TestSalesEnd::ReceiptFailed;
        }
    };
    for (int r = 1; r <= inputs.receipts; ++r) {
        GroupAmounts receiptTotals{};
        GroupAmounts receiptVat{};
        // Tested ahead of Cancel: when both are set, the run ends as Stopped rather than
        // Cancelled.
        if (stopNow()) {
            result.end = TestSalesEnd::Stopped;
            break;
        }
        if (observer.Cancelled()) {
            result.end = TestSalesEnd::Cancelled;
            break;
        }
        // One of five possible draws makes a storno receipt, so about a fifth of them are.
        const bool storno = inputs.random->Mod(5) == 0;
        link.ExecuteCommand(storno ? Cmd::OpenStorno : Cmd::OpenReceipt, opening);
        if (link.Outcome().Failed()) {
            // Unanswered, the opening may have been carried out.
            receiptFailed(r, link.Outcome().LinkFailed()
                                 ? QStringLiteral("the opening of receipt %1 went unanswered: "
                                                  "it may be open on the printer")
                                       .arg(r)
                                 : QString());
            break;
        }
        ++result.receiptsOpened;

        // Draws 1 to 200 lines. A cancel ends the lines early, but the receipt still goes on to
        // its log line and payment.
        const quint32 lines = inputs.random->Mod(TestMaxLines) + 1;
        for (quint32 i = 0; i < lines && !observer.Cancelled(); ++i) {
            const TestArticle& article = result.articles[int(inputs.random->Mod(articleCount))];
            // 1 to 9999 thousandths, that is 0.001 to 9.999 units.
            const qint64 quantity = qint64(inputs.random->Mod(9999)) + 1;
            link.ExecuteCommand(Cmd::SaleQuiet, TestSaleText(article.plu, quantity));
            // A failed sale ends the lines, not the run: the amount is added after this test, so
            // the failed line stays out of the totals and the receipt is paid with the lines
            // before it.
            if (link.Outcome().Failed())
                break;
            receiptTotals[article.taxGroup] += LineAmount(quantity, article.price);
            if (inputs.lineDone)
                inputs.lineDone();
        }

        // Storno receipts are summed apart from the sales, as positive amounts, not subtracted
        // from them.
        GroupAmounts& totals = storno ? sums.stornoTotals : sums.grandTotals;
        GroupAmounts& vat = storno ? sums.stornoVat : sums.grandVat;
        for (int g = 0; g < TaxGroups; ++g) {
            // VAT is rounded once per receipt and tax group, then added up. Two receipts of 1.00
            // at 20 % thus book 0.17 + 0.17 = 0.34, where 2.00 taken at once would give 0.33.
            receiptVat[g] = ContainedVat(receiptTotals[g], result.taxRates[g]);
            totals[g] += receiptTotals[g];
            vat[g] += receiptVat[g];
        }
        // A log that cannot be written (a full disk) must not leave the receipt open on the
        // printer: it is still paid and closed, and the run ends after it.
        if (!log.Write(LogReceiptLine(receiptTotals))) {
            // Noted apart from the end reason, because a failed payment or closing below may still
            // replace that reason while the message needs the receipt number.
            result.logMissing = r;
            result.end = TestSalesEnd::LogWriteFailed;
        }

        // The stop may have come during the sale lines. The receipt is already in the log and the
        // sums at this point, although it will not be paid.
        if (stopNow()) {
            receiptFailed(r, QStringLiteral("the payment and closing of receipt %1 were not sent: "
                                            "it is left open on the printer")
                                 .arg(r));
            break;
        }
        link.ExecuteCommand(Cmd::Payment, "\tC");
        // The text passed on is kept just for a stop; otherwise the run ends as ReceiptFailed and
        // the text is dropped.
        if (link.Outcome().Failed()) {
            receiptFailed(r, QStringLiteral("the payment of receipt %1 went unanswered and its "
                                            "closing was not sent: it is left open on the printer")
                                 .arg(r));
            break;
        }
        link.ExecuteCommand(Cmd::CloseReceipt, QByteArray());
        if (link.Outcome().Failed()) {
            receiptFailed(r, QStringLiteral("the closing of receipt %1 went unanswered: it may be "
                                            "open on the printer")
                                 .arg(r));
            break;
        }
        // Counted after the closing has succeeded. Receipts run in sequence, so this equals r
        // here, and the log message below relies on that.
        ++result.receiptsClosed;
        link.ExecuteCommand(Cmd::DisplayText, ReceiptProgressText(r, inputs.receipts));
        observer.Progress(r);
        // Leaves the loop after the receipt is closed and counted, so a missing log line does not
        // cost the receipt its closing.
        if (result.logMissing > 0)
            break;
    }

    // The sums are attempted even after a log line failed: a disk that had a moment's room
    // shortage may take them.
    result.sumsLogged = log.Write(LogSumSections(sums));
    if (result.logMissing > 0) {
        if (result.end == TestSalesEnd::Completed)
            result.end = TestSalesEnd::LogWriteFailed;
        // Comparing the two numbers tells whether the receipt was closed. With the log line of
        // receipt 7 missing, 7 closed receipts mean it was, and 6 mean its payment or closing did
        // not go through.
        result.message =
            QStringLiteral("The test sales log %1 could not be written at receipt %2: %3. "
                           "Receipt %2 %4; the log lacks receipt %2%5.")
                .arg(log.Path())
                .arg(result.logMissing)
                .arg(log.Reason())
                .arg(result.receiptsClosed >= result.logMissing
                         ? QStringLiteral("was still paid and closed and no receipt followed")
                         : QStringLiteral("could not be closed"))
                .arg(result.sumsLogged ? QString() : QStringLiteral(" and the sums"));
    } else if (!result.sumsLogged) {
        // ReceiptFailed and Stopped are kept, as they say more about the run than the missing sums
        // do.
        if (result.end == TestSalesEnd::Completed || result.end == TestSalesEnd::Cancelled)
            result.end = TestSalesEnd::LogWriteFailed;
        result.message = QStringLiteral("The sums could not be written to the test sales log %1: "
                                        "%2.")
                             .arg(log.Path(), log.Reason());
    }
    // Undoes the setting 1 sent before the receipts, also after a cancel or a failed receipt.
    if (!stopNow()) {
        link.ExecuteCommand(Cmd::PrinterSetting, "0");
        // Asks whether the link failed, not whether the command did: a refusal by the printer
        // still counts as sent.
        result.settingSent = !link.Outcome().LinkFailed();
    }
    // Tested again, since the stop may have come while the setting was being sent.
    if (!stopNow()) {
        link.ExecuteCommand(Cmd::Closure, ClosureText(inputs.defaultPassword));
        result.closureSent = !link.Outcome().LinkFailed();
    }
    // A stop that comes after the closure was answered changes nothing. Without that answer,
    // Stopped replaces whatever end was set before.
    if (stopNow() && !result.closureSent) {
        result.end = TestSalesEnd::Stopped;
        QStringList notSent;
        if (!result.settingSent)
            notSent << QStringLiteral("the printer setting 0 (command 133)");
        // Needs no test of its own, as the enclosing condition already has the closure unsent or
        // unanswered. If the setting did go through, the message ends "not sent: the daily
        // closure."
        notSent << QStringLiteral("the daily closure");
        // A log message of the same run goes first.
        result.message +=
            (result.message.isEmpty() ? QString() : QStringLiteral(" ")) +
            QStringLiteral("The test sales run was stopped at once; %1not sent: %2.")
                .arg(result.receiptLeft.isEmpty() ? QString() : result.receiptLeft + "; ")
                .arg(notSent.join(QStringLiteral(", ")));
    }
    log.Close();
    cancelEnabled(false);
    return result;
}
