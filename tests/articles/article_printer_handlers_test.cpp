// The Send, Read and Delete handlers with their controls, against the in-process printer.
#include "article_test_support.h"
#include "articles/art_grid.h"
#include "articles/art_table_model.h"
#include "articles/article_printer_handlers.h"
#include "support/sim_window_link.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// One request as it reached the printer, with the state of the Cancel button at that moment.
struct Seen {
    int command;
    QByteArray data;
    bool cancelOffered; // CancelBt enabled when the request went out
};

// The handlers with real controls around them, on a simulated link. Members are built in the order
// declared, so the table, label, button and grid must stay above the handlers that are given them;
// they are also destroyed after the handlers.
struct Fixture : SimWindowLink {
    ArtTableModel table;
    QLabel artCnt;
    QPushButton cancelBt;
    // The grid has no parent widget, so the unique_ptr is its sole owner.
    std::unique_ptr<QTableView> grid{CreateArtGrid(table, nullptr)};
    ArticlePrinterHandlers handlers{link, table,   prompts,   operators,
                                    run,  &artCnt, &cancelBt, grid.get()};
    QVector<Seen> seen;
    std::function<void(const SimFrame&)> onRequest = [](const SimFrame&) {};

    Fixture() {
        cancelBt.setEnabled(false);
        // As the main window wires it.
        QObject::connect(&cancelBt, &QPushButton::clicked, [this] { run.CancelRequested = true; });
        OnRequest([this](const SimFrame& f) {
            seen.push_back({f.command, f.data, cancelBt.isEnabled()});
        });
        // The lambda looks up onRequest at each call, so a test can assign its own function after
        // the fixture is built.
        OnRequest([this](const SimFrame& f) { onRequest(f); });
        FillExample(table);
        grid->show();
    }
    QStringList Commands() const { return CommandTexts(seen); }
    // Counts requests by the start of their data: "P" for articles sent, "D" for deletions.
    // Requests are counted whether or not the printer accepted them.
    int Articles(const QByteArray& prefix) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.data.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The PLU cells without the header row. A blank row shows up as one empty entry, not as an
    // empty list.
    QList<QByteArray> Plus() const {
        QList<QByteArray> plus;
        for (int r = 1; r < table.RowCount(); ++r)
            plus << table.Cell(ArtTableModel::PluCol, r);
        return plus;
    }
};

} // namespace

// Each test drives the handlers as the window would and then looks at four things: the requests
// sent, the prompts and beeps logged, the table, and the count label.
class ArticlePrinterHandlersTest : public QObject {
    Q_OBJECT
private slots:
    void sendAsksThePasswordAndCountsRows();
    void sendDeclinedSendsNothing();
    void sendTellsTheRefusedRowsOnceAtTheEnd();
    void sendRefusesAPasswordBreakingTheFields_data();
    void sendRefusesAPasswordBreakingTheFields();
    void sendListsImpossiblePrices();
    void sendCancelledAfterRowK();
    void stopAskedDuringTheStatusRequest();
    void readFillsTheTableAndCounts();
    void readCancelledAfterArticleK();
    void readLinkFailureEmptiesTheCount_data();
    void readLinkFailureEmptiesTheCount();
    void actionsWaitForTheOneUnderWay();
    void deleteKey_data();
    void deleteKey();
    void deleteTheOnlyRowLeavesTheHeader();
    void keysDuringSend();
};

void ArticlePrinterHandlersTest::sendAsksThePasswordAndCountsRows() {
    Fixture f;
    // PLU 0 is not sent, which makes the table row and the number of articles sent differ: the
    // last row is 4, with three articles sent.
    f.table.Grow(3, {"0", "\xC0", "1", "1.00", "0.000", "skipped"});
    f.table.Grow(4, {"7", "\xC3", "4", "3", "0.000", "Salt"});
    f.prompts.passwords << "4927";
    f.run.CancelRequested = true; // left over: the run starts afresh
    f.handlers.StoreMClick();
    QCOMPARE(f.Commands(),
             QStringList({"74", "107 P%C012,1,12.50,4927,Bread",
                          "107 P%C2345,2,0.99,4927,Milk, 1 l", "107 P%C37,4,3.00,4927,Salt"}));
    QCOMPARE(f.prompts.log, QStringList{"Password"});
    // Cancel is not offered during the status request, only from the first article on.
    QCOMPARE(f.seen[0].cancelOffered, false);
    for (int i = 1; i < f.seen.size(); ++i)
        QVERIFY(f.seen[i].cancelOffered);
    QVERIFY(!f.cancelBt.isEnabled());
    QCOMPARE(f.artCnt.text(), QStringLiteral("4")); // the row just sent
    QVERIFY(!f.link.QuietMode);
    QVERIFY(!f.run.Busy());
    // The printer holds prices in hundredths: the cell "3" goes out as 3.00 and is stored as 300.
    QCOMPARE(f.engine.FindArticle(7)->price, 300);
}

void ArticlePrinterHandlersTest::sendDeclinedSendsNothing() {
    Fixture f;
    f.artCnt.setText("17");
    // A null password makes the prompt count as declined; an empty but not null one would be an
    // accepted empty password. Send asks before its status request, so declining leaves the link
    // untouched.
    f.prompts.passwords << QByteArray();
    f.handlers.StoreMClick();
    QVERIFY(f.seen.isEmpty());
    QCOMPARE(f.prompts.log, QStringList{"Password"});
    QCOMPARE(f.artCnt.text(), QStringLiteral("17"));
    QVERIFY(!f.operators.DialogAccepted);
}

void ArticlePrinterHandlersTest::sendTellsTheRefusedRowsOnceAtTheEnd() {
    Fixture f;
    // With the wrong password the printer refuses both articles. The run still goes through to the
    // end, and the refusals are collected into one message instead of a status dialog for each
    // row.
    f.prompts.passwords << "1";
    f.handlers.StoreMClick();
    QCOMPARE(f.Articles("P"), 2);
    QCOMPARE(f.hooks.statusDialogs, 0);
    QCOMPARE(f.prompts.log,
             QStringList({"Password",
                          "Error: 2 articles were not programmed:\n"
                          "row 1 (PLU 12) was refused by the printer: Command not permited.\n"
                          "row 2 (PLU 345) was refused by the printer: Command not permited."}));
    QCOMPARE(f.artCnt.text(), QStringLiteral("2"));
}

// A typed password with a comma or a control byte: refused with a message, nothing sent.
void ArticlePrinterHandlersTest::sendRefusesAPasswordBreakingTheFields_data() {
    QTest::addColumn<QByteArray>("password");
    // The password is a field in the middle of the P text. With "ab,cd" the row for Bread would
    // read 12,1,12.50,ab,cd,Bread, that is, password "ab" and name "cd,Bread".
    QTest::newRow("comma") << QByteArray("ab,cd");
    QTest::newRow("control byte") << QByteArray("ab\x01"
                                                "cd");
}
void ArticlePrinterHandlersTest::sendRefusesAPasswordBreakingTheFields() {
    QFETCH(QByteArray, password);
    Fixture f;
    f.prompts.passwords << password;
    f.handlers.StoreMClick();
    QVERIFY(f.seen.isEmpty());
    // The prompt and the error message: the password is checked once it is typed, before the
    // status request.
    QCOMPARE(f.prompts.log.size(), 2);
    QVERIFY(f.prompts.log.at(1).startsWith("Error: The password typed holds a comma"));
}

// A price the printer cannot hold is listed with the rows not programmed, not sent as 0.00.
void ArticlePrinterHandlersTest::sendListsImpossiblePrices() {
    Fixture f;
    f.table.Grow(3, {"7", "\xC0", "1", "inf", "0.000", "Free?"});
    f.prompts.passwords << "4927";
    f.handlers.StoreMClick();
    QCOMPARE(f.Articles("P"), 2);
    QCOMPARE(f.prompts.log,
             QStringList({"Password", "Error: 1 article was not programmed:\n"
                                      "row 3 (PLU 7) was not sent: its price inf is none the "
                                      "printer can hold (0.00 to 9999999.99)."}));
}

void ArticlePrinterHandlersTest::sendCancelledAfterRowK() {
    Fixture f;
    for (int k = 1; k <= 6; ++k)
        f.table.Grow(k, {QByteArray::number(100 + k), "\xC0", "1", "1.00", "0.000", "A"});
    f.prompts.passwords << "4927";
    // The click comes while article 103 is on its way. That request is completed, so 103 is
    // programmed and the count shows 3; the stop takes effect before 104. A disabled button
    // ignores click(), so this also needs Cancel to be enabled by then.
    f.onRequest = [&](const SimFrame& frame) {
        // The literal is split after \xC0 because the digits of 103 would otherwise be taken into
        // the hex escape.
        if (frame.data.startsWith("P\xC0"
                                  "103,"))
            f.cancelBt.click();
    };
    f.handlers.StoreMClick();
    QCOMPARE(f.Articles("P"), 3);
    QCOMPARE(f.artCnt.text(), QStringLiteral("3"));
    QVERIFY(!f.cancelBt.isEnabled());
    QVERIFY(f.engine.FindArticle(103) && !f.engine.FindArticle(104));
}

// A stop asked while the status request is under way (the window being closed) is not lost.
void ArticlePrinterHandlersTest::stopAskedDuringTheStatusRequest() {
    Fixture f;
    f.prompts.passwords << "4927";
    // The flag is set directly because the Cancel button is still disabled during the status
    // request.
    f.onRequest = [&](const SimFrame& frame) {
        if (frame.command == 74)
            f.run.CancelRequested = true;
    };
    f.handlers.StoreMClick();
    // The flag is looked at after an article, not between the status request and the first one, so
    // one article still goes out.
    QCOMPARE(f.Articles("P"), 1);
    f.handlers.ReadfromPrinter1Click();
    QCOMPARE(f.table.RowCount(), 2);
    // The first two requests belong to the send. The read stores the article that F returned and
    // sends one N, whose answer is no longer added to the table.
    QCOMPARE(f.Commands().mid(2).join(' '), QStringLiteral("74 107 F 107 N"));
}

void ArticlePrinterHandlersTest::readFillsTheTableAndCounts() {
    Fixture f;
    f.handlers.ReadfromPrinter1Click();
    const int n = f.engine.Articles().size();
    QCOMPARE(f.table.RowCount(), n + 1);
    // The rows follow the order in which the printer lists its articles, and the two example rows
    // that were in the table are replaced.
    QCOMPARE(f.Plus(), (QList<QByteArray>{"1", "2", "3", "12", "345", "1001"}));
    QCOMPARE(f.artCnt.text(), QString::number(n));
    QVERIFY(!f.seen[0].cancelOffered && !f.seen[1].cancelOffered); // 74 and F
    QVERIFY(f.seen.last().cancelOffered);
    QVERIFY(!f.cancelBt.isEnabled());
    QVERIFY(f.prompts.log.isEmpty()); // no password to read

    // A printer without articles: one blank row, the count as it was.
    f.engine.ClearArticles();
    f.handlers.ReadfromPrinter1Click();
    QCOMPARE(DataRows(f.table), QList<QByteArray>{"|||||"});
    QCOMPARE(f.artCnt.text(), QString::number(n));
}

void ArticlePrinterHandlersTest::readCancelledAfterArticleK() {
    Fixture f;
    f.onRequest = [&](const SimFrame&) {
        // Four rows are the header and three articles. The table starts with three rows from the
        // example, so the condition cannot hold before the read has got that far.
        if (f.table.RowCount() == 4) // the "N" after article 3 is under way
            f.cancelBt.click();
    };
    f.handlers.ReadfromPrinter1Click();
    QCOMPARE(f.Plus(), (QList<QByteArray>{"1", "2", "3"}));
    QCOMPARE(f.artCnt.text(), QStringLiteral("3"));
    QVERIFY(!f.cancelBt.isEnabled());
}

void ArticlePrinterHandlersTest::readLinkFailureEmptiesTheCount_data() {
    QTest::addColumn<int>("silentAt"); // request that gets no answer; -1: the port is closed
    QTest::addColumn<QList<QByteArray>>("plus");
    // Requests count from 0: 74, F, N, N, N. F and the first two N bring articles 1 to 3, so
    // silence at request 4 leaves three rows.
    QTest::newRow("third N") << 4 << QList<QByteArray>{"1", "2", "3"};
    QTest::newRow("status request") << 0 << QList<QByteArray>{""};
    QTest::newRow("port closed") << -1 << QList<QByteArray>{""};
}

void ArticlePrinterHandlersTest::readLinkFailureEmptiesTheCount() {
    QFETCH(int, silentAt);
    QFETCH(QList<QByteArray>, plus);
    Fixture f;
    // The label starts with a text so that the empty text at the end shows it was cleared.
    f.artCnt.setText("2");
    if (silentAt < 0)
        f.link.ClosePort();
    int requests = 0;
    f.onRequest = [&](const SimFrame&) {
        // The counter also runs over repeated attempts, so the fault is added once. It stays in
        // force, and the retries go unanswered too.
        if (requests++ == silentAt)
            f.engine.AddFault(SimFaultKind::Silence, -1);
    };
    f.handlers.ReadfromPrinter1Click();
    // The rows read before the failure are kept. If the failure comes before the first article,
    // the example rows are already gone and one blank row remains.
    QCOMPARE(f.Plus(), plus);
    QCOMPARE(f.artCnt.text(), QString());
    QVERIFY(!f.cancelBt.isEnabled());
}

void ArticlePrinterHandlersTest::actionsWaitForTheOneUnderWay() {
    Fixture f;
    f.table.SetCurrentRow(1);
    {
        // The guard marks the run as busy for this block only, standing in for another action
        // under way. The three attempts must each beep and leave again before they prompt, send or
        // change the table.
        ActionGuard other(f.run);
        f.handlers.StoreMClick();
        f.handlers.ReadfromPrinter1Click();
        QTest::keyClick(f.grid.get(), Qt::Key_Delete);
    }
    QCOMPARE(f.prompts.log, QStringList({"Beep", "Beep", "Beep"}));
    QVERIFY(f.seen.isEmpty());
    QCOMPARE(f.table.RowCount(), 3);
}

void ArticlePrinterHandlersTest::deleteKey_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("password"); // null: the prompt is declined
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QList<QByteArray>>("plus");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("log");

    const QList<QByteArray> both = {"12", "345"};
    // After a deletion the row above becomes current: 2 gives 1, and in the next case 1 gives 0,
    // the header.
    QTest::newRow("second row") << 2 << int(Qt::Key_Delete) << 0 << QByteArray("4927")
                                << QStringList({"74", "107 D345,4927"}) << QList<QByteArray>{"12"}
                                << 1 << QStringList{"Password"};
    QTest::newRow("first row: the header becomes current")
        << 1 << int(Qt::Key_Delete) << 0 << QByteArray("4927")
        << QStringList({"74", "107 D12,4927"}) << QList<QByteArray>{"345"} << 0
        << QStringList{"Password"};
    QTest::newRow("shift and ctrl ignored")
        << 2 << int(Qt::Key_Delete) << int(Qt::ShiftModifier | Qt::ControlModifier)
        << QByteArray("4927") << QStringList({"74", "107 D345,4927"}) << QList<QByteArray>{"12"}
        << 1 << QStringList{"Password"};
    // An empty password is accepted by the prompt and sent, and it is the printer that refuses.
    // The row stays in the table because it is removed only after the printer has agreed.
    QTest::newRow("refused") << 2 << int(Qt::Key_Delete) << 0 << QByteArray("")
                             << QStringList({"74", "107 D345,"}) << both << 2
                             << QStringList({"Password", "Error: Can't delete article"});
    // Delete makes its status request before it asks for the password, so 74 goes out even when
    // the prompt is declined. Send does it the other way round.
    QTest::newRow("declined") << 2 << int(Qt::Key_Delete) << 0 << QByteArray() << QStringList{"74"}
                              << both << 2 << QStringList{"Password"};
    // A password that would change the fields of the D text goes nowhere.
    QTest::newRow("password with a comma")
        << 2 << int(Qt::Key_Delete) << 0 << QByteArray("49,27") << QStringList{"74"} << both << 2
        << QStringList({"Password", "Error: The password typed holds a comma or a control "
                                    "character, which would change the fields of the commands. "
                                    "Nothing was sent."});
    // Row 0 is the header and no article, so the key neither prompts nor sends.
    QTest::newRow("header row") << 0 << int(Qt::Key_Delete) << 0 << QByteArray("4927")
                                << QStringList() << both << 0 << QStringList();
    QTest::newRow("backspace") << 2 << int(Qt::Key_Backspace) << 0 << QByteArray("4927")
                               << QStringList() << both << 2 << QStringList();
    QTest::newRow("letter D") << 2 << int(Qt::Key_D) << 0 << QByteArray("4927") << QStringList()
                              << both << 2 << QStringList();
    QTest::newRow("insert") << 2 << int(Qt::Key_Insert) << 0 << QByteArray("4927") << QStringList()
                            << both << 2 << QStringList();
}

void ArticlePrinterHandlersTest::deleteKey() {
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, password);
    QFETCH(QStringList, commands);
    QFETCH(QList<QByteArray>, plus);
    QFETCH(int, current);
    QFETCH(QStringList, log);
    Fixture f;
    f.engine.AddArticle({345, 0xC2, 2, 99, 0, "Milk"});
    f.table.SetCurrentRow(row);
    f.prompts.passwords << password;
    // Keys other than Delete leave QuietMode as it is, set or clear.
    f.link.QuietMode = key != Qt::Key_Delete;
    QTest::keyClick(f.grid.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.Commands(), commands);
    QCOMPARE(f.Plus(), plus);
    QCOMPARE(f.table.CurrentRow(), current);
    QCOMPARE(f.prompts.log, log);
    QCOMPARE(f.link.QuietMode, key != Qt::Key_Delete);
    QCOMPARE(f.hooks.statusDialogs, 0);
    if (current == 0)
        QCOMPARE(f.table.SelectedPlu(), 0);
}

void ArticlePrinterHandlersTest::deleteTheOnlyRowLeavesTheHeader() {
    Fixture f;
    WriteArtHeader(f.table);
    f.table.Clear();
    f.table.Grow(1, {"12", "\xC0", "1", "12.50", "0.000", "Bread"});
    f.table.SetCurrentRow(1);
    // The second password is there so that a second prompt would be answered and its requests
    // would show up below.
    f.prompts.passwords << "4927"
                        << "4927";
    QTest::keyClick(f.grid.get(), Qt::Key_Delete);
    // Deleting the last article leaves the header alone, without the blank row that an empty read
    // or load puts in.
    QCOMPARE(f.table.RowCount(), 1);
    QCOMPARE(f.table.CurrentRow(), 0);
    QCOMPARE(f.table.Cell(0, 0), QByteArray("PLU"));
    f.seen.clear();
    QTest::keyClick(f.grid.get(), Qt::Key_Delete);
    QVERIFY(f.seen.isEmpty());
    QCOMPARE(f.table.RowCount(), 1);
}

void ArticlePrinterHandlersTest::keysDuringSend() {
    Fixture f;
    f.prompts.passwords << "4927";
    QList<bool> quietAfterKeys;
    f.onRequest = [&](const SimFrame& frame) {
        // The status request goes out before the link is quiet, so keys are pressed during the
        // article requests only.
        if (frame.command != 107)
            return;
        QTest::keyClick(f.grid.get(), Qt::Key_Down);
        QTest::keyClick(f.grid.get(), Qt::Key_Delete);
        quietAfterKeys << f.link.QuietMode;
    };
    f.handlers.StoreMClick();
    // Delete has to notice the busy run before it touches QuietMode. Clearing it here would let
    // the remaining articles of the send raise status dialogs.
    QCOMPARE(quietAfterKeys, (QList<bool>{true, true}));
    QCOMPARE(f.Articles("D"), 0);
    // One beep for each of the two articles, both from Delete; the Down key is silent.
    QCOMPARE(f.prompts.log, QStringList({"Password", "Beep", "Beep"}));
    QCOMPARE(f.table.RowCount(), 3);
}

QTEST_MAIN(ArticlePrinterHandlersTest)
#include "article_printer_handlers_test.moc"
