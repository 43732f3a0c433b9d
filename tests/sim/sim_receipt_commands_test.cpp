// The printer's receipts: opening, sales, transaction state, payment, closing.
#include "sim_test_support.h"

#include <QTest>

// commands() checks single commands, each on a fresh engine. The other two follow whole receipts
// on one engine, where a step depends on the state the previous ones left: open, sell, pay in
// full, close.
class SimReceiptCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void receiptFlow();
    void stornoAndChange();
};

// A prelude holds steps as decimal command code, colon and data, joined by "|". The rows separate
// two kinds of refusal: text that cannot be parsed gives Syntax, while well-formed text that the
// state, operator or article rules out gives NotPermitted.
void SimReceiptCommandsTest::commands_data() {
    AddCommandColumns();
    const QByteArray open = "48:1,4927,123,I";
    QTest::newRow("open") << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("1,4927,123,I")
                          << QByteArray() << int(None);
    QTest::newRow("open operator 13") << QByteArray() << int(Cmd::OpenStorno)
                                      << QByteArray("13,4927,123,I") << QByteArray() << int(None);
    QTest::newRow("open operator 14")
        << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("14,4927,123,I") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("open wrong password")
        << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("1,1111,123,I") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("open empty password")
        << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("1,,123,I") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("open twice") << open << int(Cmd::OpenReceipt) << QByteArray("1,4927,123,I")
                                << QByteArray() << int(NotPermitted);
    QTest::newRow("open bad text") << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("x,4927")
                                   << QByteArray() << int(Syntax);
    QTest::newRow("sale without receipt") << QByteArray() << int(Cmd::Sale) << QByteArray("1*1.000")
                                          << QByteArray() << int(NotPermitted);
    QTest::newRow("sale unknown article")
        << open << int(Cmd::Sale) << QByteArray("999*1.000") << QByteArray() << int(NotPermitted);
    QTest::newRow("sale without star")
        << open << int(Cmd::Sale) << QByteArray("1") << QByteArray() << int(Syntax);
    QTest::newRow("sale four decimals")
        << open << int(Cmd::SaleQuiet) << QByteArray("1*1.0000") << QByteArray() << int(Syntax);
    QTest::newRow("sale comma decimal")
        << open << int(Cmd::SaleQuiet) << QByteArray("1*1,5") << QByteArray() << int(Syntax);
    QTest::newRow("minus below zero")
        << open << int(Cmd::Sale) << QByteArray("-1*1.000") << QByteArray() << int(NotPermitted);
    // Article 12 costs 1250 hundredths, so this quantity comes to about 125,000,000,000
    // hundredths, more than 32 bits hold.
    QTest::newRow("sale overflow")
        << open << int(Cmd::Sale) << QByteArray("12*99999999.999") << QByteArray() << int(Overflow);
    // The fields are the open flag, the number of sales in four digits and the amount; T adds the
    // amount paid.
    QTest::newRow("state idle") << QByteArray() << int(Cmd::TransactionState) << QByteArray()
                                << QByteArray("0,0000,0") << int(None);
    QTest::newRow("state T idle") << QByteArray() << int(Cmd::TransactionState) << QByteArray("T")
                                  << QByteArray("0,0000,0,0") << int(None);
    QTest::newRow("state bad") << QByteArray() << int(Cmd::TransactionState) << QByteArray("X")
                               << QByteArray() << int(Syntax);
    QTest::newRow("pay without receipt")
        << QByteArray() << int(Cmd::Payment) << QByteArray("\tP1.00") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("pay bad letter")
        << open << int(Cmd::Payment) << QByteArray("\tX1.00") << QByteArray() << int(Syntax);
    QTest::newRow("pay bad amount")
        << open << int(Cmd::Payment) << QByteArray("\tP1.2.3") << QByteArray() << int(Syntax);
    QTest::newRow("close unpaid") << open + "|52:12*1.000" << int(Cmd::CloseReceipt) << QByteArray()
                                  << QByteArray() << int(NotPermitted);
    QTest::newRow("close without receipt") << QByteArray() << int(Cmd::CloseReceipt) << QByteArray()
                                           << QByteArray() << int(NotPermitted);
}

void SimReceiptCommandsTest::commands() {
    // A failed check inside CheckCommand returns only from there, so nothing that relies on its
    // success should follow it here.
    CheckCommand();
}

void SimReceiptCommandsTest::receiptFlow() {
    SimEngine e;
    SimAnswer a = e.Execute(Cmd::OpenReceipt, "1,4927,123,I");
    QCOMPARE(a.status[2] & 0x08, 0x08); // receipt open
    QVERIFY(RunAll(e, "52:1*1.500|58:12*0.333"));
    // 150 x 1.500 = 225; 1250 x 0.333 = 416.25 -> 416
    QCOMPARE(e.Execute(Cmd::TransactionState, "").data, QByteArray("1,0002,641"));
    QCOMPARE(e.Execute(Cmd::TransactionState, "T").data, QByteArray("1,0002,641,0"));
    // The display still ends with the 2.25 of the first sale, not the 4.16 of the second, which
    // was made with command 58.
    QCOMPARE(e.DisplayText().right(5), QByteArray(" 2.25"));
    // D carries what is still due: 641 - 500 = 141. That rest blocks closing, while the payment
    // already made blocks further sales.
    a = e.Execute(Cmd::Payment, "\tP5.00");
    QCOMPARE(a.data, QByteArray("D141"));
    QCOMPARE(Errors(e.Execute(Cmd::CloseReceipt, "")), int(NotPermitted));
    QCOMPARE(Errors(e.Execute(Cmd::Sale, "1*1.000")), int(NotPermitted)); // no sale once paying
    // Empty data pays exactly what is still due.
    QCOMPARE(e.Execute(Cmd::Payment, "").data, QByteArray("D0"));
    QCOMPARE(e.Execute(Cmd::TransactionState, "T").data, QByteArray("1,0002,641,641"));
    a = e.Execute(Cmd::CloseReceipt, "");
    QCOMPARE(Errors(a), int(None));
    QCOMPARE(a.status[2] & 0x08, 0);
    // Each article's amount lands in its own slot of the day totals: article 1 in slot 0, article
    // 12 in slot 3.
    QCOMPARE(e.DayTotals()[0], 225);
    QCOMPARE(e.DayTotals()[3], 416);
    QCOMPARE(e.ClosedReceipts(), 1);
    // Quantities are kept in thousandths: 1.500 becomes 1500.
    QCOMPARE(e.FindArticle(1)->soldQuantity, 1500);
    QCOMPARE(e.Execute(Cmd::TransactionState, "").data, QByteArray("0,0000,0"));
    // Half up: 499 x 0.001 gives 0, 500 x 0.001 gives 1.
    SimArticle cheap;
    cheap.plu = 77;
    cheap.price = 499;
    e.AddArticle(cheap);
    cheap.plu = 78;
    cheap.price = 500;
    e.AddArticle(cheap);
    QVERIFY(RunAll(e, "48:1,4927,123,I|52:77*0.001|52:78*0.001"));
    // 0 + 1 = 1; it would be 0 with both sales rounded down and 2 with both rounded up.
    QCOMPARE(e.Receipt().amount, 1);
}

void SimReceiptCommandsTest::stornoAndChange() {
    SimEngine e;
    // Two pieces minus one leave one: 2500 - 1250 = 1250. The minus sale passes because the
    // receipt already holds enough, unlike the empty one in commands_data().
    QVERIFY(RunAll(e, "85:2,4927,123,I|52:12*2|52:-12*1.000"));
    QVERIFY(e.Receipt().storno);
    QCOMPARE(e.Receipt().amount, 1250);
    // R carries the change: 2000 - 1250 = 750.
    QCOMPARE(e.Execute(Cmd::Payment, "\tC20.00").data, QByteArray("R750"));
    // The colon is needed even without data: RunAll takes the code from the text before it and
    // would otherwise pass "56" as the data.
    QVERIFY(RunAll(e, "56:"));
    // A storno receipt adds to its own totals and leaves the ordinary day totals at 0.
    QCOMPARE(e.DayStornoTotals()[3], 1250);
    QCOMPARE(e.DayTotals()[3], 0);
}

QTEST_GUILESS_MAIN(SimReceiptCommandsTest)
#include "sim_receipt_commands_test.moc"
