// The test sales run against the in-process virtual printer.

#include "base/command_codes.h"
#include "base/run_control.h"
#include "sales/sales_run.h"
#include "support/file_size_limit.h"
#include "support/run_doubles.h"
#include "support/sim_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The log read back: one entry per receipt line, then the four sum sections.
struct ParsedLog {
    // True only if the whole file fits the expected layout to its last line. While it is false,
    // the lists may be partly filled and mean nothing.
    bool ok = false;
    QList<GroupAmounts> receipts;
    TestSalesSums sums;
};

bool ParseColumns(const QByteArray& line, GroupAmounts& amounts) {
    // Five columns of 17 characters, without the line end. Checking the length first keeps the
    // fixed positions used below inside the text.
    if (line.size() != 5 * 17)
        return false;
    for (int g = 0; g < 5; ++g) {
        const QByteArray column = line.mid(g * 17, 17);
        // A column is a blank, 13 characters for the whole part, the point at position 14 and two
        // decimals. A number too wide for its column would push these out of place and be noticed.
        if (column[0] != ' ' || column[14] != '.')
            return false;
        bool whole = false, cents = false;
        // Works in whole hundredths to stay exact: 1234 before the point and 56 after it give 1234
        // * 100 + 56 = 123456.
        amounts[g] = column.mid(1, 13).trimmed().toLongLong(&whole) * 100 +
                     column.mid(15, 2).toLongLong(&cents);
        if (!whole || !cents)
            return false;
    }
    return true;
}

ParsedLog ReadLog(const QString& path) {
    ParsedLog log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return log;
    const QByteArray text = file.readAll();
    // The log separates its lines with CR LF and has none after the last. Equal counts of LF and
    // CR LF mean that no line ends in a bare LF.
    if (text.endsWith('\n') || text.count('\n') != text.count("\r\n"))
        return log;
    const QList<QByteArray> lines = text.split('\n');
    int i = 0;
    // Splitting at LF leaves the CR on each line but the last, so the headings are compared with
    // it and chopped(1) takes it off the amounts.
    for (; i < lines.size() && lines[i] != "Grand Totals:\r"; ++i) {
        GroupAmounts amounts;
        if (!ParseColumns(lines[i].chopped(1), amounts))
            return log;
        log.receipts << amounts;
    }
    const QList<QByteArray> heads = {"Grand Totals:\r", "VAT:\r", "Grand Totals (Storno):\r",
                                     "VAT (Storno):\r"};
    // In the same order as heads, so one index picks both the heading and the place for its
    // amounts.
    GroupAmounts* sections[] = {&log.sums.grandTotals, &log.sums.grandVat, &log.sums.stornoTotals,
                                &log.sums.stornoVat};
    // Each section takes two lines, the heading and its amounts, hence the step of 2.
    for (int s = 0; s < 4; ++s, i += 2) {
        if (i + 1 >= lines.size() || lines[i] != heads[s])
            return log;
        // The amounts of the fourth section are the end of the file and carry no CR to cut off.
        const QByteArray columns = s < 3 ? lines[i + 1].chopped(1) : lines[i + 1];
        if (!ParseColumns(columns, *sections[s]))
            return log;
    }
    // Nothing may follow the last section; a left-over line makes the log unreadable.
    log.ok = i == lines.size();
    return log;
}

// The printer and what it booked, with the run's inputs.
struct RunBench : SimLink {
    QTemporaryDir dir;
    FixedCalendar calendar;
    UniformRandom random;
    // The run gets the address of this flag, so a test can set it beforehand or from lineDone
    // while the run is going on.
    bool cancel = false;
    // Records each switching of the cancel control in order: a run that got as far as ringing up
    // leaves true, then false, and one that ended earlier leaves the list empty.
    QList<bool> cancelStates;
    QList<int> progress;
    QList<SimReceipt> closed; // as the printer closed them
    QList<std::array<qint64, 5>> closureTotals, closureStorno;
    std::function<void()> lineDone;

    RunBench() {
        // The hooks keep a pointer to this object, so a bench has to stay where it was built.
        engine.onReceiptClosed = [this](const SimReceipt& r) { closed << r; };
        engine.onDailyClosure = [this](const std::array<qint64, 5>& totals,
                                       const std::array<qint64, 5>& storno) {
            closureTotals << totals;
            closureStorno << storno;
        };
    }
    // The temporary folder starts empty, so a log at this path also shows that the run made the
    // folders above it.
    QString LogPath() const { return dir.filePath(QStringLiteral("VELMORA/QX70/LOG.TXT")); }

    TestSalesResult Run(const QString& logPath = QString()) {
        TestSalesInputs in;
        in.defaultPassword = "4927";
        in.logPath = logPath.isEmpty() ? LogPath() : logPath;
        in.calendar = &calendar;
        in.random = &random;
        in.cancelEnabled = [this](bool on) { cancelStates << on; };
        // Looks lineDone up at each call, so a test may set it after building the bench or leave
        // it out.
        in.lineDone = [this] {
            if (lineDone)
                lineDone();
        };
        RunObserver observer;
        observer.cancel = &cancel;
        observer.progress = [this](qint64 done) { progress << int(done); };
        return RunTestSales(link, in, observer);
    }
};

// Every receipt line of the log holds the amounts the printer booked for that receipt.
void CompareReceipts(const ParsedLog& log, const QList<SimReceipt>& closed) {
    // Equal lengths are needed before indexing both lists. A failed check here ends this helper
    // but not the calling test, which is still marked as failed.
    QCOMPARE(log.receipts.size(), closed.size());
    for (int r = 0; r < closed.size(); ++r) {
        const GroupAmounts booked = closed[r].groupTotals;
        QVERIFY2(log.receipts[r] == booked, qPrintable(QString("receipt %1").arg(r + 1)));
    }
}

} // namespace

class SalesRunTest : public QObject {
    Q_OBJECT
private slots:
    void logAgreesWithPrinter();
    void cancelDuringReceiptSeven();
    // Qt Test takes the rows for a test from the slot of the same name with _data added.
    void printerWithoutArticles_data();
    void printerWithoutArticles();
    void atMostHundredArticles();
    void foreignTaxLetterIsLeftOut();
    void unreadableVatRates_data();
    void unreadableVatRates();
    void logCannotBeCreated();
    void logWriteFails();
    void stopNowLeavesTheRest();
};

void SalesRunTest::logAgreesWithPrinter() {
    RunBench b;
    // Prices that round every way, over all five groups; rates for four of them.
    b.SetArticles({{1, 0, 1},
                   {2, 1, 3},
                   {3, 2, 5},
                   {4, 3, 99},
                   {5, 4, 150},
                   {6, 0, 235},
                   {7, 1, 499},
                   {8, 2, 500},
                   {9, 3, 501},
                   {10, 4, 1250},
                   {11, 0, 12345},
                   {12, 1, 99999}});
    b.engine.SetVatRates({20, 9, 7, 3});
    const TestSalesResult result = b.Run();

    QCOMPARE(int(result.end), int(TestSalesEnd::Completed));
    QVERIFY(result.message.isEmpty());
    QVERIFY(b.hooks.errors.isEmpty());
    QCOMPARE(b.hooks.statusDialogs, 0);
    QCOMPARE(result.receiptsClosed, 500);
    QCOMPARE(b.closed.size(), 500);
    QCOMPARE(b.progress.size(), 500);
    QCOMPARE(b.progress.last(), 500);
    // The control is switched on once and off once, also in a run that nobody cancels.
    QCOMPARE(b.cancelStates, (QList<bool>{true, false}));
    // The tax rates are read before the articles, so a run with unusable rates can end without
    // having changed anything on the printer.
    QCOMPARE(b.Commands().mid(0, 2), (QList<QByteArray>{"74", "97"}));
    // The end of a run: setting 133 goes back to 0 first, then the daily closure is sent. The
    // closure follows the last receipt's text, checked next.
    QCOMPARE(b.Commands().mid(b.Commands().size() - 2), (QList<QByteArray>{"133 0", "69 4927,A"}));
    QCOMPARE(b.Commands().at(b.Commands().size() - 3), QByteArray("35 Receipt 500 from 500"));
    QCOMPARE(b.engine.FmRecordCount(), 1);
    QVERIFY(!b.engine.Setting133());

    const ParsedLog log = ReadLog(b.LogPath());
    QVERIFY(log.ok);
    CompareReceipts(log, b.closed);
    // The sums equal the day totals the printer took into its closure.
    QCOMPARE(b.closureTotals.size(), 1);
    // Compares two separate countings: the run adds up its log itself, and the printer adds up
    // what it booked.
    QCOMPARE(log.sums.grandTotals, b.closureTotals[0]);
    QCOMPARE(log.sums.stornoTotals, b.closureStorno[0]);
    int storno = 0;
    for (const SimReceipt& r : b.closed)
        storno += r.storno ? 1 : 0;
    // Loose limits, since the test fixes no exact number. Both kinds of receipt must turn up often
    // enough for the storno sums to mean something.
    QVERIFY(storno > 50 && storno < 150);
    // Without an amount in every group of both kinds, comparing the sums could pass on zeros
    // alone.
    for (int g = 0; g < 5; ++g)
        QVERIFY(b.closureTotals[0][g] > 0 && b.closureStorno[0][g] > 0);

    // The VAT of each receipt from the printer's amounts, half up: floor((2pr + d) / 2d).
    const std::array<qint64, 5> rates = {20, 9, 7, 3, 0};
    GroupAmounts vat{}, stornoVat{};
    for (const SimReceipt& r : b.closed) {
        for (int g = 0; g < 5; ++g) {
            // The amounts include the tax, so the share is p * r / (100 + r). For p = 99 and r =
            // 20 that is 16.5, and (2 * 99 * 20 + 120) / 240 gives 17. Rounding is done for each
            // receipt and group before adding; rounding the day's sum instead could give another
            // result.
            const qint64 d = rates[g] + 100;
            (r.storno ? stornoVat : vat)[g] += (2 * r.groupTotals[g] * rates[g] + d) / (2 * d);
        }
    }
    QCOMPARE(log.sums.grandVat, vat);
    QCOMPARE(log.sums.stornoVat, stornoVat);
    QCOMPARE(log.sums.grandVat[4], qint64(0));
    QCOMPARE(result.sums.grandTotals, log.sums.grandTotals);
}

void SalesRunTest::cancelDuringReceiptSeven() {
    RunBench b;
    // Asks for the cancel in the middle of a receipt: six are closed and the seventh has three
    // lines.
    b.lineDone = [&b] {
        if (b.closed.size() == 6 && b.engine.Receipt().lines.size() == 3)
            b.cancel = true;
    };
    const TestSalesResult result = b.Run();
    QCOMPARE(int(result.end), int(TestSalesEnd::Cancelled));
    // A receipt opens with 48 or, as storno, with 85, so both are counted.
    QCOMPARE(b.Count(48) + b.Count(85), 7);
    QCOMPARE(b.closed.size(), 7);
    // No further line is sold after the request, but the receipt begun is still paid, closed and
    // logged.
    QCOMPARE(b.closed.last().lines.size(), 3);
    const QList<QByteArray> commands = b.Commands();
    QCOMPARE(commands.mid(commands.size() - 5),
             (QList<QByteArray>{"53 \\tC", "56", "35 Receipt 7 from 500", "133 0", "69 4927,A"}));
    QCOMPARE(b.cancelStates, (QList<bool>{true, false}));
    const ParsedLog log = ReadLog(b.LogPath());
    QVERIFY(log.ok);
    CompareReceipts(log, b.closed);
    // value(0) gives zeros if no closure arrived, where plain indexing would go past the end of
    // the list.
    QCOMPARE(log.sums.grandTotals, b.closureTotals.value(0));
    QCOMPARE(log.sums.stornoTotals, b.closureStorno.value(0));
}

void SalesRunTest::printerWithoutArticles_data() {
    QTest::addColumn<bool>("foreignLetter");
    QTest::addColumn<QList<QByteArray>>("commands");
    // 107 F asks for the first article and 107 N for the next one. With no first article there is
    // nothing to go on from.
    QTest::newRow("no article") << false << QList<QByteArray>{"74", "97", "107 F"};
    QTest::newRow("only a foreign tax letter")
        << true << QList<QByteArray>{"74", "97", "107 F", "107 N"};
}

void SalesRunTest::printerWithoutArticles() {
    QFETCH(bool, foreignLetter);
    QFETCH(QList<QByteArray>, commands);
    RunBench b;
    // Groups 0 to 4 are the ones the run can sell, so 5 is the first outside them. Both branches
    // name their type because a bare brace list has none in a conditional expression.
    b.SetArticles(foreignLetter ? QList<std::array<qint64, 3>>{{9, 5, 100}}
                                : QList<std::array<qint64, 3>>{});
    const TestSalesResult result = b.Run();
    QCOMPARE(int(result.end), int(TestSalesEnd::NoArticles));
    QCOMPARE(b.Commands(), commands);
    // The articles are read before the log is created, so a run with nothing to sell leaves no
    // folder behind.
    QVERIFY(!QFileInfo::exists(b.dir.filePath(QStringLiteral("VELMORA"))));
    QVERIFY(b.cancelStates.isEmpty());
    QVERIFY(result.message.isEmpty());
    QVERIFY(b.hooks.errors.isEmpty());
}

void SalesRunTest::atMostHundredArticles() {
    RunBench b;
    QList<std::array<qint64, 3>> articles;
    // Groups go round 0 to 4 and the price is 100 plus the number, so article 100 must come back
    // with group 100 % 5 = 0 and price 200.
    for (int plu = 1; plu <= 250; ++plu)
        articles.push_back({plu, plu % 5, 100 + plu});
    b.SetArticles(articles);
    b.cancel = true; // stops before the first receipt
    const TestSalesResult result = b.Run();
    QCOMPARE(int(result.end), int(TestSalesEnd::Cancelled));
    QCOMPARE(result.articles.size(), 100);
    QCOMPARE(result.articles.last().plu, 100);
    QCOMPARE(result.articles.last().taxGroup, 0);
    QCOMPARE(result.articles.last().price, qint64(200));
    // One 107 F and 99 times 107 N: reading stops at the limit and does not ask for a 101st
    // article.
    QCOMPARE(b.Count(107), 100);
    const QList<QByteArray> commands = b.Commands();
    // A cancel set before the start does not cut the reading short. The setting is still switched
    // on and back, and the closure goes out without a receipt.
    QCOMPARE(commands.mid(commands.size() - 4),
             (QList<QByteArray>{"107 N", "133 1", "133 0", "69 4927,A"}));
    const ParsedLog log = ReadLog(b.LogPath());
    QVERIFY(log.ok);
    // The log is complete even so, with all four sum sections at zero.
    QVERIFY(log.receipts.isEmpty());
    QCOMPARE(log.sums.grandTotals, GroupAmounts{});
}

void SalesRunTest::foreignTaxLetterIsLeftOut() {
    RunBench b;
    b.SetArticles({{1, 0, 100}, {2, 7, 100}, {3, 1, 100}});
    // Cancels at the first sold line, which keeps the run down to one receipt.
    b.lineDone = [&b] { b.cancel = true; };
    const TestSalesResult result = b.Run();
    QCOMPARE(result.articles.size(), 2);
    QCOMPARE(result.articles[0].plu, 1);
    QCOMPARE(result.articles[1].plu, 3);
    QCOMPARE(result.articlesLeftOut, 1);
    for (const SimFrame& f : b.channel.Requests())
        QVERIFY(!(f.command == 58 && f.data.startsWith("2*")));
    QCOMPARE(b.closed.size(), 1);
}

void SalesRunTest::unreadableVatRates_data() {
    QTest::addColumn<QByteArray>("answer");
    // Four rates are needed; three are refused instead of taking the missing one as zero.
    QTest::newRow("three rates") << QByteArray("20,9,5");
    QTest::newRow("no numbers") << QByteArray("rates");
    // The count is right and each part is a number, but a rate below zero is refused as well.
    QTest::newRow("a negative rate") << QByteArray("20,9,-5,0");
}

void SalesRunTest::unreadableVatRates() {
    QFETCH(QByteArray, answer);
    RunBench b;
    b.engine.rewriteAnswer = [answer](const SimFrame& request, SimAnswer& a) {
        if (request.command == 97)
            a.data = answer;
    };
    const TestSalesResult result = b.Run();
    QCOMPARE(int(result.end), int(TestSalesEnd::BadVatRates));
    // The run ends before it reads an article or touches setting 133, so there is nothing to put
    // back and no closure to send.
    QCOMPARE(b.Commands(), (QList<QByteArray>{"74", "97"}));
    QVERIFY2(result.message.contains("\"" + answer + "\""), qPrintable(result.message));
    QVERIFY(b.cancelStates.isEmpty());
    QVERIFY(!QFileInfo::exists(b.LogPath()));
}

void SalesRunTest::logCannotBeCreated() {
    RunBench b;
    // A file where the log's folder should be.
    QFile blocker(b.dir.filePath(QStringLiteral("VELMORA")));
    // With a plain file of that name in the way, the folder for the log cannot be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TestSalesResult result = b.Run();
    QCOMPARE(int(result.end), int(TestSalesEnd::LogNotCreated));
    QVERIFY2(result.message.contains(QDir::toNativeSeparators(b.LogPath())),
             qPrintable(result.message));
    QVERIFY(result.message.contains("No receipt was rung up"));
    // The log is tried after the articles have been read and before setting 133 or any receipt, so
    // a failure leaves the printer as it was.
    QCOMPARE(b.Commands().last(), QByteArray("107 N"));
    for (int code : {133, 48, 85, 58, 69})
        QCOMPARE(b.Count(code), 0);
    QVERIFY(b.cancelStates.isEmpty());
}

// A log that fills up at receipt 4 (a full disk): that receipt is still paid and closed, no
// receipt follows, the sums are attempted and the closure is sent; the message names the
// receipt the log lacks.
void SalesRunTest::logWriteFails() {
    RunBench b;
    // The folder is made beforehand so that the limit below affects the writing of the log and
    // nothing earlier.
    QVERIFY(QDir().mkpath(QFileInfo(b.LogPath()).absolutePath()));
    TestSalesResult result;
    {
        // A receipt line is 5 * 17 characters and CR LF, 87 bytes. The limit of 281 bytes lets
        // three lines through and breaks off the fourth after 20. It ends with this block, before
        // the checks.
        const FileSizeLimit full(3 * 87 + 20); // three receipt lines and part of the fourth
        result = b.Run();
    }
    QCOMPARE(int(result.end), int(TestSalesEnd::LogWriteFailed));
    QCOMPARE(result.logMissing, 4);
    QVERIFY(!result.sumsLogged);
    QVERIFY2(result.message.contains("could not be written at receipt 4"),
             qPrintable(result.message));
    QVERIFY2(result.message.contains("Receipt 4 was still paid and closed"),
             qPrintable(result.message));
    QVERIFY2(result.message.contains("the log lacks receipt 4 and the sums"),
             qPrintable(result.message));
    // The failed write stops the next opening, not the receipt in progress.
    QCOMPARE(b.Count(48) + b.Count(85), 4);
    QCOMPARE(b.closed.size(), 4);
    QCOMPARE(result.receiptsClosed, 4);
    QVERIFY(!b.engine.Receipt().open);
    const QList<QByteArray> commands = b.Commands();
    QCOMPARE(commands.mid(commands.size() - 5),
             (QList<QByteArray>{"53 \\tC", "56", "35 Receipt 4 from 500", "133 0", "69 4927,A"}));
    QCOMPARE(b.closureTotals.size(), 1);
    QCOMPARE(b.cancelStates, (QList<bool>{true, false}));
}

// A second stop request (stopNow) during receipt 3: nothing more is sent, not its payment, the
// printer setting or the closure; the sums still reach the log and the message says what was
// not sent.
void SalesRunTest::stopNowLeavesTheRest() {
    RunBench b;
    bool stopNow = false;
    b.lineDone = [&] {
        // Two receipts are closed and the third has at least one line, so the stop falls inside an
        // open receipt.
        if (b.closed.size() == 2 && !b.engine.Receipt().lines.isEmpty()) {
            b.cancel = true;
            stopNow = true;
        }
    };
    // Filled in by hand because Run takes no stopNow. The progress and cancelEnabled callbacks
    // stay unset, which the run allows.
    TestSalesInputs in;
    in.defaultPassword = "4927";
    in.logPath = b.LogPath();
    in.calendar = &b.calendar;
    in.random = &b.random;
    in.lineDone = b.lineDone;
    in.stopNow = &stopNow;
    RunObserver observer;
    observer.cancel = &b.cancel;
    const TestSalesResult result = RunTestSales(b.link, in, observer);
    QCOMPARE(int(result.end), int(TestSalesEnd::Stopped));
    QCOMPARE(result.receiptLeftOpen, 3);
    QVERIFY(!result.settingSent);
    QVERIFY(!result.closureSent);
    QVERIFY(result.sumsLogged);
    QVERIFY2(result.message.endsWith("stopped at once; the payment and closing of receipt 3 were "
                                     "not sent: it is left open on the printer; not sent: the "
                                     "printer setting 0 (command 133), the daily closure."),
             qPrintable(result.message));
    QVERIFY(b.engine.Receipt().open);
    // The sale in flight was the last command.
    QVERIFY(b.Commands().last().startsWith(QByteArray::number(Cmd::SaleQuiet) + ' '));
    // Only the 133 1 from the start of the run; the 133 0 that would put it back is among the
    // commands held back.
    QCOMPARE(b.Count(133), 1);
    QCOMPARE(b.Count(69), 0);
}

// No widgets are used here, so a plain QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(SalesRunTest)
#include "sales_run_test.moc"
