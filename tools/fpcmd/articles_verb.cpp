// fpcmd articles read FILE | send FILE | delete PLU: the window's article runs from a shell.
#include "verbs.h"

#include "articles/art_table_model.h"
#include "articles/article_file.h"
#include "articles/article_runs.h"
#include "articles/article_texts.h"
#include "base/readings.h"
#include "base/status_word.h"
#include "base/whole_file.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Shared by send and delete, which both hand it to TakePassword while their arguments are checked.
// The read takes no password.
const PasswordUse ArticlePassword = ArticlePasswordUse();

// "N articles programmed, S skipped, R refused".
QString SendCounts(const SendAllOutcome& outcome) {
    // The two kinds of issue are counted apart because `sent` takes in the refused articles, while
    // a row with any other issue is added to the skipped ones. With sent 10, skipped 2, one
    // Refused issue and one of another kind, the text is "9 articles programmed, 3 skipped, 1
    // refused".
    int refused = 0;
    int notSent = 0;
    for (const ArticleRowIssue& issue : outcome.issues)
        ++(issue.kind == ArticleRowIssue::Refused ? refused : notSent);
    return QStringLiteral("%1 articles programmed, %2 skipped, %3 refused")
        .arg(outcome.sent - refused)
        .arg(outcome.skipped + notSent)
        .arg(refused);
}

// Runs the whole table through SendAllArticles, then turns the outcome into messages and one exit
// status. The table and the password must be checked beforehand, as ParseSend does.
int Send(PrinterLink& link, const ArtTableModel& table, const QByteArray& password) {
    // Row 0 of the table holds no article, so the last row number is also the number of rows to go
    // through: RowCount() 4 means rows 1 to 3.
    RunTerminal terminal(QStringLiteral("row"), table.RowCount() - 1, &link);
    const SendAllOutcome outcome = SendAllArticles(link, table, password, terminal.Observer());
    terminal.End();
    for (const ArticleRowIssue& issue : outcome.issues)
        Message(DescribeIssue(issue));
    // The status is collected instead of returned at the first problem, so that a run with several
    // problems reports them all. It only moves from ExitOk to ExitFailed; an interruption further
    // down overrides both.
    int exit = ExitOk;
    if (outcome.statusRefused) {
        Message(QStringLiteral("the printer refused the status request: %1")
                    .arg(PrinterErrorCaptions(outcome.status.flags)));
        exit = ExitFailed;
    }
    // A signal ends the article in flight as not answered: the run was interrupted.
    const bool interrupted = outcome.end == ArticleRunEnd::Cancelled ||
                             (outcome.end == ArticleRunEnd::LinkFailed && terminal.Interrupted());
    // A link failure counts as the line's fault only when no signal came in. Otherwise the
    // interrupted branch below reports it, with its own exit status.
    if (outcome.end == ArticleRunEnd::LinkFailed && !interrupted) {
        // Articles start at row 1, so a lastRow of 0 means that none was reached.
        Message(outcome.lastRow > 0
                    ? QStringLiteral("the run stopped after row %1 (%2 articles sent)")
                          .arg(outcome.lastRow)
                          .arg(outcome.sent)
                    : QStringLiteral("the run stopped before the first article"));
        exit = ExitFailed;
    }
    // An issue of any kind fails the run, but `outcome.skipped` does not: a file with some rows
    // passed over for lack of a PLU can still end with ExitOk.
    if (!outcome.issues.isEmpty()) {
        QStringList plus;
        for (const ArticleRowIssue& issue : outcome.issues)
            plus << QString::number(issue.plu);
        Message(QStringLiteral("refused articles: PLU %1").arg(plus.join(QStringLiteral(", "))));
        exit = ExitFailed;
    }
    // Comes after the other reports so that the issues are still listed, and returns its own
    // status even when `exit` is already ExitFailed.
    if (interrupted) {
        Message(outcome.end == ArticleRunEnd::Cancelled
                    ? QStringLiteral("interrupted after row %1: %2.")
                          .arg(outcome.lastRow)
                          .arg(SendCounts(outcome))
                    : QStringLiteral("interrupted after row %1, the next article unanswered: %2.")
                          .arg(outcome.lastRow)
                          .arg(SendCounts(outcome)));
        return ExitInterrupted;
    }
    Message(SendCounts(outcome) + QLatin1Char('.'));
    return exit;
}

// Does everything that needs no printer: password, file checks, loading, and the search for an
// article to program. Each failure is returned as a refusal, so the sending closure exists only
// for a table with something to send.
VerbCall ParseSend(const QString& path, const FpcmdEnv& env) {
    QByteArray password;
    if (!TakePassword(ArticlePassword, env.settings, password))
        return VerbCall::Refuse(ExitUsage);
    // The window's Load: a regular file, read to its end; a read error is an error here.
    const QFileInfo info(path);
    if (!info.exists())
        return VerbCall::Refuse(FileError(path, QStringLiteral("no such file")));
    if (!info.isFile())
        return VerbCall::Refuse(FileError(path, QStringLiteral("not a regular file")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return VerbCall::Refuse(FileError(path, file.errorString()));
    auto table = std::make_shared<ArtTableModel>();
    LoadArticleFile(file, *table);
    // The load's own result is not looked at, so a read error shows only on the QFile. Without
    // this test a file that broke off halfway would be sent as if it were complete.
    if (file.error() != QFileDevice::NoError)
        return VerbCall::Refuse(FileError(path, file.errorString()));
    // A file that gives no article to program (not an article file at all, or only rows
    // without a PLU or tax letter) is a mistake, not a success with nothing done.
    bool anyArticle = false;
    // A row counts as an article when its program command comes out non-empty, the same text a
    // send would need. The search stops at the first one: with rows 1 to 3 and a usable row 2, row
    // 3 is not tried.
    for (int row = 1; row < table->RowCount() && !anyArticle; ++row)
        anyArticle = !ArticleProgramText(*table, row, password).isEmpty();
    if (!anyArticle) {
        Message(QStringLiteral("%1 holds no article to program; nothing was sent.")
                    .arg(NativePath(path)));
        return VerbCall::Refuse(ExitFailed);
    }
    // The closure runs after this function has returned, so it shares ownership of the table and
    // holds its own copy of the password.
    return VerbCall::Run(
        [table, password](PrinterLink& link) { return Send(link, *table, password); });
}

// Reads into a table in memory first and touches the file only at Finish. Every return before that
// call leaves an existing file unchanged, which is what the messages promise.
int Read(PrinterLink& link, const QString& path) {
    ArtTableModel table;
    // Send can give a row count here; this table is still empty, and its size is known only after
    // the read.
    RunTerminal terminal(QStringLiteral("articles read:"), -1, &link);
    const ReadAllOutcome outcome = ReadAllArticles(link, table, terminal.Observer());
    terminal.End();
    const OutputFile out(path);
    // A signal ends the command in flight as not answered: the read was interrupted.
    if (outcome.end == ArticleRunEnd::Cancelled ||
        (outcome.end == ArticleRunEnd::LinkFailed && terminal.Interrupted())) {
        Message(QStringLiteral("interrupted after %1 articles; %2 was left as it was")
                    .arg(outcome.read)
                    .arg(out.name));
        return ExitInterrupted;
    }
    if (outcome.end == ArticleRunEnd::LinkFailed) {
        Message(QStringLiteral("the read stopped after %1 articles; %2 was left as it was")
                    .arg(outcome.read)
                    .arg(out.name));
        return ExitFailed;
    }

    // The window's Save, without its questions: a file that would not load back whole is not
    // written, and the old one stays.
    const QVector<int> overlong = OverlongArticleRows(table);
    // This has to come before Finish, since afterwards the old file would already be replaced.
    // Only the first overlong row is named, even if there are more.
    if (!overlong.isEmpty()) {
        const int row = overlong.first();
        Message(QStringLiteral("%1 was not written: the article with PLU %2 makes a line of %3 "
                               "bytes, but only %4 can be loaded back")
                    .arg(out.name)
                    .arg(ReadInteger(table.Cell(ArtTableModel::PluCol, row)))
                    .arg(ArticleLine(table, row).size())
                    .arg(MaxArticleLineBytes));
        return ExitUsage;
    }
    // From here on the file is written. What follows only reports, and can still change the exit
    // status but not the file.
    if (!out.writer->Finish(ArticleFileBytes(table)))
        return out.Failed();
    // Articles that an article file cannot hold (no tax letter) are named.
    QStringList left;
    // The articles read occupy rows 1 to `outcome.read`. An empty ArticleLine means the row gave
    // no line for the file; its PLU is named, but this alone leaves the status at ExitOk.
    for (int row = 1; row <= outcome.read; ++row) {
        if (ArticleLine(table, row).isEmpty())
            left << QString::fromLatin1(table.Cell(ArtTableModel::PluCol, row));
    }
    if (!left.isEmpty())
        Message(QStringLiteral("left out of the file (no tax letter or PLU 0): PLU %1")
                    .arg(left.join(QStringLiteral(", "))));
    // Printer errors do not hold back the file: it has been written with what was read, and the
    // exit status tells the caller that it may be incomplete.
    if (outcome.printerErrors > 0) {
        Message(QStringLiteral("the printer reported errors on %1 of the commands")
                    .arg(outcome.printerErrors));
        return ExitFailed;
    }
    return ExitOk;
}

// Refuses names that can't work before a long read is started for them. The file need not exist
// yet, and `path` is copied into the closure because that runs later.
VerbCall ParseRead(const QString& path) {
    if (path.isEmpty())
        return VerbCall::Refuse(UsageError(QStringLiteral("articles read: empty file name")));
    if (QFileInfo(path).isDir())
        return VerbCall::Refuse(FileError(path, QStringLiteral("is a directory")));
    return VerbCall::Run([path](PrinterLink& link) { return Read(link, path); });
}

// A PLU as typed: decimal digits only, 1 or more.
qint32 ParsePlu(const QString& text) {
    // Nine digits reach at most 999999999, which fits in a qint32; ten could overflow it. Zero is
    // the answer for bad text, and a typed "0" comes out as 0 too, so the caller needs just one
    // test, `plu <= 0`.
    if (text.isEmpty() || text.size() > 9)
        return 0;
    for (const QChar c : text) {
        // Compares with the ASCII digits because QChar's own digit test also accepts those of
        // other scripts. Signs, spaces and points are turned down as well, so "-5" and "1.0" give
        // 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return ReadInteger(text.toLatin1());
}

int Delete(PrinterLink& link, qint32 plu, const QByteArray& password) {
    RunTerminal terminal(QStringLiteral("delete"), 1, &link);
    // DeleteArticle gets the password through this callback, and a false result calls the delete
    // off. Poll goes before CancelFlag so that a signal which has already arrived is noticed here.
    const DeleteOutcome outcome = DeleteArticle(link, plu, [&](QByteArray& typed) {
        typed = password;
        terminal.Poll();
        return !terminal.CancelFlag();
    });
    terminal.End();
    // Once the printer has answered Deleted or Refused, that answer is reported even if a signal
    // came in as well. Reporting an interruption there would hide a delete that did take place.
    if (terminal.Interrupted() && outcome.end != DeleteEnd::Deleted &&
        outcome.end != DeleteEnd::Refused) {
        // With LinkFailed the command may have reached the printer and only the answer be lost, so
        // the message can't promise that the article is still there.
        Message(outcome.end == DeleteEnd::LinkFailed
                    ? QStringLiteral("interrupted; the delete of PLU %1 went unanswered, the "
                                     "article may or may not be deleted")
                          .arg(plu)
                    : QStringLiteral("interrupted; nothing was deleted"));
        return ExitInterrupted;
    }
    switch (outcome.end) {
    case DeleteEnd::Deleted:
        return ExitOk;
    case DeleteEnd::Refused:
        Message(QStringLiteral("Can't delete article"));
        return ExitFailed;
    case DeleteEnd::StatusFailed:
        // When the link itself failed it has already given the reason; the captions are for a
        // printer that answered with error flags.
        if (!outcome.last.LinkFailed())
            Message(QStringLiteral("the printer refused the status request: %1")
                        .arg(PrinterErrorCaptions(outcome.last.flags)));
        return ExitFailed;
    default:
        return ExitFailed; // the link has said why
    }
}

VerbCall ParseDelete(const QString& pluText, const FpcmdEnv& env) {
    const qint32 plu = ParsePlu(pluText);
    if (plu <= 0)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("PLU must be a number above 0: '%1'").arg(pluText)));
    QByteArray password;
    if (!TakePassword(ArticlePassword, env.settings, password))
        return VerbCall::Refuse(ExitUsage);
    // The length depends on the digits of the PLU as well as on the password, so the real command
    // text is built just to be measured. A text of exactly MaxRequestData bytes passes. The
    // message gives lengths, not the password.
    const int textBytes = int(ArticleDeleteText(plu, password).size());
    if (textBytes > PrinterLink::MaxRequestData)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("FPTEST_PASSWORD is too long: the delete command would "
                                      "be %1 bytes, one command takes at most %2")
                           .arg(textBytes)
                           .arg(PrinterLink::MaxRequestData)));
    return VerbCall::Run(
        [plu, password](PrinterLink& link) { return Delete(link, plu, password); });
}

// `words` starts with "articles" itself, so the command is word 1 and its operand word 2. The
// command is checked before the number of words, so that a mistyped one is named instead of being
// told how many operands it takes.
VerbCall ParseArticles(const QStringList& words, const FpcmdEnv& env) {
    // value() gives an empty string when the word is missing, where at() would require it to
    // exist. Plain "articles" therefore ends in the question below.
    const QString verb = words.value(1);
    if (verb != QLatin1String("read") && verb != QLatin1String("send") &&
        verb != QLatin1String("delete"))
        return VerbCall::Refuse(UsageError(
            verb.isEmpty() ? QStringLiteral("articles: read, send or delete?")
                           : QStringLiteral("articles: unknown command '%1'").arg(verb)));
    // Exactly three words are required, which also keeps the at(2) calls below in range.
    if (words.size() != 3)
        return VerbCall::Refuse(
            UsageError(QStringLiteral("articles %1 takes one %2")
                           .arg(verb, verb == QLatin1String("delete") ? QStringLiteral("PLU")
                                                                      : QStringLiteral("FILE"))));
    if (verb == QLatin1String("read"))
        return ParseRead(words.at(2));
    if (verb == QLatin1String("send"))
        return ParseSend(words.at(2), env);
    return ParseDelete(words.at(2), env);
}

// The exit statuses are spelled out by hand here, so a change to what Send, Read or Delete returns
// has to be repeated in this text.
QString ArticlesHelp() {
    return QStringLiteral(
        "Articles (the password of the article commands is FPTEST_PASSWORD, empty when\n"
        "unset):\n"
        "  articles read FILE    reads all the printer's articles into the article file\n"
        "                        FILE, replaced only once the read is complete (a device\n"
        "                        or a FIFO is written in place; - is standard output)\n"
        "  articles send FILE    programs every article of the article file FILE; rows\n"
        "                        without a PLU or tax group are skipped; rows whose price\n"
        "                        the printer cannot hold (nan, inf, below 0.00, above\n"
        "                        9999999.99) and refused articles are listed at the end\n"
        "                        with the counts of articles programmed, skipped and\n"
        "                        refused\n"
        "  articles delete PLU   deletes one article\n"
        "  Exit status: 0 every command accepted, 1 the line or the printer stopped the\n"
        "  run or refused articles (or the delete), or FILE holds no article to send,\n"
        "  2 usage error or a file that cannot be read or written, 3 standard output\n"
        "  cannot be written, 130 SIGINT or SIGTERM, which end the wait for the article\n"
        "  in flight (a file being read into is then left as it was). When standard\n"
        "  error is a terminal it shows the progress.\n");
}

} // namespace

// ParseArticles and ArticlesHelp are local to this file and are reached from outside through this
// entry. A const at namespace scope is itself local unless an extern declaration comes before it,
// so the declaration in an included header must stay.
const Verb ArticlesVerb{QStringLiteral("articles"),
                        {QStringLiteral("articles read FILE | send FILE | delete PLU")},
                        ParseArticles,
                        true,
                        ArticlesHelp};
