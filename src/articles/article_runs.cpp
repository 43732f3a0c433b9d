/*
 * Carries out the article exchanges over the printer link: programming the table's rows, refilling
 * the table from the printer and deleting one article. Each run makes a status request before its
 * article commands and judges every command by link.Outcome(), read before the next command
 * replaces it. A link failure ends a run at once, while a printer error during sending or reading
 * is recorded and does not by itself stop the loop. Results go back in outcome structs, which the
 * callers turn into messages.
 */
#include "article_runs.h"

#include "art_table_model.h"
#include "article_texts.h"
#include "base/command_codes.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "link/printer_link.h"

namespace {

// A text the link cannot send whole: longer than one frame takes, or cut short at a NUL byte.
bool FitsOneFrame(const QByteArray& text) {
    return text.size() <= PrinterLink::MaxRequestData && !text.contains('\0');
}

} // namespace

QString DescribeIssue(const ArticleRowIssue& issue) {
    const QString where = QStringLiteral("row %1 (PLU %2)").arg(issue.row).arg(issue.plu);
    if (issue.kind == ArticleRowIssue::BadPrice)
        return QStringLiteral("%1 was not sent: its price %2 is none the printer can hold (0.00 "
                              "to %3)")
            .arg(where, QString::fromLatin1(issue.price.trimmed()))
            .arg(MaxArticlePrice, 0, 'f', 2);
    if (issue.kind == ArticleRowIssue::TooLong)
        return QStringLiteral("%1 was not sent: its article text is %2 bytes long, one command "
                              "takes at most %3 (shorten the name)")
            .arg(where)
            .arg(issue.textBytes)
            .arg(PrinterLink::MaxRequestData);
    // Both values go into one arg call, so a percent sign in the captions is not taken for a place
    // marker.
    return QStringLiteral("%1 was refused by the printer: %2")
        .arg(where, PrinterErrorCaptions(issue.flags));
}

SendAllOutcome SendAllArticles(PrinterLink& link, const ArtTableModel& table,
                               const QByteArray& password, const RunObserver& observer,
                               const std::function<void()>& started) {
    SendAllOutcome outcome;
    // The status request is sent as the caller left QuietMode: printer error bits open the
    // status dialog and the run goes on.
    link.ExecuteCommand(Cmd::Status, QByteArray());
    outcome.status = link.Outcome();
    outcome.statusRefused = outcome.status.Rejected();
    QuietScope quiet(link);
    if (started)
        started();
    if (link.Outcome().LinkFailed()) {
        outcome.end = ArticleRunEnd::LinkFailed;
        return outcome;
    }
    for (int row = 1; row < table.RowCount(); ++row) {
        ArticleTextFault fault = ArticleTextFault::None;
        const QByteArray text = ArticleProgramText(table, row, password, &fault);
        const qint32 plu = ReadInteger(table.Cell(ArtTableModel::PluCol, row));
        // Tested before the empty text, because a bad price also yields an empty text and would
        // otherwise be counted as skipped instead of reported.
        if (fault == ArticleTextFault::Price) {
            ArticleRowIssue issue{ArticleRowIssue::BadPrice, row, plu, 0, 0, {}};
            issue.price = table.Cell(ArtTableModel::PriceCol, row);
            outcome.issues.push_back(issue);
            continue;
        }
        if (text.isEmpty()) {
            ++outcome.skipped;
            continue;
        }
        // A row that does not fit one frame is left out whole rather than sent cut short.
        if (!FitsOneFrame(text)) {
            outcome.issues.push_back({ArticleRowIssue::TooLong, row, plu, 0, int(text.size()), {}});
            continue;
        }
        link.ExecuteCommand(Cmd::Article, text);
        // The row in flight is not counted: if rows 1 to 3 were answered and row 4 gets no answer,
        // sent and lastRow both stay 3.
        if (link.Outcome().LinkFailed()) {
            outcome.end = ArticleRunEnd::LinkFailed;
            return outcome;
        }
        ++outcome.sent;
        outcome.lastRow = row;
        // A refused row still counts as sent. StatusFlags is copied now, before the next command
        // brings its own.
        if (link.Outcome().Failed())
            outcome.issues.push_back(
                {ArticleRowIssue::Refused, row, plu, link.StatusFlags, int(text.size()), {}});
        observer.Progress(row);
        // Rows left out above do not get here, so they move neither the progress nor the cancel
        // check.
        if (observer.Cancelled()) {
            outcome.end = ArticleRunEnd::Cancelled;
            return outcome;
        }
    }
    return outcome;
}

ReadAllOutcome ReadAllArticles(PrinterLink& link, ArtTableModel& table, const RunObserver& observer,
                               const std::function<void()>& started) {
    ReadAllOutcome outcome;
    // Emptied before any command, so that a printer that cannot be reached leaves no old rows.
    table.Clear();
    // False means only that the link failed. A printer error is counted and still gives true,
    // which leaves the answer's first byte to decide whether the walk goes on.
    const auto exchange = [&](int code, const QByteArray& text) {
        link.ExecuteCommand(code, text);
        if (link.Outcome().LinkFailed())
            return false;
        if (link.Outcome().Failed())
            ++outcome.printerErrors;
        return true;
    };
    if (!exchange(Cmd::Status, QByteArray()) || !exchange(Cmd::Article, FirstArticleText)) {
        outcome.end = ArticleRunEnd::LinkFailed;
        return outcome;
    }
    if (started)
        started();
    // Looks at the answer to F first and to N afterwards, so each record is stored before the next
    // exchange replaces it. With two articles the walk sends F, N, N and ends with read at 2; an
    // empty list ends as Completed with 0.
    while (AnswerStartsWithP(link.AnswerData)) {
        ++outcome.read;
        table.Grow(outcome.read, ArticleRowOfRecord(link.AnswerData));
        observer.Progress(outcome.read);
        if (!exchange(Cmd::Article, NextArticleText)) {
            outcome.end = ArticleRunEnd::LinkFailed;
            return outcome;
        }
        if (observer.Cancelled()) {
            outcome.end = ArticleRunEnd::Cancelled;
            return outcome;
        }
    }
    return outcome;
}

DeleteOutcome DeleteArticle(PrinterLink& link, qint32 plu,
                            const std::function<bool(QByteArray& password)>& askPassword) {
    DeleteOutcome outcome;
    QuietScope quiet(link);
    link.ExecuteCommand(Cmd::Status, QByteArray());
    outcome.last = link.Outcome();
    if (outcome.last.Failed()) {
        outcome.end = DeleteEnd::StatusFailed;
        return outcome;
    }
    QByteArray password;
    if (!askPassword || !askPassword(password)) {
        outcome.end = DeleteEnd::Declined;
        return outcome;
    }
    const QByteArray text = ArticleDeleteText(plu, password);
    // Set before the length test, so that a TooLong outcome can still report the size.
    outcome.textBytes = int(text.size());
    if (!FitsOneFrame(text)) {
        outcome.end = DeleteEnd::TooLong;
        return outcome;
    }
    link.ExecuteCommand(Cmd::Article, text);
    outcome.last = link.Outcome();
    // Once a link failure is ruled out, the answer alone decides between Deleted and Refused; the
    // printer's error bits are not consulted.
    if (outcome.last.LinkFailed())
        outcome.end = DeleteEnd::LinkFailed;
    else
        outcome.end =
            AnswerStartsWithP(outcome.last.answer) ? DeleteEnd::Deleted : DeleteEnd::Refused;
    return outcome;
}
