/*
 * Pins down the arithmetic and the exact texts of a test-sales run: line amounts and contained VAT
 * with their rounding, sale and log texts, and the reading of comma-separated VAT-rate and article
 * answers. Every test but logLayout has a _data slot that Qt Test runs first to fill a table; the
 * test then runs once per row and fetches the columns by name. Money is counted in hundredths and
 * quantities in thousandths. The class has no fields, so no test depends on another having run.
 */
#include "sales/sales_run_texts.h"

#include <QTest>

class SalesRunTextsTest : public QObject {
    Q_OBJECT
private slots:
    void lineAmount_data();
    void lineAmount();
    void containedVat_data();
    void containedVat();
    void saleText_data();
    void saleText();
    void logColumn_data();
    void logColumn();
    void logLayout();
    void vatRates_data();
    void vatRates();
    void articleRecord_data();
    void articleRecord();
};

void SalesRunTextsTest::lineAmount_data() {
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("amount");
    // A quantity of 1000 is one unit, so the product is divided by 1000: 1000 * 150 / 1000 = 150.
    // The casts matter, because a value must have exactly its column's type and a bare 150 would
    // be an int.
    QTest::newRow("1000 x 150") << qint64(1000) << qint64(150) << qint64(150);
    QTest::newRow("1 x 499 rounds down") << qint64(1) << qint64(499) << qint64(0);
    QTest::newRow("1 x 500 rounds up") << qint64(1) << qint64(500) << qint64(1);
    // The product 9998999990001 and the rounded amount both need more than 32 bits, so narrowing
    // either to int fails here.
    QTest::newRow("largest line") << qint64(9999) << qint64(999999999) << qint64(9998999990);
}

void SalesRunTextsTest::lineAmount() {
    QFETCH(qint64, quantity);
    QFETCH(qint64, price);
    QFETCH(qint64, amount);
    QCOMPARE(LineAmount(quantity, price), amount);
}

void SalesRunTextsTest::containedVat_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("vat");
    QTest::newRow("120 at 20") << qint64(120) << 20 << qint64(20);
    // The VAT is already inside the amount: amount * rate / (100 + rate). 103 * 20 = 2060, and
    // 2060 / 120 is 17 remainder 20, less than half of 120, so it is dropped.
    QTest::newRow("103 at 20, remainder 20") << qint64(103) << 20 << qint64(17);
    // 2140 / 120 is 17 remainder 100, more than half of the divisor, so the result goes up to 18.
    QTest::newRow("107 at 20, remainder 100") << qint64(107) << 20 << qint64(18);
    QTest::newRow("3 at 20, half rounds up") << qint64(3) << 20 << qint64(1);
    QTest::newRow("1 at 20") << qint64(1) << 20 << qint64(0);
    QTest::newRow("rate 0") << qint64(123456) << 0 << qint64(0);
    QTest::newRow("a day's sums") << qint64(100000000000) << 100 << qint64(50000000000);
}

void SalesRunTextsTest::containedVat() {
    QFETCH(qint64, amount);
    QFETCH(int, rate);
    QFETCH(qint64, vat);
    QCOMPARE(ContainedVat(amount, rate), vat);
}

void SalesRunTextsTest::saleText_data() {
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QByteArray>("text");
    // The three decimals keep their leading zeros: 7 thousandths must read 0.007, not 0.7.
    QTest::newRow("7") << qint64(7) << QByteArray("5*0.007");
    QTest::newRow("987") << qint64(987) << QByteArray("5*0.987");
    QTest::newRow("9999") << qint64(9999) << QByteArray("5*9.999");
    QTest::newRow("1000") << qint64(1000) << QByteArray("5*1.000");
}

void SalesRunTextsTest::saleText() {
    QFETCH(qint64, quantity);
    QFETCH(QByteArray, text);
    QCOMPARE(TestSaleText(5, quantity), text);
}

void SalesRunTextsTest::logColumn_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QByteArray>("column");
    // A column is one blank, the whole part padded to 13 places, a point and two decimals, 17
    // characters in all.
    QTest::newRow("750") << qint64(750) << QByteArray("             7.50");
    QTest::newRow("0") << qint64(0) << QByteArray("             0.00");
    QTest::newRow("5") << qint64(5) << QByteArray("             0.05");
    // The whole part has 15 digits here. The column grows to 19 characters instead of cutting
    // digits, and the leading blank still parts it from its neighbour.
    QTest::newRow("wider than 13")
        << qint64(12345678901234567) << QByteArray(" 123456789012345.67");
}

void SalesRunTextsTest::logColumn() {
    QFETCH(qint64, amount);
    QFETCH(QByteArray, column);
    QCOMPARE(LogColumn(amount), column);
    // The width may exceed 17 but never fall below it, or the columns of a log line would no
    // longer align.
    QCOMPARE(LogColumn(amount).size(), qMax(17, int(column.size())));
}

void SalesRunTextsTest::logLayout() {
    const GroupAmounts receipt = {750, 0, 1, 100, 0};
    const QByteArray zero = "             0.00";
    QCOMPARE(LogReceiptLine(receipt), "             7.50" + zero + "             0.01" +
                                          "             1.00" + zero + "\r\n");
    // Each section gets its one non-zero amount in a different group, so swapped sections or
    // shifted columns change the text.
    TestSalesSums sums;
    sums.grandTotals = {100, 0, 0, 0, 0};
    sums.grandVat = {0, 200, 0, 0, 0};
    sums.stornoTotals = {0, 0, 300, 0, 0};
    sums.stornoVat = {0, 0, 0, 400, 0};
    const QByteArray text = LogSumSections(sums);
    QByteArray expected = "Grand Totals:\r\n             1.00" + zero + zero + zero + zero +
                          "\r\nVAT:\r\n" + zero + "             2.00" + zero + zero + zero +
                          "\r\nGrand Totals (Storno):\r\n" + zero + zero + "             3.00" +
                          zero + zero + "\r\nVAT (Storno):\r\n" + zero + zero + zero +
                          "             4.00" + zero;
    QCOMPARE(text, expected);
    QVERIFY(!text.endsWith('\n'));
    QCOMPARE(ClosureText("4927"), QByteArray("4927,A"));
    QCOMPARE(ReceiptProgressText(7, 500), QByteArray("Receipt 7 from 500"));
}

void SalesRunTextsTest::vatRates_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("rates");
    // Four rates are read and the fifth is filled in as 0.
    QTest::newRow("four") << QByteArray("20,9,5,0") << true << QList<int>{20, 9, 5, 0, 0};
    QTest::newRow("more after them")
        << QByteArray("18,10,7,3,0,extra") << true << QList<int>{18, 10, 7, 3, 0};
    QTest::newRow("blanks before numbers")
        << QByteArray(" 20, 9,5,0") << true << QList<int>{20, 9, 5, 0, 0};
    QTest::newRow("three") << QByteArray("20,9,5") << false << QList<int>{};
    QTest::newRow("empty") << QByteArray() << false << QList<int>{};
    QTest::newRow("not numbers") << QByteArray("A,B,C,D") << false << QList<int>{};
    // A blank is accepted before a number but not after it, unlike in the row above that has
    // leading blanks.
    QTest::newRow("blank before comma") << QByteArray("20 ,9,5,0") << false << QList<int>{};
    QTest::newRow("negative") << QByteArray("20,9,-5,0") << false << QList<int>{};
    QTest::newRow("beyond 100") << QByteArray("20,9,5,101") << false << QList<int>{};
}

void SalesRunTextsTest::vatRates() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, read);
    QFETCH(QList<int>, rates);
    // No valid rate is -1, so the prefill shows both that the fifth rate is really written and
    // that a refused answer stores nothing.
    TaxRateList got = {-1, -1, -1, -1, -1};
    QCOMPARE(ReadVatRates(answer, got), read);
    if (read) {
        QCOMPARE(QList<int>(got.begin(), got.end()), rates);
        QCOMPARE(ContainedVat(1000, got[4]), qint64(0)); // group 4 never carries VAT
    } else {
        // Rows such as 20,9,5,101 begin with good rates; storing them one by one while reading
        // would leave 20 here.
        QCOMPARE(got[0], -1); // untouched
    }
}

void SalesRunTextsTest::articleRecord_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("reading");
    QTest::addColumn<int>("plu");
    QTest::addColumn<int>("group");
    QTest::addColumn<qint64>("price");
    const int read = int(ArticleReading::Read);
    const int bad = int(ArticleReading::BadRecord);
    const int letter = int(ArticleReading::BadTaxLetter);
    // The second field is the number, the third the tax letter and the fifth the price. Letters
    // 0xC0 to 0xC4 give groups 0 to 4, so 0xC3 is group 3, and 12.50 becomes 1250.
    QTest::newRow("record") << QByteArray("P,12,\xC3,3,12.50,1.000,0,0,0,Coffee") << read << 12 << 3
                            << qint64(1250);
    QTest::newRow("first letter") << QByteArray("P,7,\xC0,1,0.05,0.000,0,0,0,Bag") << read << 7 << 0
                                  << qint64(5);
    QTest::newRow("last letter") << QByteArray("P,345,\xC4,5,7.00,0.000,0,0,0,") << read << 345 << 4
                                 << qint64(700);
    QTest::newRow("price without point")
        << QByteArray("P,8,\xC1,1,3") << read << 8 << 1 << qint64(300);
    QTest::newRow("letter beyond the five")
        << QByteArray("P,9,\xC5,1,1.00,0.000,0,0,0,X") << letter << 0 << 0 << qint64(0);
    // In Windows-1251 the letter 0xC0 looks just like this Latin A, but only the Cyrillic byte is
    // a tax letter.
    QTest::newRow("latin letter") << QByteArray("P,9,A,1,1.00,0.000,0,0,0,X") << letter << 0 << 0
                                  << qint64(0);
    QTest::newRow("cut short") << QByteArray("P,9,\xC0") << bad << 0 << 0 << qint64(0);
    QTest::newRow("no price") << QByteArray("P,9,\xC0,1,") << bad << 0 << 0 << qint64(0);
    QTest::newRow("huge price") << QByteArray("P,9,\xC0,1,99999999999999.00") << bad << 0 << 0
                                << qint64(0);
    // A point with no digits after it counts as no cents: 3. is 300, the same as a plain 3.
    QTest::newRow("point, nothing after")
        << QByteArray("P,8,\xC1,1,3.,0.000") << read << 8 << 1 << qint64(300);
    QTest::newRow("cents of 10 digits")
        << QByteArray("P,8,\xC1,1,10.4413000044") << bad << 0 << 0 << qint64(0);
    QTest::newRow("cents of 19 digits, beyond reading")
        << QByteArray("P,12,\xC1,41,10.4413000044130000000 ") << bad << 0 << 0 << qint64(0);
}

void SalesRunTextsTest::articleRecord() {
    QFETCH(QByteArray, answer);
    QFETCH(int, reading);
    QFETCH(int, plu);
    QFETCH(int, group);
    QFETCH(qint64, price);
    TestArticle article;
    QCOMPARE(int(ReadTestArticle(answer, article)), reading);
    // A refused record is judged by its reading alone; the zeros in those rows only fill the
    // columns.
    if (reading == int(ArticleReading::Read)) {
        QCOMPARE(article.plu, plu);
        QCOMPARE(article.taxGroup, group);
        QCOMPARE(article.price, price);
    }
}

QTEST_APPLESS_MAIN(SalesRunTextsTest)
#include "sales_run_texts_test.moc"
