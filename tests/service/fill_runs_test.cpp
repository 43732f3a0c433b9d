// The reset and closure cycles and the fill run against the in-process virtual printer.

#include "service/fill_runs.h"
#include "support/run_doubles.h"
#include "support/sim_link.h"

#include <QTest>

namespace {

// These match the articles the virtual printer holds by default: countsThatRunNothing expects a
// closure run to read exactly this list from it. The scripted draws pick from it by position, so a
// changed order also changes the expected sales.
const QVector<qint32> SampleNumbers = {1, 2, 3, 12, 345, 1001};

// The draws of one closure cycle: one fiscal receipt with sales 1*0.007 and 2*9.999, then the
// storno receipt with the sale 3*0.987.
QList<quint32> OneReceiptCycle() {
    // The pairs 0,6 then 1,9998 then 2,986 are a position in SampleNumbers and a quantity in
    // thousandths less one: 1,9998 sells article 2 as 9.999. The other draws fit counts less one:
    // one receipt, two sales, one storno sale.
    return {0, 1, 0, 6, 1, 9998, 0, 2, 986};
}

// Joins the simulated printer link with a fixed calendar and scripted draws, and records what a
// run reports through its two callbacks. A fresh bench per case keeps recorded commands, sleeps
// and progress from mixing.
struct FillBench : SimLink {
    FixedCalendar calendar;
    ScriptedRandom scripted;
    UniformRandom uniform;
    // RunFill can change this flag, so a test sets it beforehand and looks at it afterwards to see
    // how far the start of the run got.
    bool cancel = false;
    QList<bool> running;
    QList<qint32> progress;

    FillResult Run(FillMode mode, const QByteArray& count, RandomSource* random = nullptr) {
        FillInputs in;
        in.mode = mode;
        in.countText = count;
        // The password comes back in the commands 48, 85 and 69, as in "69 4927,A".
        in.defaultPassword = "4927";
        in.calendar = &calendar;
        // Without a source of its own a test gets the scripted one, which also records the seeds
        // it is given.
        in.random = random ? random : &scripted;
        in.cyclesRunning = [this](bool on) { running << on; };
        return RunFill(link, in, cancel, [this](qint32 done) { progress << done; });
    }
};

} // namespace

// Covers the text helpers, single closure cycles through RunClosureCycle and whole runs through
// RunFill, mostly by comparing the exact commands that reached the printer. Qt Test finds the
// tests as private slots, and a slot ending in _data supplies the rows for the slot of the same
// name.
class FillRunsTest : public QObject {
    Q_OBJECT
private slots:
    void dateText_data();
    void dateText();
    void cycleSaleText_data();
    void cycleSaleText();
    void modeRule_data();
    void modeRule();
    void resetsCountThree();
    void countsThatRunNothing_data();
    void countsThatRunNothing();
    void closureCycleSequence();
    void stornoReceiptFailureSkipsClosure_data();
    void stornoReceiptFailureSkipsClosure();
    void articleList_data();
    void articleList();
    void runsThatDoNotStart();
};

void FillRunsTest::dateText_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("text");
    // The 59 seconds are dropped, not rounded up to 09:06.
    QTest::newRow("09:05 on 7 March 2004")
        << QDateTime(QDate(2004, 3, 7), QTime(9, 5, 59)) << QByteArray("07-03-04 09:05");
    QTest::newRow("end of 1999") << QDateTime(QDate(1999, 12, 31), QTime(23, 59))
                                 << QByteArray("31-12-99 23:59");
    // Only the last two digits of the year are sent, so 2100 reads the same as 2000 would.
    QTest::newRow("year 2100") << QDateTime(QDate(2100, 1, 1), QTime(0, 0))
                               << QByteArray("01-01-00 00:00");
}

void FillRunsTest::dateText() {
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, text);
    QCOMPARE(DateTimeText(when), text);
}

void FillRunsTest::cycleSaleText_data() {
    QTest::addColumn<qint32>("quantity");
    QTest::addColumn<QByteArray>("text");
    // The quantity counts thousandths and is padded to three decimals: 7 becomes 0.007.
    QTest::newRow("7") << 7 << QByteArray("12*0.007");
    QTest::newRow("987") << 987 << QByteArray("12*0.987");
    QTest::newRow("9999") << 9999 << QByteArray("12*9.999");
    QTest::newRow("3456") << 3456 << QByteArray("12*3.456");
}

void FillRunsTest::cycleSaleText() {
    QFETCH(qint32, quantity);
    QFETCH(QByteArray, text);
    QCOMPARE(CycleSaleText(12, quantity), text);
}

void FillRunsTest::modeRule_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("resets");
    QTest::newRow("Make Resets") << "Make Resets" << true;
    QTest::newRow("Make Closures") << "Make Closures" << false;
    // The caption must match exactly: a change of case or a trailing blank is enough to lose the
    // resets mode.
    QTest::newRow("other case") << "make resets" << false;
    QTest::newRow("trailing blank") << "Make Resets " << false;
    QTest::newRow("design caption") << "Fill Fiscal Memory" << false;
}

void FillRunsTest::modeRule() {
    QFETCH(QString, caption);
    QFETCH(bool, resets);
    QCOMPARE(FillModeOf(caption) == FillMode::Resets, resets);
}

void FillRunsTest::resetsCountThree() {
    FillBench b;
    // Starting with the clock unset gives the ClockSet check at the end its meaning: only the run
    // can have set it.
    b.engine.SetClockUnset();
    const FillResult r = b.Run(FillMode::Resets, "3");
    QCOMPARE(int(r.end), int(FillEnd::Completed));
    QCOMPARE(r.done, 3);
    // One status request, 74, precedes the cycles; then each reset, 128, is followed by setting
    // the clock, 61.
    QCOMPARE(b.Commands(), (QList<QByteArray>{"74", "128", "61 07-03-04 09:05", "128",
                                              "61 07-03-04 09:05", "128", "61 07-03-04 09:05"}));
    QCOMPARE(b.clock.SleptMs(), 600); // 100 ms after each reset and each clock setting
    QCOMPARE(b.progress, (QList<qint32>{1, 2, 3}));
    QCOMPARE(b.running, (QList<bool>{true, false}));
    QCOMPARE(b.engine.FmRecordCount(), 3);
    QCOMPARE(b.engine.FmRecordType(2), SimEngine::FmResetRecord);
    QVERIFY(b.engine.ClockSet());
    QVERIFY(b.hooks.errors.isEmpty());
    QCOMPARE(b.hooks.statusDialogs, 0);
}

void FillRunsTest::countsThatRunNothing_data() {
    QTest::addColumn<bool>("closures");
    QTest::addColumn<QByteArray>("count");
    // Empty, zero, negative and non-numeric texts all count as zero cycles, which is a completed
    // run and not an error.
    for (const char* count : {"", "0", "-3", "abc"}) {
        QTest::addRow("resets \"%s\"", count) << false << QByteArray(count);
        QTest::addRow("closures \"%s\"", count) << true << QByteArray(count);
    }
}

void FillRunsTest::countsThatRunNothing() {
    QFETCH(bool, closures);
    QFETCH(QByteArray, count);
    FillBench b;
    b.cancel = true; // cleared after the status check
    const FillResult r = b.Run(closures ? FillMode::Closures : FillMode::Resets, count);
    QCOMPARE(int(r.end), int(FillEnd::Completed));
    QCOMPARE(r.done, 0);
    QVERIFY(b.progress.isEmpty());
    QVERIFY(!b.cancel);
    // The running state is switched on and off even when no cycle runs.
    QCOMPARE(b.running, (QList<bool>{true, false}));
    QList<QByteArray> expected = {"74"};
    if (closures) {
        expected << "107 F";
        // "107 F" brings the first article and five "107 N" the others; the sixth "107 N" finds
        // the end of the list.
        for (int i = 0; i < SampleNumbers.size(); ++i)
            expected << "107 N";
        QCOMPARE(r.articleNumbers, SampleNumbers);
        // Seeding happens once per run, from the calendar, before it matters whether there are
        // cycles.
        QCOMPARE(b.scripted.seeds, QList<quint32>{b.calendar.Seconds()});
    }
    QCOMPARE(b.Commands(), expected);
}

void FillRunsTest::closureCycleSequence() {
    FillBench b;
    b.scripted.draws = OneReceiptCycle();
    // The display box is unticked before the third sale.
    int sales = 0;
    // Asked once per sale: true for the first two, which go out as command 52, and false for the
    // third, which goes out as 58.
    const auto display = [&sales] { return ++sales < 3; };
    QVERIFY(RunClosureCycle(b.link, display, SampleNumbers, b.scripted, "4927"));
    QCOMPARE(b.Commands(),
             (QList<QByteArray>{"48 1,4927,123,I", "52 1*0.007", "52 2*9.999", "53", "56",
                                "85 1,4927,123,I", "58 3*0.987", "53 \\tC", "56", "69 4927,A"}));
    // The pause belongs to a finished closure: a cycle that fails before command 69 sleeps 0 ms.
    QCOMPARE(b.clock.SleptMs(), 50);
    QCOMPARE(b.engine.FmRecordCount(), 1);
    QCOMPARE(b.engine.FmRecordType(0), SimEngine::FmClosureRecord);
    QVERIFY(b.hooks.errors.isEmpty());
    QCOMPARE(b.hooks.statusDialogs, 0);
}

void FillRunsTest::stornoReceiptFailureSkipsClosure_data() {
    QTest::addColumn<int>("failing"); // commands after the storno opening
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("opening") << 0 << QByteArray("85 1,4927,123,I");
    QTest::newRow("sale") << 1 << QByteArray("52 3*0.987");
    QTest::newRow("payment") << 2 << QByteArray("53 \\tC");
    QTest::newRow("closing") << 3 << QByteArray("56");
}

void FillRunsTest::stornoReceiptFailureSkipsClosure() {
    QFETCH(int, failing);
    QFETCH(QByteArray, last);
    FillBench b;
    b.scripted.draws = OneReceiptCycle();
    // -1 means the storno receipt is not open yet. It equals none of the failing values 0 to 3, so
    // the fiscal receipt before it goes through undisturbed.
    int sinceStorno = -1;
    b.OnRequest([&](const SimFrame& f) {
        if (f.command == 85)
            sinceStorno = 0;
        else if (sinceStorno >= 0)
            ++sinceStorno;
        // Set while the request arrives, so the answer to this same command already carries the
        // error. With failing 2, command 85 gives 0, the sale 1 and the payment 2, which then
        // fails.
        if (sinceStorno == failing)
            b.engine.SetExtraStatus(0, 0x02); // invalid command
    });
    // With an empty display function the sales go out as command 52, hence "52 3*0.987" among the
    // expected last commands.
    QVERIFY(!RunClosureCycle(b.link, {}, SampleNumbers, b.scripted, "4927"));
    QCOMPARE(b.Commands().last(), last);
    QCOMPARE(b.Count(69), 0);
    // The failed storno receipt is not opened a second time.
    QCOMPARE(b.Count(85), 1);
    QCOMPARE(b.hooks.statusDialogs, 1);
    QCOMPARE(b.clock.SleptMs(), 0);
}

void FillRunsTest::articleList_data() {
    QTest::addColumn<int>("articles");
    QTest::addColumn<int>("readCommands");
    // A single article takes two reads, the second finding the end. With 250 the reading stops at
    // 100 articles, without asking for more.
    QTest::newRow("one article") << 1 << 2;
    QTest::newRow("250 articles") << 250 << 100;
}

void FillRunsTest::articleList() {
    QFETCH(int, articles);
    QFETCH(int, readCommands);
    FillBench b;
    QList<std::array<qint64, 3>> list;
    // Numbers are three times the position, so a sale that used the position instead of the
    // article number would mostly miss the list.
    for (int plu = 1; plu <= articles; ++plu)
        list.push_back({plu * 3, plu % 5, 100});
    b.SetArticles(list);
    b.uniform.Seed(7);
    const FillResult r = b.Run(FillMode::Closures, "4", &b.uniform);
    QCOMPARE(int(r.end), int(FillEnd::Completed));
    QCOMPARE(r.done, 4);
    QCOMPARE(b.Count(107), readCommands);
    QCOMPARE(r.articleNumbers.size(), qMin(articles, 100));
    QCOMPARE(r.articleNumbers.last(), qMin(articles, 100) * 3);
    int sold = 0;
    qint32 highest = 0;
    for (const SimFrame& f : b.channel.Requests()) {
        // Both commands carry a sale, with or without the display; other requests have no article
        // to check.
        if (f.command != 52 && f.command != 58)
            continue;
        const qint32 plu = f.data.left(f.data.indexOf('*')).toInt();
        QVERIFY2(r.articleNumbers.contains(plu), f.data.constData());
        highest = qMax(highest, plu);
        ++sold;
    }
    // Each cycle sells at least once on a fiscal receipt and once on the storno receipt, so four
    // cycles give at least 8 sales.
    QVERIFY(sold >= 4 * 2);
    // The list is cut to 100 articles numbered 3 to 300, so its second half starts after 50 * 3 =
    // 150.
    if (articles > 100)
        QVERIFY(highest > 150); // the draws reach the second half of the list
    QCOMPARE(b.Count(69), 4);
    QCOMPARE(b.engine.FmRecordCount(), 4);
    QCOMPARE(b.clock.SleptMs(), 4 * 50);
}

void FillRunsTest::runsThatDoNotStart() {
    {
        FillBench b;
        // With no articles the first read already ends the list, and the run stops before it
        // reports itself as running.
        b.SetArticles({});
        b.cancel = true;
        const FillResult r = b.Run(FillMode::Closures, "5");
        QCOMPARE(int(r.end), int(FillEnd::NotStarted));
        QCOMPARE(b.Commands(), (QList<QByteArray>{"74", "107 F"}));
        QVERIFY(b.running.isEmpty());
        QVERIFY(b.hooks.errors.isEmpty()); // an empty list gives no message
    }
    {
        FillBench b;
        // The status request fails on the closed port, before the point where the run would clear
        // the cancel flag.
        b.link.ClosePort();
        b.cancel = true;
        const FillResult r = b.Run(FillMode::Resets, "5");
        QCOMPARE(int(r.end), int(FillEnd::StatusFailed));
        QVERIFY(b.running.isEmpty());
        QVERIFY(b.cancel); // untouched
        QCOMPARE(b.hooks.errors, QStringList{QStringLiteral("Serial port not open")});
    }
}

QTEST_GUILESS_MAIN(FillRunsTest)
#include "fill_runs_test.moc"
