// The selling texts and the readings of the printer's answers.
#include "sales/sale_texts.h"

#include <QTest>

// Lets addColumn and QFETCH carry the enum inside a QVariant; without it the paymentAnswer table
// would not compile.
Q_DECLARE_METATYPE(PaymentAnswer::Kind)

class SaleTextsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot before openingText, then runs the test once for each row. Column
    // names and types must match the QFETCH lines exactly, as a mismatch shows only at run time.
    void openingText_data() {
        QTest::addColumn<int>("operatorNumber");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("start values") << 1 << QByteArray("4927") << QByteArray("1,4927,123,I");
        // An empty password still leaves its two commas, so 123 stays the third field.
        QTest::newRow("operator 07, no password") << 7 << QByteArray() << QByteArray("7,,123,I");
        // The password bytes must come through unchanged. The comma after \xE1 also ends the hex
        // escape; a digit there would be read as part of it.
        QTest::newRow("operator 13, Cyrillic") << 13 << QByteArray("\xC0\xE1") // Аб
                                               << QByteArray("13,\xC0\xE1,123,I");
    }
    void openingText() {
        QFETCH(int, operatorNumber);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, text);
        QCOMPARE(OpeningText(operatorNumber, password), text);
    }

    // A two-digit operator gives the longest text: 3 characters for "13,", 210 for the password
    // and 6 for ",123,I" make 219.
    void openingTextOfTheLongestPasswordFitsOneRequest() {
        QCOMPARE(OpeningText(13, QByteArray(MaxPasswordLength, '9')).size(), 219);
    }

    // The quantities need their f suffix: the column is float, and a double in a row would not
    // match it.
    void saleText_data() {
        QTest::addColumn<int>("plu");
        QTest::addColumn<float>("quantity");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("12 * 1.5") << 12 << 1.5f << QByteArray("12*1.500");
        QTest::newRow("one unit") << 12 << 1.0f << QByteArray("12*1.000");
        // The minus of a return goes before the PLU, and the quantity is written without a sign.
        QTest::newRow("7 * -2") << 7 << -2.0f << QByteArray("-7*2.000");
        QTest::newRow("zero") << 3 << 0.0f << QByteArray("3*0.000");
        // Negative zero is not less than zero, so it gets no minus. The next row is below zero and
        // keeps its minus, though its digits round to 0.000: the sign comes from the quantity
        // before rounding.
        QTest::newRow("negative zero") << 3 << -0.0f << QByteArray("3*0.000");
        QTest::newRow("below 0, rounds to 0") << 3 << -0.0004f << QByteArray("-3*0.000");
        QTest::newRow("0.1 in single precision") << 1 << 0.1f << QByteArray("1*0.100");
        // In single precision 0.0005 is held slightly above its decimal value, so it rounds up to
        // 0.001 and not down to 0.000.
        QTest::newRow("half a thousandth up") << 1 << 0.0005f << QByteArray("1*0.001");
        // Seven significant digits survive: 12345678.9 is held as 12345679.
        QTest::newRow("single precision")
            << 999999 << 12345678.9f << QByteArray("999999*12345679.000");
    }
    void saleText() {
        QFETCH(int, plu);
        QFETCH(float, quantity);
        QFETCH(QByteArray, text);
        QCOMPARE(SaleText(plu, quantity), text);
    }

    // The mode is an index that picks the letter after the tab: 0 P, 1 D, 2 C, 3 N. A mode outside
    // 0 to 3 gives an empty text, while an unreadable sum still gives a text, with 0.00.
    void paymentText_data() {
        QTest::addColumn<int>("payMode");
        QTest::addColumn<QByteArray>("sum");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cash") << 0 << QByteArray("12.5") << QByteArray("\tP12.50");
        QTest::newRow("card, blanks around") << 1 << QByteArray("  7 ") << QByteArray("\tD7.00");
        QTest::newRow("cheque, empty") << 2 << QByteArray() << QByteArray("\tC0.00");
        QTest::newRow("credit, no number") << 3 << QByteArray("abc") << QByteArray("\tN0.00");
        // Reading stops at the first character that cannot belong to the number, so a decimal
        // comma drops the cents: 5,30 becomes 5.00.
        QTest::newRow("leading number only") << 0 << QByteArray("5,30") << QByteArray("\tP5.00");
        // 0.125 is exact in binary, a true tie between 0.12 and 0.13. The even digit wins, so a
        // change to rounding halves up would fail here.
        QTest::newRow("rounded to cents") << 0 << QByteArray("0.125") << QByteArray("\tP0.12");
        QTest::newRow("outside the list") << 4 << QByteArray("1") << QByteArray();
        QTest::newRow("no choice") << -1 << QByteArray("1") << QByteArray();
    }
    void paymentText() {
        QFETCH(int, payMode);
        QFETCH(QByteArray, sum);
        QFETCH(QByteArray, text);
        QCOMPARE(PaymentText(payMode, sum), text);
    }

    // The width is a minimum, filled with blanks on the left: 750 at width 5 gives a blank and
    // 7.50. A longer text is not cut, as 9999999.99 takes ten characters at width 4.
    void amountText_data() {
        QTest::addColumn<double>("hundredths");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("750 as %5.2lf") << 750.0 << 5 << QByteArray(" 7.50");
        QTest::newRow("750 as %4.2lf") << 750.0 << 4 << QByteArray("7.50");
        QTest::newRow("0 as %5.2lf") << 0.0 << 5 << QByteArray(" 0.00");
        QTest::newRow("1234") << 1234.0 << 5 << QByteArray("12.34");
        QTest::newRow("largest amount") << 999999999.0 << 4 << QByteArray("9999999.99");
        QTest::newRow("negative") << -500.0 << 4 << QByteArray("-5.00");
    }
    void amountText() {
        QFETCH(double, hundredths);
        QFETCH(int, width);
        QFETCH(QByteArray, text);
        QCOMPARE(AmountText(hundredths, width), text);
    }

    // Both factors are single precision. Near 131072 neighbouring floats lie 1/64 apart, so .01
    // becomes .015625 and prints as .02.
    void linePriceText_data() {
        QTest::addColumn<float>("quantity");
        QTest::addColumn<float>("price");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("1.5 * 12.50") << 1.5f << 12.5f << QByteArray("18.75");
        QTest::newRow("3 * 0.1") << 3.0f << 0.1f << QByteArray("0.30");
        QTest::newRow("negative") << -2.0f << 1.25f << QByteArray("-2.50");
        // 131072.01 is held as 131072.015625 in single precision.
        QTest::newRow("single precision") << 1.0f << 131072.01f << QByteArray("131072.02");
    }
    void linePriceText() {
        QFETCH(float, quantity);
        QFETCH(float, price);
        QFETCH(QByteArray, text);
        QCOMPARE(LinePriceText(quantity, price), text);
    }

    // The amount is the number after the second comma; fields behind it are ignored. A zero amount
    // is a good reading, unlike a missing one.
    void receiptAmount_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("amount");
        QTest::newRow("open receipt") << QByteArray("1,0003,750") << true << 750.0;
        QTest::newRow("none open") << QByteArray("0,0000,0") << true << 0.0;
        QTest::newRow("more fields") << QByteArray("1,0003,1550,2000") << true << 1550.0;
        QTest::newRow("blank before") << QByteArray("1,0003, 12") << true << 12.0;
        QTest::newRow("one comma") << QByteArray("1,0003") << false << 0.0;
        QTest::newRow("nothing after") << QByteArray("1,0003,") << false << 0.0;
        QTest::newRow("no number after") << QByteArray("1,0003,x5") << false << 0.0;
        QTest::newRow("empty") << QByteArray() << false << 0.0;
    }
    void receiptAmount() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        QFETCH(double, amount);
        // No row expects -1, so it shows whether the variable was written: a failed reading must
        // leave the caller's value as it was.
        double got = -1;
        QCOMPARE(ReadReceiptAmount(answer, got), read);
        if (read)
            QCOMPARE(got, amount);
        else
            QCOMPARE(got, -1.0);
    }

    // Here the position counts: flag, comma, four-digit count and comma take seven characters, and
    // the amount starts at the eighth. Both numbers must be present for the reading to succeed.
    void tenderState_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("tendered");
        QTest::newRow("from the eighth character")
            << QByteArray("1,0003,1550,2000") << true << qint64(1550) << qint64(2000);
        QTest::newRow("none open") << QByteArray("0,0000,0,0") << true << qint64(0) << qint64(0);
        QTest::newRow("more after")
            << QByteArray("1,0001,1000,1500,7") << true << qint64(1000) << qint64(1500);
        QTest::newRow("no tendered")
            << QByteArray("1,0001,1234") << false << qint64(0) << qint64(0);
        QTest::newRow("empty tendered")
            << QByteArray("1,0001,1234,") << false << qint64(0) << qint64(0);
        QTest::newRow("no amount") << QByteArray("1,0001,,5") << false << qint64(0) << qint64(0);
        QTest::newRow("seven characters")
            << QByteArray("1,0001,") << false << qint64(0) << qint64(0);
        // With five digits the eighth character is the comma itself, so no amount starts there.
        QTest::newRow("count of five digits")
            << QByteArray("1,00001,1234,0") << false << qint64(0) << qint64(0);
        // With three digits the eighth character is the 2 of 1234. Reading on from there would
        // yield a believable 234, so the answer has to be refused.
        QTest::newRow("count of three digits")
            << QByteArray("1,001,1234,0") << false << qint64(0) << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0);
    }
    void tenderState() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        QFETCH(qint64, amount);
        QFETCH(qint64, tendered);
        // Neither variable may change on failure, even where the amount alone was readable, as in
        // "1,0001,1234".
        qint64 a = -1, t = -1;
        QCOMPARE(ReadTenderState(answer, a, t), read);
        QCOMPARE(a, read ? amount : -1);
        QCOMPARE(t, read ? tendered : -1);
    }

    // The first letter, in upper case, decides the kind and the number after it refines it: D with
    // 0 is paid exactly, D with 250 leaves 250 due. Only change and exact payment count as
    // complete.
    void paymentAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<PaymentAnswer::Kind>("kind");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("complete");
        QTest::newRow("R 150") << QByteArray("R150") << PaymentAnswer::Change << qint64(150)
                               << true;
        QTest::newRow("D 0") << QByteArray("D0") << PaymentAnswer::PaidExactly << qint64(0) << true;
        QTest::newRow("D 250") << QByteArray("D250") << PaymentAnswer::AmountDue << qint64(250)
                               << false;
        QTest::newRow("other letter")
            << QByteArray("F") << PaymentAnswer::Refused << qint64(0) << false;
        QTest::newRow("lower case")
            << QByteArray("r150") << PaymentAnswer::Refused << qint64(0) << false;
        QTest::newRow("empty") << QByteArray() << PaymentAnswer::Refused << qint64(0) << false;
        // A known letter without a number is unreadable, not refused, so callers can tell a
        // garbled answer from a refusal.
        QTest::newRow("R without number")
            << QByteArray("R") << PaymentAnswer::Unreadable << qint64(0) << false;
        QTest::newRow("D without number")
            << QByteArray("Dx") << PaymentAnswer::Unreadable << qint64(0) << false;
    }
    void paymentAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(PaymentAnswer::Kind, kind);
        QFETCH(qint64, number);
        QFETCH(bool, complete);
        const PaymentAnswer read = ReadPaymentAnswer(answer);
        QCOMPARE(read.kind, kind);
        QCOMPARE(read.number, number);
        QCOMPARE(read.Complete(), complete);
    }
};

// Supplies main(), so these tests form a program of their own. The moc include has to follow the
// class, since a Q_OBJECT class defined in a .cpp file needs its generated code here.
QTEST_MAIN(SaleTextsTest)
#include "sale_texts_test.moc"
