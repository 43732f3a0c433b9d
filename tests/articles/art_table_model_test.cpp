/*
 * Checks the article table without a view: which rows exist, which one is current and what the
 * current row yields as PLU and price. Row 0 is the header and data starts at row 1, so RowCount()
 * is one more than the number of data rows. Most cases fill a table with Grow(), move the current
 * row and then clear, delete or shrink, because each of these must leave the current row inside
 * the table. The last cases cover how cell text turns into numbers and tax groups.
 */
#include "articles/art_table_model.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The name repeats the PLU, so a row can still be recognised after it has moved. The tax byte 0xC0
// stands for group 1.
ArtTableModel::Row Article(const QByteArray& plu, const QByteArray& price = "1.00") {
    return {plu, "\xC0", "1", price, "0.000", "Name " + plu};
}

// A table of `rows` data rows with PLUs 1..rows.
void Fill(ArtTableModel& table, int rows) {
    // Clear() leaves one blank row, which Grow(1) overwrites, so the table ends with rows + 1 rows
    // including the header.
    table.Clear();
    for (int k = 1; k <= rows; ++k)
        table.Grow(k, Article(QByteArray::number(k)));
}

} // namespace

class ArtTableModelTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithOneBlankRow() {
        ArtTableModel table;
        // The header and one blank row. The blank row is current, and its empty PLU cell reads as
        // 0.
        QCOMPARE(table.RowCount(), 2);
        QCOMPARE(table.CurrentRow(), 1);
        for (int c = 0; c < ArtTableModel::Columns; ++c)
            QVERIFY(table.Cell(c, 1).isEmpty());
        QCOMPARE(table.SelectedPlu(), 0);
    }

    void clearMovesCurrentRowOnlyFromBeyondRowOne_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("after");
        QTest::newRow("last of five") << 5 << 5 << 1;
        QTest::newRow("row two") << 3 << 2 << 1;
        QTest::newRow("row one") << 3 << 1 << 1;
        // A current header stays current: Clear() does not move the selection down to the blank
        // row.
        QTest::newRow("header") << 3 << 0 << 0;
    }
    void clearMovesCurrentRowOnlyFromBeyondRowOne() {
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(int, after);
        ArtTableModel table;
        Fill(table, rows);
        table.SetCurrentRow(current);
        table.Clear();
        QCOMPARE(table.RowCount(), 2);
        QVERIFY(table.Cell(ArtTableModel::PluCol, 1).isEmpty());
        QCOMPARE(table.CurrentRow(), after);
    }

    void growSetsRowKAndKeepsCurrentRow() {
        ArtTableModel table;
        table.SetHeader({"PLU", "Tax", "Group", "Price", "Quantity", "Name"});
        table.SetCurrentRow(0);
        table.Grow(1, Article("7"));
        QCOMPARE(table.RowCount(), 2);
        QCOMPARE(table.Cell(ArtTableModel::PluCol, 1), QByteArray("7"));
        // Growing past the end fills the gap with blank rows: k = 3 on a table of two rows gives
        // four, with row 2 empty. The header and the current row stay as they were.
        table.Grow(3, Article("9"));
        QCOMPARE(table.RowCount(), 4);
        QVERIFY(table.Cell(ArtTableModel::PluCol, 2).isEmpty());
        QCOMPARE(table.Cell(ArtTableModel::NameCol, 3), QByteArray("Name 9"));
        QCOMPARE(table.Cell(ArtTableModel::PluCol, 0), QByteArray("PLU"));
        QCOMPARE(table.CurrentRow(), 0);
    }

    void deleteRowMovesRowsUpAndSelectsTheRowAbove() {
        ArtTableModel table;
        Fill(table, 3);
        table.SetCurrentRow(2);
        // Created after SetCurrentRow(2), so it counts only the signal from the deletion: exactly
        // one, carrying the new row 1.
        QSignalSpy current(&table, &ArtTableModel::CurrentRowChanged);
        table.DeleteRow(2);
        QCOMPARE(table.RowCount(), 3);
        QCOMPARE(table.Cell(ArtTableModel::PluCol, 1), QByteArray("1"));
        QCOMPARE(table.Cell(ArtTableModel::PluCol, 2), QByteArray("3"));
        QCOMPARE(table.CurrentRow(), 1);
        QCOMPARE(current.size(), 1);
        QCOMPARE(current.first().first().toInt(), 1);
    }

    void deletingFirstRowMakesHeaderCurrent() {
        ArtTableModel table;
        Fill(table, 2);
        // The row above row 1 is the header, so it becomes current, and PLU and price then read as
        // 0.
        table.DeleteRow(1);
        QCOMPARE(table.CurrentRow(), 0);
        QCOMPARE(table.SelectedPlu(), 0);
        QCOMPARE(table.SelectedPrice(), 0.0);
        // Clear and Grow leave the header current until the user selects a row.
        table.Clear();
        table.Grow(1, Article("5"));
        QCOMPARE(table.CurrentRow(), 0);
        QCOMPARE(table.SelectedPlu(), 0);
    }

    void headerOnlyState() {
        ArtTableModel table;
        WriteHeader(table);
        Fill(table, 1);
        table.DeleteRow(1);
        QCOMPARE(table.RowCount(), 1);
        QCOMPARE(table.CurrentRow(), 0);
        QCOMPARE(table.Cell(ArtTableModel::PluCol, 0), QByteArray("PLU"));
        // Nothing more to delete; the header stays.
        table.DeleteRow(1);
        QCOMPARE(table.RowCount(), 1);
        QCOMPARE(table.Cell(ArtTableModel::NameCol, 0), QByteArray("Name"));
        // Clear() brings the blank row back even from a table with only a header, but the header
        // stays current.
        table.Clear();
        QCOMPARE(table.RowCount(), 2);
        QCOMPARE(table.CurrentRow(), 0);
    }

    void shrinkingGrowKeepsCurrentRowInsideTable() {
        ArtTableModel table;
        Fill(table, 5);
        table.SetCurrentRow(5);
        // Grow() also cuts: row k becomes the last one. From five data rows, Grow(2) leaves rows 0
        // to 2, and the current row 5 is pulled back to 2.
        table.Grow(2, Article("8"));
        QCOMPARE(table.RowCount(), 3);
        QCOMPARE(table.CurrentRow(), 2);
    }

    void selectedArticle_data() {
        QTest::addColumn<QByteArray>("plu");
        QTest::addColumn<QByteArray>("price");
        QTest::addColumn<int>("selectedPlu");
        QTest::addColumn<double>("selectedPrice");
        QTest::newRow("article") << QByteArray("12") << QByteArray("12.50") << 12 << 12.5;
        // Text that is no number gives PLU 0 without affecting the price; a negative PLU is passed
        // on as it is.
        QTest::newRow("non-numeric PLU") << QByteArray("abc") << QByteArray("1.00") << 0 << 1.0;
        QTest::newRow("negative PLU") << QByteArray("-5") << QByteArray("2") << -5 << 2.0;
    }
    void selectedArticle() {
        QFETCH(QByteArray, plu);
        QFETCH(QByteArray, price);
        QFETCH(int, selectedPlu);
        QFETCH(double, selectedPrice);
        ArtTableModel table;
        table.Grow(1, Article(plu, price));
        QCOMPARE(table.SelectedPlu(), selectedPlu);
        QCOMPARE(table.SelectedPrice(), selectedPrice);
    }

    // The bytes 0xC0 to 0xC4 are groups 1 to 5, that is byte - 0xC0 + 1: 0xC2 gives 3. Anything
    // else, an empty cell included, gives 0.
    void taxGroupOfCell_data() {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<int>("group");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("first letter") << QByteArray("\xC0") << 1;
        QTest::newRow("last letter") << QByteArray("\xC4") << 5;
        QTest::newRow("only the first byte counts") << QByteArray("\xC2xyz") << 3;
        QTest::newRow("digit") << QByteArray("1") << 0;
        QTest::newRow("Latin letter") << QByteArray("A") << 0;
        QTest::newRow("next Cyrillic letter") << QByteArray("\xC5") << 0;
    }
    void taxGroupOfCell() {
        QFETCH(QByteArray, cell);
        QFETCH(int, group);
        QCOMPARE(TaxGroupOfCell(cell), group);
    }

private:
    static void WriteHeader(ArtTableModel& table) {
        table.SetHeader({"PLU", "Tax", "Group", "Price", "Quantity", "Name"});
    }
};

QTEST_MAIN(ArtTableModelTest)

#include "art_table_model_test.moc"
