/*
 * Runs the article commands read, send and delete against a printer, reporting on standard error
 * and by exit status. RunArticlesCommand checks the words, hands over to Read, Send or Delete, and
 * closes the port after them. Each of the three first checks what it can without the printer and
 * only then calls openPort, so a bad argument, file or password leaves the port unopened. Progress
 * and messages share standard error, so a run's ProgressLine is ended before its outcome is
 * reported.
 */
#include "articles_command.h"

#include "articles/art_table_model.h"
#include "articles/article_file.h"
#include "articles/article_runs.h"
#include "articles/article_texts.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "base/text_codec.h"
#include "base/whole_file.h"
#include "link/printer_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

// ExitFailed is for what the printer or the link refused or broke off; ExitUsage also covers file
// errors and a port that did not open.
enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

void WriteRaw(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void Message(const QString& text) {
    WriteRaw("fpcmd: " + text.toUtf8() + '\n');
}

// A file that cannot be read or written: not a usage error, but the same exit status.
int FileError(const QString& path, const QString& reason) {
    // Both texts go into a single arg call, so a path that itself contains "%2" is not taken for a
    // placeholder.
    Message(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
    return ExitUsage;
}

int UsageError(const QString& text) {
    Message(text);
    WriteRaw("Try 'fpcmd --help'.\n");
    return ExitUsage;
}

// A progress line on standard error, kept up to date in place when it is a terminal.
class ProgressLine {
public:
    // Asked once, at the start: with standard error in a file or a pipe, no progress is written at
    // all.
    explicit ProgressLine(QString format) : format_(std::move(format)), tty_(::isatty(2) == 1) {}
    ~ProgressLine() { End(); }
    void Show(qint64 count) {
        if (!tty_)
            return;
        // The carriage return goes back to the start of the line and nothing is erased, so the
        // text must not get shorter: "row 9" over "row 10" would show "row 90".
        const QByteArray text = "\rfpcmd: " + format_.arg(count).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
        shown_ = true;
    }
    // May be called repeatedly, by hand and again from the destructor: the line break comes only
    // when a progress text is standing, and the next message then starts on a line of its own.
    void End() {
        if (shown_)
            std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    QString format_;
    bool tty_;
    bool shown_ = false;
};

// The password for the article texts: FPTEST_PASSWORD as Windows-1251, empty when unset.
bool Password(QByteArray& password) {
    bool ok = true;
    // Unset and set to nothing both give an empty password. A character without a Windows-1251
    // form ends the command here, before an altered password could reach the printer.
    password = ToCp1251(qEnvironmentVariable("FPTEST_PASSWORD"), &ok);
    if (!ok)
        UsageError(QStringLiteral("FPTEST_PASSWORD has characters with no Windows-1251 form"));
    return ok;
}

int Send(PrinterLink& link, const QString& path, const std::function<bool()>& openPort) {
    QByteArray password;
    if (!Password(password))
        return ExitUsage;
    // The window's Load: a regular file, read to its end; a read error is an error here.
    const QFileInfo info(path);
    if (!info.exists())
        return FileError(path, QStringLiteral("no such file"));
    if (!info.isFile())
        return FileError(path, QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileError(path, file.errorString());
    ArtTableModel table;
    LoadArticleFile(file, table);
    // Looked at after loading and before the port is opened, so a table cut short by a read error
    // is never sent.
    if (file.error() != QFileDevice::NoError)
        return FileError(path, file.errorString());
    if (!openPort())
        return ExitUsage;

    ProgressLine progress(QStringLiteral("row %1"));
    RunObserver observer;
    observer.progress = [&](qint64 row) { progress.Show(row); };
    const SendAllOutcome outcome = SendAllArticles(link, table, password, observer);
    progress.End();
    for (const ArticleRowIssue& issue : outcome.issues)
        Message(DescribeIssue(issue));
    // The checks below do not exclude one another: a run can report several troubles, and any one
    // of them makes the status 1.
    int exit = ExitOk;
    if (outcome.statusRefused) {
        Message(QStringLiteral("the printer refused the status request: %1")
                    .arg(PrinterErrorCaptions(link.StatusFlags)));
        exit = ExitFailed;
    }
    if (outcome.end == ArticleRunEnd::LinkFailed) {
        Message(outcome.lastRow > 0
                    ? QStringLiteral("the run stopped after row %1 (%2 articles sent)")
                          .arg(outcome.lastRow)
                          .arg(outcome.sent)
                    : QStringLiteral("the run stopped before the first article"));
        exit = ExitFailed;
    }
    // The issues were described one by one above; this gathers their PLUs in one line, so that
    // issues on 5 and 12 end as "PLU 5, 12".
    if (!outcome.issues.isEmpty()) {
        QStringList plus;
        for (const ArticleRowIssue& issue : outcome.issues)
            plus << QString::number(issue.plu);
        Message(QStringLiteral("refused articles: PLU %1").arg(plus.join(QStringLiteral(", "))));
        exit = ExitFailed;
    }
    return exit;
}

int Read(PrinterLink& link, const QString& path, const std::function<bool()>& openPort) {
    if (path.isEmpty())
        return UsageError(QStringLiteral("articles read: empty file name"));
    // Found out now rather than after a whole read whose result could not be saved.
    if (QFileInfo(path).isDir())
        return FileError(path, QStringLiteral("is a directory"));
    if (!openPort())
        return ExitUsage;

    ArtTableModel table;
    ProgressLine progress(QStringLiteral("%1 articles read"));
    RunObserver observer;
    observer.progress = [&](qint64 count) { progress.Show(count); };
    const ReadAllOutcome outcome = ReadAllArticles(link, table, observer);
    progress.End();
    // The file is not touched before this point, so a read that breaks off leaves an earlier file
    // intact.
    if (outcome.end == ArticleRunEnd::LinkFailed) {
        Message(QStringLiteral("the read stopped after %1 articles; %2 was left as it was")
                    .arg(outcome.read)
                    .arg(QDir::toNativeSeparators(path)));
        return ExitFailed;
    }

    // The window's Save, without its questions: a file that would not load back whole is not
    // written, and the old one stays.
    const QVector<int> overlong = OverlongArticleRows(table);
    if (!overlong.isEmpty()) {
        // Only the first overlong row is named, though there may be more.
        const int row = overlong.first();
        Message(QStringLiteral("%1 was not written: the article with PLU %2 makes a line of %3 "
                               "bytes, but only %4 can be loaded back")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(ReadInteger(table.Cell(ArtTableModel::PluCol, row)))
                    .arg(ArticleLine(table, row).size())
                    .arg(MaxArticleLineBytes));
        return ExitUsage;
    }
    WholeFileError error;
    if (!WriteWholeFile(path, ArticleFileBytes(table), &error))
        return FileError(path, QStringLiteral("could not be written: %1").arg(error.reason));
    // Articles that an article file cannot hold (no tax letter) are named.
    QStringList left;
    // Articles are in rows 1 to outcome.read. An empty line means the row is not in the file; this
    // is only reported and does not change the exit status.
    for (int row = 1; row <= outcome.read; ++row) {
        if (ArticleLine(table, row).isEmpty())
            left << QString::fromLatin1(table.Cell(ArtTableModel::PluCol, row));
    }
    if (!left.isEmpty())
        Message(QStringLiteral("left out of the file (no tax letter or PLU 0): PLU %1")
                    .arg(left.join(QStringLiteral(", "))));
    // The file has already been written here and stays; status 1 tells the caller that its
    // contents came from a read with errors.
    if (outcome.printerErrors > 0) {
        Message(QStringLiteral("the printer reported errors on %1 of the commands")
                    .arg(outcome.printerErrors));
        return ExitFailed;
    }
    return ExitOk;
}

// A PLU as typed: decimal digits only, 1 or more.
qint32 ParsePlu(const QString& text) {
    // Nine digits at most keep the value within qint32: 999999999 fits, while ten digits could
    // pass 2147483647. Leading zeros count too. 0 is the answer for anything unusable, and a typed
    // "0" is refused by the caller in the same way.
    if (text.isEmpty() || text.size() > 9)
        return 0;
    for (const QChar c : text) {
        // Compared with the ASCII digits themselves, so signs, blanks and digits of other scripts
        // are refused and toLatin1 below loses nothing.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return ReadInteger(text.toLatin1());
}

int Delete(PrinterLink& link, const QString& pluText, const std::function<bool()>& openPort) {
    const qint32 plu = ParsePlu(pluText);
    if (plu <= 0)
        return UsageError(QStringLiteral("PLU must be a number above 0: '%1'").arg(pluText));
    QByteArray password;
    if (!Password(password))
        return ExitUsage;
    // The command text is built here just to be measured, since its length depends on both the PLU
    // and the password; one too long for a single request is refused before the port is opened.
    const int textBytes = int(ArticleDeleteText(plu, password).size());
    if (textBytes > PrinterLink::MaxRequestData)
        return UsageError(QStringLiteral("FPTEST_PASSWORD is too long: the delete command would "
                                         "be %1 bytes, one command takes at most %2")
                              .arg(textBytes)
                              .arg(PrinterLink::MaxRequestData));
    if (!openPort())
        return ExitUsage;

    // DeleteArticle takes the password through a callback; the one already read and measured is
    // handed over, without asking anyone.
    const DeleteOutcome outcome = DeleteArticle(link, plu, [&](QByteArray& typed) {
        typed = password;
        return true;
    });
    switch (outcome.end) {
    case DeleteEnd::Deleted:
        return ExitOk;
    case DeleteEnd::Refused:
        Message(QStringLiteral("Can't delete article"));
        return ExitFailed;
    case DeleteEnd::StatusFailed:
        // With a failed link nothing is printed here; the message is for a printer that answered
        // but refused.
        if (!outcome.last.LinkFailed())
            Message(QStringLiteral("the printer refused the status request: %1")
                        .arg(PrinterErrorCaptions(outcome.last.flags)));
        return ExitFailed;
    default:
        return ExitFailed; // the link has said why
    }
}

} // namespace

int RunArticlesCommand(PrinterLink& link, const QStringList& args,
                       const std::function<bool()>& openPort) {
    // value(0) gives an empty string when there are no words, which leads to the question below
    // instead of an access out of range.
    const QString verb = args.value(0);
    if (verb != QLatin1String("read") && verb != QLatin1String("send") &&
        verb != QLatin1String("delete"))
        return UsageError(verb.isEmpty()
                              ? QStringLiteral("articles: read, send or delete?")
                              : QStringLiteral("articles: unknown command '%1'").arg(verb));
    // Exactly the verb and one operand; the at(1) calls below rely on it.
    if (args.size() != 2)
        return UsageError(QStringLiteral("articles %1 takes one %2")
                              .arg(verb, verb == QLatin1String("delete") ? QStringLiteral("PLU")
                                                                         : QStringLiteral("FILE")));
    int exit = ExitUsage;
    if (verb == QLatin1String("read"))
        exit = Read(link, args.at(1), openPort);
    else if (verb == QLatin1String("send"))
        exit = Send(link, args.at(1), openPort);
    else
        exit = Delete(link, args.at(1), openPort);
    // Reached also when the command ended before openPort or openPort failed, so ClosePort has to
    // cope with a port that is not open.
    link.ClosePort();
    return exit;
}
