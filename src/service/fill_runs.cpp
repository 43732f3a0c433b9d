/*
 * Sends the command sequences that fill the fiscal memory. RunFill checks the status, reads the
 * count and repeats one kind of cycle; for closures it first gathers the article numbers from
 * which the sales are drawn. Commands go through Send, and the first failure ends the cycle and
 * with it the run. The cancel flag is shared with the caller and read only between cycles, so the
 * flag alone does not cut a cycle short; the callbacks give the caller its chance to set it.
 */
#include "service/fill_runs.h"

#include "base/calendar_clock.h"
#include "base/command_codes.h"
#include "base/random_source.h"
#include "base/readings.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"
#include "sales/sales_run_texts.h"

#include <cstdio>

namespace {

// Sends one command; true when it did not fail.
bool Send(PrinterLink& link, int code, const QByteArray& data) {
    link.ExecuteCommand(code, data);
    return !link.Outcome().Failed();
}

} // namespace

QByteArray DateTimeText(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    char text[32];
    // The casts match %u, and the year is cut to two digits: 2004 gives 04.
    std::snprintf(text, sizeof text, "%02u-%02u-%02u %02u:%02u", unsigned(d.day()),
                  unsigned(d.month()), unsigned(d.year() % 100), unsigned(t.hour()),
                  unsigned(t.minute()));
    return QByteArray(text);
}

QByteArray CycleSaleText(qint32 articleNumber, qint32 thousandths) {
    // QByteArray::number writes a point whatever the locale; a quantity of 1 gives "0.001".
    return QByteArray::number(articleNumber) + '*' +
           QByteArray::number(double(thousandths) / 1000.0, 'f', 3);
}

FillMode FillModeOf(const QString& caption) {
    return caption == ResetsCaption ? FillMode::Resets : FillMode::Closures;
}

bool GatherArticleNumbers(PrinterLink& link, QVector<qint32>& numbers) {
    numbers.clear();
    // Without a "P" this first answer means there is no article, which is a failure; the same
    // answer to a later "N" just ends the list.
    if (!Send(link, Cmd::Article, "F") || !link.AnswerData.startsWith('P'))
        return false;
    for (;;) {
        // The PLU begins at the third byte, after the "P" and a separator.
        numbers.push_back(ReadInteger(link.AnswerData.mid(2)));
        // Tested before the next request, so a 101st article is never asked for.
        if (numbers.size() >= MaxArticleNumbers)
            return true;
        if (!Send(link, Cmd::Article, "N"))
            return false;
        if (!link.AnswerData.startsWith('P'))
            return true;
    }
}

bool RunResetCycle(PrinterLink& link, const CalendarClock& calendar) {
    if (!Send(link, Cmd::Reset, QByteArray()))
        return false;
    link.Clock().SleepMs(ResetPauseMs);
    // The clock is read after the pause, so the time sent does not lag by it.
    if (!Send(link, Cmd::SetDateTime, DateTimeText(calendar.LocalNow())))
        return false;
    link.Clock().SleepMs(ResetPauseMs);
    return true;
}

bool RunClosureCycle(PrinterLink& link, const std::function<bool()>& showOnDisplay,
                     const QVector<qint32>& articleNumbers, RandomSource& random,
                     const QByteArray& defaultPassword) {
    // An empty list would leave nothing to index and make the draw below a Mod(0).
    if (articleNumbers.isEmpty())
        return false;
    const QByteArray opening = OpeningText(1, defaultPassword);
    const quint32 n = quint32(articleNumbers.size());
    const quint32 receipts = random.Mod(5) + 1;
    // The `<=` adds one pass for the storno: with 3 receipts, r = 0 to 2 are fiscal and r = 3 is
    // the storno.
    for (quint32 r = 0; r <= receipts; ++r) {
        const bool storno = r == receipts;
        if (!Send(link, storno ? Cmd::OpenStorno : Cmd::OpenReceipt, opening))
            return false;
        const quint32 sales = random.Mod(5) + 1;
        for (quint32 s = 0; s < sales; ++s) {
            const qint32 number = articleNumbers[int(random.Mod(n))];
            // From 1 to 9999 thousandths, that is 0.001 to 9.999, so a quantity is never zero.
            const qint32 quantity = qint32(random.Mod(9999)) + 1;
            const bool display = !showOnDisplay || showOnDisplay();
            if (!Send(link, display ? Cmd::Sale : Cmd::SaleQuiet, CycleSaleText(number, quantity)))
                return false;
        }
        if (!Send(link, Cmd::Payment, storno ? QByteArray(StornoPaymentText) : QByteArray()))
            return false;
        if (!Send(link, Cmd::CloseReceipt, QByteArray()))
            return false;
    }
    if (!Send(link, Cmd::Closure, ClosureText(defaultPassword)))
        return false;
    link.Clock().SleepMs(ClosurePauseMs);
    return true;
}

FillResult RunFill(PrinterLink& link, const FillInputs& inputs, bool& cancelRequested,
                   const std::function<void(qint32 done)>& progress) {
    // The result starts as StatusFailed, so the return below needs no assignment.
    FillResult result;
    if (!Send(link, Cmd::Status, QByteArray()))
        return result;
    // This must come before cyclesRunning(true): that callback may set the flag again for a close
    // already asked for, and clearing it later would lose the request.
    cancelRequested = false;
    result.count = ReadInteger(inputs.countText);
    if (inputs.mode == FillMode::Closures) {
        // Seeded once per run, before any draw; resets draw nothing and so need no random source.
        inputs.random->Seed(inputs.calendar->Seconds());
        if (!GatherArticleNumbers(link, result.articleNumbers)) {
            // Returns before cyclesRunning(true), so no closing call is owed.
            result.end = FillEnd::NotStarted;
            return result;
        }
    }
    if (inputs.cyclesRunning)
        inputs.cyclesRunning(true);
    // Assumed until the loop says otherwise: a count of 0 or less runs no cycle and stays
    // Completed.
    result.end = FillEnd::Completed;
    while (result.done < result.count) {
        // The count is tested first, so a cancel set by the progress call after the last cycle
        // still ends as Completed.
        if (cancelRequested) {
            result.end = FillEnd::Cancelled;
            break;
        }
        const bool ok = inputs.mode == FillMode::Resets
                            ? RunResetCycle(link, *inputs.calendar)
                            : RunClosureCycle(link, inputs.showOnDisplay, result.articleNumbers,
                                              *inputs.random, inputs.defaultPassword);
        if (!ok) {
            result.end = FillEnd::CycleFailed;
            break;
        }
        ++result.done;
        if (progress)
            progress(result.done);
    }
    // All three ways out of the loop pass here, so the flag is down again and each
    // cyclesRunning(true) gets its false.
    cancelRequested = false;
    if (inputs.cyclesRunning)
        inputs.cyclesRunning(false);
    return result;
}
