// The data texts of the article command and the reading of its article records.
#include "articles/art_table_model.h"
#include "articles/article_texts.h"

#include <QTest>

using Row = ArtTableModel::Row;
// addColumn and QFETCH carry a Row inside a QVariant, so the type is declared as a metatype before
// the first table that uses it.
Q_DECLARE_METATYPE(Row)

class ArticleTextsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the functions by name: it calls programText_data() once to fill the table,
    // then programText() once for each row. The slot and its _data partner must be renamed
    // together, or the test runs without its rows.
    void programText_data();
    void programText();
    void deleteText_data();
    void deleteText();
    void recordRow_data();
    void recordRow();
};

// An empty expected text means that the article must be refused; programText() derives the
// expected fault from that and from the row's tag.
void ArticleTextsTest::programText_data() {
    QTest::addColumn<Row>("cells");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("text");

    // The cells are PLU, tax letter, group, price, quantity and name. The text is built as P, the
    // tax byte, PLU, group, price, password and name, so the quantity does not appear in it.
    const Row bread = {"12", "\xC0", "1", "12.50", "0.000", "Bread"};
    QTest::newRow("empty password keeps its commas") << bread << QByteArray()
                                                     << QByteArray("P\xC0"
                                                                   "12,1,12.50,,Bread");
    // The literal is split after \xC0 because a hexadecimal escape takes in all hexadecimal digits
    // that follow it; unsplit, the 12 of the PLU would become part of the escape.
    QTest::newRow("typed password") << bread << QByteArray("4927")
                                    << QByteArray("P\xC0"
                                                  "12,1,12.50,4927,Bread");
    // Numbers are read from the start of the cell and written anew: " 00012x" gives 12, "07" gives
    // 7 and "1e2" gives 100.00. Only the first byte of the tax cell is used. The comma in the name
    // needs no quoting, since the name is the last field.
    QTest::newRow("readings, no padding")
        << Row{" 00012x", "\xC4tail", "07", "1e2", "", "Milk, 1 l"} << QByteArray("1")
        << QByteArray("P\xC4"
                      "12,7,100.00,1,Milk, 1 l");
    // The comma before the name stays even when the name is empty, so the number of fields does
    // not change.
    QTest::newRow("small and negative numbers")
        << Row{"-5", "\xC2", "-3", "0.5", "", ""} << QByteArray("x")
        << QByteArray("P\xC2-5,-3,0.50,x,");
    QTest::newRow("price as the cell holds it")
        << Row{"345", "\xC1", "2", "131072.02", "", "\xCC\xEE\xEB\xEE\xEA\xEE"} << QByteArray()
        << QByteArray("P\xC1"
                      "345,2,131072.02,,\xCC\xEE\xEB\xEE\xEA\xEE");
    // A price cell without any number is sent as 0.00, unlike "nan" or "inf" below, which are
    // refused.
    QTest::newRow("price text without a number")
        << Row{"9", "\xC3", "", "abc", "", "X"} << QByteArray()
        << QByteArray("P\xC3"
                      "9,0,0.00,,X");
    // Minus zero is not below zero, so it is accepted, but it must be written without its sign.
    QTest::newRow("negative zero price") << Row{"9", "\xC3", "", "-0.00", "", "X"} << QByteArray()
                                         << QByteArray("P\xC3"
                                                       "9,0,0.00,,X");
    // This needs more than single precision: a float would round 9999999.99 to 10000000, which the
    // list below expects to be refused.
    QTest::newRow("largest price") << Row{"9", "\xC3", "", "9999999.99", "", "X"} << QByteArray()
                                   << QByteArray("P\xC3"
                                                 "9,0,9999999.99,,X");
    // Prices the printer's field cannot hold are never sent as another price (0.00 above all).
    for (const char* price :
         {"inf", "-inf", "nan", "NaN", "1e300", "10000000.00", "-0.01", "-1.50"})
        QTest::newRow(qPrintable(QStringLiteral("impossible price %1").arg(price)))
            << Row{"9", "\xC3", "", price, "", "X"} << QByteArray() << QByteArray();
    // From here on the refusal must carry a fault other than Price, because these tags lack the
    // "impossible price" prefix.
    QTest::newRow("PLU 0") << Row{"0", "\xC0", "1", "1.00", "", "X"} << QByteArray()
                           << QByteArray();
    // A PLU cell without digits is refused just as the number 0 is.
    QTest::newRow("PLU text") << Row{"PLU", "\xC0", "1", "1.00", "", "X"} << QByteArray()
                              << QByteArray();
    // The tax cell must begin with a letter byte such as the 0xC0 to 0xC4 of the rows above; the
    // digit, the empty cell and the Latin A (0x41) are all refused.
    QTest::newRow("tax digit") << Row{"5", "1", "1", "1.00", "", "X"} << QByteArray()
                               << QByteArray();
    QTest::newRow("tax empty") << Row{"5", "", "1", "1.00", "", "X"} << QByteArray()
                               << QByteArray();
    QTest::newRow("tax Latin") << Row{"5", "A", "1", "1.00", "", "X"} << QByteArray()
                               << QByteArray();
}

// The cells go into row 1 of a fresh model, since row 0 is not a data row.
void ArticleTextsTest::programText() {
    QFETCH(Row, cells);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, text);
    ArtTableModel table;
    table.Grow(1, cells);
    // Starting from None makes a refusal prove itself: if the call returned an empty text without
    // setting the fault, the last comparison would fail.
    ArticleTextFault fault = ArticleTextFault::None;
    QCOMPARE(ArticleProgramText(table, 1, password, &fault), text);
    // The row's tag decides whether a price fault is expected, so a new row with a refused price
    // must have a tag that starts with these words.
    const bool badPrice = QByteArray(QTest::currentDataTag()).startsWith("impossible price");
    QCOMPARE(fault == ArticleTextFault::Price, badPrice);
    // The fault and the text must agree both ways: a text comes without a fault, and an empty text
    // comes with one.
    QCOMPARE(fault == ArticleTextFault::None, !text.isEmpty());
}

// The comma after the PLU stays when the password is empty, as it does in the program text.
void ArticleTextsTest::deleteText_data() {
    QTest::addColumn<int>("plu");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty password") << 12 << QByteArray() << QByteArray("D12,");
    QTest::newRow("password") << 12 << QByteArray("4927") << QByteArray("D12,4927");
    QTest::newRow("six digits") << 123456 << QByteArray("1") << QByteArray("D123456,1");
}

void ArticleTextsTest::deleteText() {
    QFETCH(int, plu);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, text);
    QCOMPARE(ArticleDeleteText(plu, password), text);
}

// A record holds P, one separator byte, PLU, tax, group, price, quantity, three fields that the
// row leaves out, and the name.
void ArticleTextsTest::recordRow_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<Row>("row");
    // PLU, price and quantity are written anew (00012 as 12, 12.5 as 12.50, 1.5 as 1.500), while
    // tax and group keep their text.
    QTest::newRow("PLU read, group as it came")
        << QByteArray("P,00012,\xC0,07,12.5,1.5,0,0,0,Bread")
        << Row{"12", "\xC0", "07", "12.50", "1.500", "Bread"};
    // The name is everything after the ninth comma, so its own commas belong to it and must not
    // split it.
    QTest::newRow("name with commas")
        << QByteArray("P,345,\xC2,2,0.99,0.000,1,2,3,\xCC\xEE\xEB\xEE\xEA\xEE, 1 \xEB, fresh")
        << Row{"345", "\xC2", "2", "0.99", "0.000", "\xCC\xEE\xEB\xEE\xEA\xEE, 1 \xEB, fresh"};
    QTest::newRow("ends after the quantity")
        << QByteArray("P,5,\xC1,1,2.00,0.000") << Row{"5", "\xC1", "1", "2.00", "0.000", ""};
    // Fields missing at the end take defaults: the quantity becomes 0.000 and the name stays
    // empty.
    QTest::newRow("ends after the price")
        << QByteArray("P,5,\xC1,1,2.00") << Row{"5", "\xC1", "1", "2.00", "0.000", ""};
    QTest::newRow("empty name") << QByteArray("P,1,\xC0,1,1.00,0.000,0,0,0,")
                                << Row{"1", "\xC0", "1", "1.00", "0.000", ""};
    QTest::newRow("P alone") << QByteArray("P") << Row{"0", "", "", "0.00", "0.000", ""};
    // The PLU begins at byte 2, so an X where the comma usually stands changes nothing. The fields
    // a, b and c do not reach the row.
    QTest::newRow("byte 1 skipped whatever it is")
        << QByteArray("PX12,\xC3,3,1,2,a,b,c,Tea")
        << Row{"12", "\xC3", "3", "1.00", "2.000", "Tea"};
    // Near 131072 single-precision values lie 1/64 apart, so 131072.01 becomes 131072.015625 and
    // is written as 131072.02.
    QTest::newRow("single precision") << QByteArray("P,7,\xC4,1,131072.01,0.0005,0,0,0,X")
                                      << Row{"7", "\xC4", "1", "131072.02", "0.001", "X"};
    // Reading a record does not judge it: a tax cell of 3, which ArticleProgramText would refuse,
    // is taken over, and so is a negative quantity.
    QTest::newRow("tax not a letter, fields as they came")
        << QByteArray("P,8,3,x1,1.999,-1,0,0,0,Y") << Row{"8", "3", "x1", "2.00", "-1.000", "Y"};
}

void ArticleTextsTest::recordRow() {
    QFETCH(QByteArray, record);
    QFETCH(Row, row);
    const Row got = ArticleRowOfRecord(record);
    // Comparing cell by cell lets a failure show the two byte strings that differ.
    for (int c = 0; c < ArtTableModel::Columns; ++c)
        QCOMPARE(got[c], row[c]);
}

// This macro defines main(), so this test is an executable of its own. The moc file is included
// after the class because Q_OBJECT stands in a source file.
QTEST_MAIN(ArticleTextsTest)
#include "article_texts_test.moc"
