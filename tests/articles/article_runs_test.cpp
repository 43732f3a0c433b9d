// Send all, read all and delete against the in-process virtual printer: the exact commands,
// QuietMode around them, and what stays programmed or read when a run stops.
#include "article_test_support.h"
#include "articles/art_table_model.h"
#include "articles/article_file.h"
#include "articles/article_runs.h"
#include "base/command_codes.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "support/answer_override.h"
#include "support/sim_link.h"

#include <QBuffer>
#include <QTest>

namespace {

// One request as the printer saw it, and whether the link was quiet when it went out.
struct Seen {
    int command;
    QByteArray data;
    bool quiet;
};

// A table and a request log on a simulated link, without any controls: these tests call the run
// functions directly.
struct Fixture : SimLink {
    ArtTableModel table;
    QVector<Seen> seen;
    // Called with each request before the printer answers it.
    std::function<void(const SimFrame&)> onRequest = [](const SimFrame&) {};

    Fixture() {
        OnRequest([this](const SimFrame& f) {
            seen.push_back({f.command, f.data, link.QuietMode});
        });
        // The lambda reads onRequest at each call, so a test may replace it at any time before or
        // between runs.
        OnRequest([this](const SimFrame& f) { onRequest(f); });
    }
    // "74", "107 F", ... (attempts of a retried command each count).
    QStringList Commands() const { return CommandTexts(seen); }
    // Silences the printer from the request whose data starts with `prefix` on.
    void SilenceFrom(const QByteArray& prefix) {
        onRequest = [this, prefix](const SimFrame& f) {
            if (f.data.startsWith(prefix))
                engine.AddFault(SimFaultKind::Silence, -1);
        };
    }
};

// Builds the expected text of a P command. Bytes outside plain ASCII are percent-coded, so the tax
// letter \xC0 appears as %C0, while commas, dots and blanks stay readable.
QString P(const QByteArray& rest) {
    return "107 P" + QString::fromLatin1(rest.toPercentEncoding(",. "));
}

} // namespace

// The runs report through their return value and an observer. The tests compare that report with
// what the printer really received and stored.
class ArticleRunsTest : public QObject {
    Q_OBJECT
private slots:
    void sendBlankTableSendsOnlyTheStatusRequest();
    void sendSkipsRowsAndGoesOnPastRefusals();
    void sendListsImpossiblePrices();
    void sendKeepsTheRefusedStatusRequest();
    void sendStopsAtALinkFailure_data();
    void sendStopsAtALinkFailure();
    void sendCancelledAfterRowK();
    void readWalksTheList();
    void readStopsAtALinkFailure_data();
    void readStopsAtALinkFailure();
    void readCancelledAfterArticleK();
    void readGoesOnPastPrinterErrors();
    void deleteOne_data();
    void deleteOne();
};

void ArticleRunsTest::sendBlankTableSendsOnlyTheStatusRequest() {
    Fixture f;
    int started = 0;
    // The last argument is called once as the run gets under way, even when there turns out to be
    // no article to send.
    const SendAllOutcome out = SendAllArticles(f.link, f.table, "4927", {}, [&] { ++started; });
    QCOMPARE(f.Commands(), QStringList{"74"});
    QCOMPARE(out.end, ArticleRunEnd::Completed);
    QCOMPARE(out.sent, 0);
    QCOMPARE(started, 1);
    QVERIFY(!f.link.QuietMode);
}

void ArticleRunsTest::sendSkipsRowsAndGoesOnPastRefusals() {
    Fixture f;
    f.engine.ClearArticles();
    const QByteArray longName(230, 'n');
    f.table.Grow(1, {"12", "\xC0", "1", "12.50", "0.000", "Bread"});
    // Rows 2 to 4 have PLU 0 or no valid tax letter. They are passed over silently: no request, no
    // progress and no entry among the issues.
    f.table.Grow(2, {"0", "\xC0", "1", "1.00", "0.000", "PLU 0"});
    f.table.Grow(3, {"5", "1", "1", "1.00", "0.000", "digit tax"});
    f.table.Grow(4, {"6", "", "1", "1.00", "0.000", "no tax"});
    // The text would be 2 + 2 + 2 + 5 + 5 + 230 = 246 bytes: P with the tax letter, PLU, group,
    // price and password with their commas, then the name. It is listed as too long and never
    // sent.
    f.table.Grow(5, {"7", "\xC1", "1", "1.00", "0.000", longName}); // too long for a frame
    // This text fits a frame, so the row goes out and it is the printer that refuses it.
    f.table.Grow(6, {"8", "\xC1", "1", "1.00", "0.000", QByteArray(73, 'n')}); // printer: syntax
    f.table.Grow(7, {"345", "\xC2", "2", "0.99", "0.000", "Milk, 1 l"});
    QList<qint64> progress;
    RunObserver observer;
    observer.progress = [&](qint64 row) { progress << row; };
    const SendAllOutcome out = SendAllArticles(f.link, f.table, "4927", observer);

    QCOMPARE(f.Commands(), QStringList({"74",
                                        P("\xC0"
                                          "12,1,12.50,4927,Bread"),
                                        P("\xC1"
                                          "8,1,1.00,4927,") +
                                            QString(73, 'n'),
                                        P("\xC2"
                                          "345,2,0.99,4927,Milk, 1 l")}));
    // The status request goes out with QuietMode clear and the articles with it set, so refusals
    // end up in the issues rather than in dialogs.
    QCOMPARE(f.seen[0].quiet, false);
    for (int i = 1; i < f.seen.size(); ++i)
        QVERIFY(f.seen[i].quiet);
    QVERIFY(!f.link.QuietMode);
    QCOMPARE(f.hooks.statusDialogs, 0);
    QVERIFY(f.hooks.errors.isEmpty());
    // Progress gives table rows, not a running count, and is reported for rows that were sent, the
    // refused row 6 included.
    QCOMPARE(progress, (QList<qint64>{1, 6, 7}));
    QCOMPARE(out.end, ArticleRunEnd::Completed);
    // Counts the requests made, not the articles accepted: row 6 was refused, and the printer
    // holds two articles in the end.
    QCOMPARE(out.sent, 3);
    QCOMPARE(out.lastRow, 7);
    QCOMPARE(out.issues.size(), 2);
    QCOMPARE(out.issues[0].kind, ArticleRowIssue::TooLong);
    QCOMPARE(out.issues[0].row, 5);
    QCOMPARE(out.issues[0].plu, 7);
    QCOMPARE(out.issues[0].textBytes, 246);
    QCOMPARE(out.issues[1].kind, ArticleRowIssue::Refused);
    QCOMPARE(out.issues[1].row, 6);
    QCOMPARE(DescribeIssue(out.issues[1]),
             QStringLiteral("row 6 (PLU 8) was refused by the printer: Syntax error"));
    QCOMPARE(f.engine.Articles().size(), 2);

    // A wrong password: every article refused, none programmed, the run still goes through.
    f.seen.clear();
    const SendAllOutcome wrong = SendAllArticles(f.link, f.table, "1", {});
    QCOMPARE(wrong.end, ArticleRunEnd::Completed);
    QCOMPARE(wrong.sent, 3);
    // Three refusals and row 5, which at 243 bytes with the shorter password is still too long.
    QCOMPARE(wrong.issues.size(), 4);
    QCOMPARE(DescribeIssue(wrong.issues[0]),
             QStringLiteral("row 1 (PLU 12) was refused by the printer: Command not permited"));
    QCOMPARE(f.hooks.statusDialogs, 0);
}

// Rows whose price the printer's field cannot hold are not sent and are listed with their
// price; the rows around them still go. The article file reader keeps such a price as what it
// is, so that the send sees it (not a price of 0.00).
void ArticleRunsTest::sendListsImpossiblePrices() {
    Fixture f;
    f.engine.ClearArticles();
    QByteArray file = "00001,1,1.00,1,good\r\n";
    // 1e300 is beyond single precision and is loaded as inf, which is why inf is expected twice
    // below. 10000000 is just over the largest price, 9999999.99.
    for (const char* price : {"1e300", "nan", "inf", "-inf", "10000000", "-2.50"})
        file += "00002,1," + QByteArray(price) + ",1,bad\r\n";
    file += "00003,1,2.00,1,good";
    // The buffer works on the byte array itself, so the array has to be complete by now and
    // outlive the buffer.
    QBuffer in(&file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // One good line, six with bad prices and one more good line. The loader accepts them all;
    // refusing a price is left to the send.
    QCOMPARE(LoadArticleFile(in, f.table), 8);
    const SendAllOutcome out = SendAllArticles(f.link, f.table, "4927", {});
    QCOMPARE(f.Commands(), QStringList({"74",
                                        P("\xC0"
                                          "1,1,1.00,4927,good"),
                                        P("\xC0"
                                          "3,1,2.00,4927,good")}));
    QCOMPARE(out.end, ArticleRunEnd::Completed);
    QCOMPARE(out.issues.size(), 6);
    QStringList prices;
    for (const ArticleRowIssue& issue : out.issues) {
        QCOMPARE(issue.kind, ArticleRowIssue::BadPrice);
        prices << QString::fromLatin1(issue.price.trimmed());
    }
    QCOMPARE(prices, QStringList({"inf", "nan", "inf", "-inf", "10000000.00", "-2.50"}));
    // The second issue is table row 3, as row 1 is a good one.
    QCOMPARE(DescribeIssue(out.issues[1]),
             QStringLiteral("row 3 (PLU 2) was not sent: its price nan is none the printer can "
                            "hold (0.00 to 9999999.99)"));
    QCOMPARE(f.engine.Articles().size(), 2);
}

// A status request the printer refuses: the run goes on, and its outcome names the status
// request's bits, not those of the last article.
void ArticleRunsTest::sendKeepsTheRefusedStatusRequest() {
    Fixture f;
    FillExample(f.table);
    // Changes the answer to the status request only; the articles are answered as usual.
    OverrideAnswers(f.engine, f.channel, [](const SimFrame& request, SimAnswer& answer) {
        if (request.command != Cmd::Status)
            return Reply::Keep;
        answer.status[1] |= 0x02; // command not permitted
        return Reply::Replace;
    });
    const SendAllOutcome out = SendAllArticles(f.link, f.table, "4927", {});
    QVERIFY(out.statusRefused);
    // The link keeps the outcome of its latest command, which by now is an article. The run
    // therefore has to save the status request's outcome before it goes on.
    QCOMPARE(out.status.command, int(Cmd::Status));
    QCOMPARE(out.status.flags & CommandFailureMask, StatusBit::CommandNotPermitted);
    QCOMPARE(out.sent, 2);
    QVERIFY(out.issues.isEmpty());
    QVERIFY(!f.link.Outcome().Failed()); // the last article was taken
}

void ArticleRunsTest::sendStopsAtALinkFailure_data() {
    QTest::addColumn<QByteArray>("silentFrom");
    QTest::addColumn<int>("requests");   // attempts included
    QTest::addColumn<int>("programmed"); // articles in the printer afterwards
    // An unanswered request is tried four times. In the next case the status request and the first
    // article come before that, giving 2 + 4 = 6 requests.
    QTest::newRow("status request") << QByteArray("") << 4 << 0;
    // The printer takes the second article, but its answer is lost: the third is not sent.
    QTest::newRow("second article") << QByteArray("P\xC2") << 2 + 4 << 2;
}

void ArticleRunsTest::sendStopsAtALinkFailure() {
    QFETCH(QByteArray, silentFrom);
    QFETCH(int, requests);
    QFETCH(int, programmed);
    Fixture f;
    f.engine.ClearArticles();
    FillExample(f.table);
    f.table.Grow(3, {"7", "\xC0", "1", "1.00", "0.000", "Salt"});
    // The printer goes on executing what it receives; just its answers are missing. This is why
    // the second article is programmed although the run counts as failed.
    f.SilenceFrom(silentFrom);
    int started = 0;
    const SendAllOutcome out = SendAllArticles(f.link, f.table, "4927", {}, [&] { ++started; });
    QCOMPARE(out.end, ArticleRunEnd::LinkFailed);
    QCOMPARE(started, 1);
    QCOMPARE(f.seen.size(), requests);
    QCOMPARE(f.engine.Articles().size(), programmed);
    // One error for the whole run, not one for each attempt.
    QCOMPARE(f.hooks.errors, QStringList{"No printer response"});
    QVERIFY(!f.link.QuietMode);

    // The port closed: nothing goes out.
    Fixture closed;
    closed.link.ClosePort();
    FillExample(closed.table);
    QCOMPARE(SendAllArticles(closed.link, closed.table, "", {}).end, ArticleRunEnd::LinkFailed);
    QVERIFY(closed.seen.isEmpty());
    QCOMPARE(closed.hooks.errors, QStringList{"Serial port not open"});
}

void ArticleRunsTest::sendCancelledAfterRowK() {
    Fixture f;
    for (int k = 1; k <= 5; ++k)
        f.table.Grow(k, {QByteArray::number(100 + k), "\xC0", "1", "1.00", "0.000", "A"});
    bool cancel = false;
    RunObserver observer;
    observer.cancel = &cancel;
    // Progress is reported after a row has been sent, so setting the flag at row 3 lets that row
    // finish and stops the run before row 4.
    observer.progress = [&](qint64 row) { cancel = row == 3; };
    const SendAllOutcome out = SendAllArticles(f.link, f.table, "4927", observer);
    QCOMPARE(out.end, ArticleRunEnd::Cancelled);
    QCOMPARE(out.lastRow, 3);
    // The status request and three articles.
    QCOMPARE(f.seen.size(), 1 + 3);
    QVERIFY(!f.link.QuietMode);
}

void ArticleRunsTest::readWalksTheList() {
    Fixture f;
    FillExample(f.table);
    // This makes the table longer, so rows left over from before would show up in the row count
    // after the read.
    f.table.Grow(9, {"1", "\xC0", "1", "1.00", "0.000", "old"});
    QList<qint64> progress;
    RunObserver observer;
    observer.progress = [&](qint64 k) {
        progress << k;
        QCOMPARE(f.table.RowCount(), int(k) + 1); // the row is in before it is shown
    };
    const ReadAllOutcome out = ReadAllArticles(f.link, f.table, observer);
    const int n = f.engine.Articles().size();
    QStringList expected = {"74", "107 F"};
    // F returns the first article and each N the next one. The last N finds none left and ends the
    // list, so n articles take n requests of this kind.
    for (int i = 0; i < n; ++i)
        expected << "107 N";
    QCOMPARE(f.Commands(), expected);
    // Unlike a send, a read leaves QuietMode clear throughout, so printer errors are shown as they
    // happen.
    for (const Seen& s : f.seen)
        QVERIFY(!s.quiet);
    QCOMPARE(out.end, ArticleRunEnd::Completed);
    QCOMPARE(out.read, n);
    QCOMPARE(f.table.RowCount(), n + 1);
    QCOMPARE(progress.size(), n);
    QCOMPARE(DataRows(f.table).first(),
             QByteArray("1|\xC0|1|1.50|0.000|\xD5\xEB\xE5\xE1 \xF0\xE6\xE0\xED\xEE\xE9"));
    QCOMPARE(DataRows(f.table).at(1), QByteArray("2|\xC1|1|2.35|0.000|Milk, 1 l"));

    // A printer without articles: one blank row, and no progress shown.
    f.engine.ClearArticles();
    f.seen.clear();
    progress.clear();
    const ReadAllOutcome none = ReadAllArticles(f.link, f.table, observer);
    // F alone already tells that the list is empty, so no N follows.
    QCOMPARE(f.Commands(), QStringList({"74", "107 F"}));
    QCOMPARE(none.read, 0);
    QCOMPARE(f.table.RowCount(), 2);
    QCOMPARE(DataRows(f.table), QList<QByteArray>{"|||||"});
    QVERIFY(progress.isEmpty());
}

void ArticleRunsTest::readStopsAtALinkFailure_data() {
    QTest::addColumn<int>("silentAt"); // the request (0 = status request) that gets no answer
    QTest::addColumn<int>("rows");     // data rows left in the table
    QTest::newRow("status request") << 0 << 1;
    QTest::newRow("F") << 1 << 1;
    // The requests are 74, F, N, N, N, numbered 0 to 4. Articles 1 to 3 have arrived by the time
    // the last one goes unanswered.
    QTest::newRow("third N") << 4 << 3;
}

void ArticleRunsTest::readStopsAtALinkFailure() {
    QFETCH(int, silentAt);
    QFETCH(int, rows);
    Fixture f;
    FillExample(f.table);
    f.table.Grow(5, {"1", "\xC0", "1", "1.00", "0.000", "old"});
    int requests = 0;
    f.onRequest = [&](const SimFrame&) {
        // Retries raise the counter as well, so the fault is added a single time and lasts for the
        // remaining attempts.
        if (requests++ == silentAt)
            f.engine.AddFault(SimFaultKind::Silence, -1);
    };
    const ReadAllOutcome out = ReadAllArticles(f.link, f.table, {});
    QCOMPARE(out.end, ArticleRunEnd::LinkFailed);
    QCOMPARE(f.table.RowCount(), rows + 1);
    // The single row left by an early failure is the blank one and does not count as an article
    // read.
    QCOMPARE(out.read, silentAt <= 1 ? 0 : rows);
    if (silentAt > 1)
        QVERIFY(DataRows(f.table).last().startsWith("3|"));
    else
        QCOMPARE(DataRows(f.table), QList<QByteArray>{"|||||"});
    QCOMPARE(f.hooks.errors, QStringList{"No printer response"});
}

void ArticleRunsTest::readCancelledAfterArticleK() {
    Fixture f;
    bool cancel = false;
    RunObserver observer;
    observer.cancel = &cancel;
    // Cancel arrives while the "N" after article 2 is under way.
    f.onRequest = [&](const SimFrame&) { cancel = f.table.RowCount() == 3; };
    const ReadAllOutcome out = ReadAllArticles(f.link, f.table, observer);
    QCOMPARE(out.end, ArticleRunEnd::Cancelled);
    QCOMPARE(out.read, 2);
    QCOMPARE(f.table.RowCount(), 3);
    QCOMPARE(f.Commands(), QStringList({"74", "107 F", "107 N", "107 N"}));
}

void ArticleRunsTest::readGoesOnPastPrinterErrors() {
    Fixture f;
    f.engine.SetExtraStatus(1, 0x02); // every answer: command not permitted
    const ReadAllOutcome out = ReadAllArticles(f.link, f.table, {});
    const int n = f.engine.Articles().size();
    QCOMPARE(out.end, ArticleRunEnd::Completed);
    QCOMPARE(out.read, n);
    // The status request, F and n times N each come back with the error bit: n + 2 errors, and as
    // many dialogs because a read is not quiet. The articles are stored all the same.
    QCOMPARE(out.printerErrors, n + 2);
    QCOMPARE(f.hooks.statusDialogs, n + 2);
}

void ArticleRunsTest::deleteOne_data() {
    QTest::addColumn<QByteArray>("prelude");  // commands run on the printer first, "cmd:data|..."
    QTest::addColumn<int>("extraStatus1");    // status byte 1 bits on every answer
    QTest::addColumn<QByteArray>("password"); // null: the prompt is declined
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("commands");

    const QStringList both = {"74", "107 D12,4927"};
    QTest::newRow("deleted") << QByteArray() << 0 << QByteArray("4927") << int(DeleteEnd::Deleted)
                             << both;
    // The printer needs the comma to tell the PLU from the password, so it is sent even with
    // nothing after it.
    QTest::newRow("empty password keeps the comma")
        << QByteArray() << 0 << QByteArray("") << int(DeleteEnd::Refused)
        << QStringList({"74", "107 D12,"});
    QTest::newRow("wrong password") << QByteArray() << 0 << QByteArray("1")
                                    << int(DeleteEnd::Refused) << QStringList({"74", "107 D12,1"});
    // Command 48 opens a receipt and 52 sells article 12 in it, after which the printer refuses to
    // delete that article.
    QTest::newRow("sold in the open receipt")
        << QByteArray("48:1,4927,123,I|52:12*1.000") << 0 << QByteArray("4927")
        << int(DeleteEnd::Refused) << both;
    QTest::newRow("declined") << QByteArray() << 0 << QByteArray() << int(DeleteEnd::Declined)
                              << QStringList{"74"};
    // A refused status request ends the deletion before the password is asked. A send, by
    // contrast, goes on after such a refusal.
    QTest::newRow("status request refused") << QByteArray() << 0x02 << QByteArray("4927")
                                            << int(DeleteEnd::StatusFailed) << QStringList{"74"};
    // "D12," and 216 bytes make 220. The length is checked once the password is known, so 74 has
    // already gone out.
    QTest::newRow("password too long for a frame") << QByteArray() << 0 << QByteArray(216, 'x')
                                                   << int(DeleteEnd::TooLong) << QStringList{"74"};
}

void ArticleRunsTest::deleteOne() {
    QFETCH(QByteArray, prelude);
    QFETCH(int, extraStatus1);
    QFETCH(QByteArray, password);
    QFETCH(int, end);
    QFETCH(QStringList, commands);
    Fixture f;
    for (const QByteArray& step : prelude.split('|')) {
        // An empty prelude still splits into one empty step, which is passed over.
        if (!step.isEmpty())
            f.engine.Execute(quint8(step.left(2).toInt()), step.mid(3));
    }
    // Set after the prelude, so the extra bits affect only the answers to the deletion.
    f.engine.SetExtraStatus(1, quint8(extraStatus1));
    int asked = 0;
    bool quietWhileAsked = false;
    // The callback stands in for the password prompt. It fills in what was typed and returns false
    // to decline, here for a null password.
    const DeleteOutcome out = DeleteArticle(f.link, 12, [&](QByteArray& typed) {
        ++asked;
        quietWhileAsked = f.link.QuietMode;
        typed = password;
        return !password.isNull();
    });
    QCOMPARE(int(out.end), end);
    QCOMPARE(f.Commands(), commands);
    QCOMPARE(asked, end == int(DeleteEnd::StatusFailed) ? 0 : 1);
    // QuietMode must already be set while the prompt is open.
    QCOMPARE(quietWhileAsked, asked == 1);
    // Here the status request is quiet too, unlike in a send, so no refusal of a deletion raises a
    // status dialog.
    for (const Seen& s : f.seen)
        QVERIFY(s.quiet);
    QVERIFY(!f.link.QuietMode);
    QCOMPARE(f.hooks.statusDialogs, 0);
    // The article may be missing from the printer only if the outcome says it was deleted.
    QCOMPARE(f.engine.FindArticle(12) == nullptr, end == int(DeleteEnd::Deleted));
}

QTEST_MAIN(ArticleRunsTest)
#include "article_runs_test.moc"
