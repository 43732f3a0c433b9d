/*
 * Checks the article text file in both directions: bytes loaded into an article table, and a table
 * written back as bytes. Byte strings go through a QBuffer into the loader, and the resulting rows
 * are compared as cells joined with '|' in table order: PLU, tax letter, group, price, quantity,
 * name. A file line has the order PLU, group, price, tax digit, name, with digits 1 to 5 for the
 * letters \xC0 to \xC4 and no quantity. A device with scripted reads covers a failure in mid-file.
 */
#include "article_test_support.h"
#include "articles/article_file.h"

#include <QBuffer>
#include <QTest>

namespace {

// Returns the loader's count of accepted lines. A count of 0 still leaves one blank data row in
// the table.
int Load(const QByteArray& bytes, ArtTableModel& table) {
    QBuffer buffer;
    // QBuffer refuses setData while it is open, so the bytes go in before open().
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadArticleFile(buffer, table);
}

// Hands out its chunks one read at a time; an empty chunk is a failed read.
class ChunkedDevice : public QIODevice {
public:
    explicit ChunkedDevice(QList<QByteArray> chunks) : chunks_(std::move(chunks)) {
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so the loader's
        // reads meet the chunk borders as scripted.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (chunks_.isEmpty())
            return 0;
        QByteArray& chunk = chunks_.first();
        // The failure is used up as it is reported, so a further read would go on with the next
        // chunk. That is how a test can tell a loader that stops at the error from one that tries
        // again.
        if (chunk.isEmpty()) {
            chunks_.removeFirst();
            return -1;
        }
        // A chunk larger than the request is handed out in pieces, its rest staying first in the
        // list.
        const qint64 n = qMin<qint64>(max, chunk.size());
        memcpy(data, chunk.constData(), size_t(n));
        chunk.remove(0, n);
        // A used-up chunk has to leave the list at once: left there empty, it would read as a
        // failure next time.
        if (chunk.isEmpty())
            chunks_.removeFirst();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QList<QByteArray> chunks_;
};

} // namespace

class ArticleFileTest : public QObject {
    Q_OBJECT
private slots:
    void workedExampleRoundTrips() {
        ArtTableModel table;
        FillExample(table);
        const QByteArray bytes = ArticleFileBytes(table);
        QCOMPARE(bytes, ExampleFile);
        // The two lines take 21 + 2 and 24 + 2 bytes with their CR LF, 23 + 26 = 49.
        QCOMPARE(bytes.size(), 49);

        ArtTableModel loaded;
        QCOMPARE(Load(bytes, loaded), 2);
        // The file has no quantity field and the loader fills in 0.000, so the rows are equal only
        // while the example's quantities are 0.000 too.
        QCOMPARE(DataRows(loaded), DataRows(table));
        QCOMPARE(ArticleFileBytes(loaded), ExampleFile);
    }

    void loader_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QByteArray>>("rows");
        // The name is what follows the fourth comma, so the comma in "Milk, 1 l" stays part of it.
        const QList<QByteArray> example = {"12|\xC0|1|12.50|0.000|Bread",
                                           "345|\xC2|2|0.99|0.000|Milk, 1 l"};
        QTest::newRow("CR LF") << ExampleFile << example;
        QTest::newRow("LF alone") << QByteArray("00012,1,12.50,1,Bread\n00345,2,0.99,3,Milk, 1 l\n")
                                  << example;
        QTest::newRow("no final line end")
            << QByteArray("00012,1,12.50,1,Bread\r\n00345,2,0.99,3,Milk, 1 l") << example;
        QTest::newRow("header-like line")
            << QByteArray("PLU,Group,Price,Tax,Name\r\n00012,1,12.50,1,Bread\r\n")
            << QList<QByteArray>{example[0]};
        QTest::newRow("blank and short lines")
            << QByteArray("\r\n12\r\n\n00012,1,12.50,1,Bread\r\n\r\n")
            << QList<QByteArray>{example[0]};
        // The price becomes 12 and 50 lands in the tax field, which is outside 1 to 5, so the line
        // is dropped rather than loaded with a wrong price.
        QTest::newRow("decimal comma shifts the fields")
            << QByteArray("00012,1,12,50,1,Bread\r\n") << QList<QByteArray>{};
        QTest::newRow("tax outside 1 to 5")
            << QByteArray("1,1,1,0,A\r\n1,1,1,6,B\r\n1,1,1,-1,C\r\n") << QList<QByteArray>{};
        // The fourth field must be there, but the name after it may be missing or empty. With
        // three fields, as in the next case, the line is dropped.
        QTest::newRow("four fields")
            << QByteArray("00012,1,12.50,1\r\n00013,1,1,2,")
            << QList<QByteArray>{"12|\xC0|1|12.50|0.000|", "13|\xC1|1|1.00|0.000|"};
        QTest::newRow("three fields") << QByteArray("00012,1,12.50\r\n") << QList<QByteArray>{};
        QTest::newRow("tax with leading blanks")
            << QByteArray("7,1,1.00,  2,X") << QList<QByteArray>{"7|\xC1|1|1.00|0.000|X"};
        // Groups are cut towards zero, 2.9 to 2 and -2.9 to -2, and text counts as 0 without
        // costing the line.
        QTest::newRow("group truncated")
            << QByteArray("1,2.9,1,1,A\n2,-2.9,1,1,B\n3,abc,1,1,C\n")
            << QList<QByteArray>{"1|\xC0|2|1.00|0.000|A", "2|\xC0|-2|1.00|0.000|B",
                                 "3|\xC0|0|1.00|0.000|C"};
        // 131072.01 comes back as 131072.02 because single precision has steps of 1/64 at that
        // size: the nearest value is 131072.015625. Text reads as a price of 0.00, and a negative
        // price is kept.
        QTest::newRow("price readings")
            << QByteArray("1,1,1e2,1,A\n2,1,131072.01,1,B\n3,1,-1.5,1,C\n4,1,x,1,D\n")
            << QList<QByteArray>{"1|\xC0|1|100.00|0.000|A", "2|\xC0|1|131072.02|0.000|B",
                                 "3|\xC0|1|-1.50|0.000|C", "4|\xC0|1|0.00|0.000|D"};
        QTest::newRow("PLU 0 and duplicates accepted")
            << QByteArray("0,1,1,1,A\n0,1,1,1,A\n")
            << QList<QByteArray>{"0|\xC0|1|1.00|0.000|A", "0|\xC0|1|1.00|0.000|A"};
        // The zero byte is added as a char because a literal would end at it. "C" is a literal of
        // its own because it would otherwise be read as a further digit of \x1F.
        QTest::newRow("control bytes dropped")
            << QByteArray("1,1,1,1,Bread\tRoll\r\n2,1,1,1,A") + '\0' +
                   "B\x1F"
                   "C"
            << QList<QByteArray>{"1|\xC0|1|1.00|0.000|BreadRoll", "2|\xC0|1|1.00|0.000|ABC"};
        QTest::newRow("Cyrillic name and tax 5")
            << QByteArray("5,1,1,5,\xCC\xEE\xEB\xEE\xEA\xEE")
            << QList<QByteArray>{"5|\xC4|1|1.00|0.000|\xCC\xEE\xEB\xEE\xEA\xEE"};
        {
            // 300 stored bytes in one physical line: 255 of them, then 45.
            const QByteArray first = "1,1,1,1," + QByteArray(247, 'a');
            // This part is 8 + 37 = 45 bytes and begins with fields of its own, so what is left
            // after the cut at 255 passes as a second article.
            const QByteArray second = "2,2,2,2," + QByteArray(37, 'b');
            QTest::newRow("300-byte line")
                << first + second + "\r\n"
                << QList<QByteArray>{"1|\xC0|1|1.00|0.000|" + QByteArray(247, 'a'),
                                     "2|\xC1|2|2.00|0.000|" + QByteArray(37, 'b')};
            // The line feed after 255 stored bytes starts an empty line.
            QTest::newRow("255 bytes then line feed")
                << first + "\n3,1,1,1,c"
                << QList<QByteArray>{"1|\xC0|1|1.00|0.000|" + QByteArray(247, 'a'),
                                     "3|\xC0|1|1.00|0.000|c"};
        }
    }
    void loader() {
        QFETCH(QByteArray, file);
        QFETCH(QList<QByteArray>, rows);
        ArtTableModel table;
        // The header is set beforehand so that the last check can show that loading leaves row 0
        // alone, even when no line is valid.
        table.SetHeader({"PLU", "Tax", "Group", "Price", "Quantity", "Name"});
        const int accepted = Load(file, table);
        QCOMPARE(accepted, rows.size());
        if (rows.isEmpty()) {
            // No valid line: one blank row.
            QCOMPARE(table.RowCount(), 2);
            QCOMPARE(DataRows(table), QList<QByteArray>{"|||||"});
        } else {
            QCOMPARE(DataRows(table), rows);
        }
        QCOMPARE(table.Cell(ArtTableModel::PluCol, 0), QByteArray("PLU"));
    }

    void loadReplacesTheTable() {
        ArtTableModel table;
        for (int k = 1; k <= 4; ++k)
            table.Grow(k, {"9", "\xC0", "1", "1.00", "0.000", "Old"});
        // The current row is one that the load removes. Afterwards it must be a row that exists,
        // here the blank row 1.
        table.SetCurrentRow(4);
        QCOMPARE(Load("garbage\r\n", table), 0);
        QCOMPARE(table.RowCount(), 2);
        QCOMPARE(table.CurrentRow(), 1);
        QCOMPARE(DataRows(table), QList<QByteArray>{"|||||"});
    }

    // A failed read ends the file: its last line counts, and what a later read would give
    // is not loaded.
    void readFailureEndsTheFile() {
        // A loader that read on after the failure would join "B" and "C" into one name and find a
        // third article.
        ChunkedDevice device({"1,1,1,1,A\n2,1,1,1,B", {}, "C\n3,1,1,1,C\n"});
        ArtTableModel table;
        QCOMPARE(LoadArticleFile(device, table), 2);
        QCOMPARE(DataRows(table),
                 (QList<QByteArray>{"1|\xC0|1|1.00|0.000|A", "2|\xC0|1|1.00|0.000|B"}));
    }

    // Far more than one read's worth of bytes: lines that straddle the reads stay whole.
    void largeFileLoadsEveryLine() {
        ArtTableModel table;
        QByteArray file;
        for (int k = 1; k <= 10000; ++k) {
            table.Grow(k, {QByteArray::number(k), QByteArray(1, TaxLetters[k % 5]),
                           QByteArray::number(k % 100), "1.25", "0.000",
                           "\xD5\xEB\xE5\xE1 " + QByteArray::number(k)});
        }
        file = ArticleFileBytes(table);
        // The lines add up to 267894 bytes against the 262144 asked for here, so slightly shorter
        // names or prices would fail this check.
        QVERIFY(file.size() > 4 * 64 * 1024);
        ArtTableModel loaded;
        QCOMPARE(Load(file, loaded), 10000);
        QCOMPARE(DataRows(loaded), DataRows(table));
    }

    void writer_data() {
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("blank row only") << QList<QByteArray>{"|||||"} << QByteArray();
        // A row is saved if its PLU reads as a number other than 0 and its tax cell starts with
        // one of the five letters \xC0 to \xC4. These rows each break one of the two conditions
        // and vanish without a line.
        QTest::newRow("rows not saved") << QList<QByteArray>{"0|\xC0|1|1.00|0.000|zero",
                                                             "abc|\xC0|1|1.00|0.000|text",
                                                             "4|1|1|1.00|0.000|digit tax",
                                                             "5|A|1|1.00|0.000|Latin tax",
                                                             "6||1|1.00|0.000|no tax",
                                                             "7|\xC5|1|1.00|0.000|not a tax letter"}
                                        << QByteArray();
        // The PLU is padded to five characters with its sign counted, the tax cell counts by its
        // first byte, and text in group or price gives 0. The double nearest to 3.005 lies just
        // below it, so two decimals give 3.00. The quantity 5.000 is not written.
        QTest::newRow("cells read as numbers")
            << QList<QByteArray>{"-12|\xC4|07|1e2|5.000|A", "123456|\xC3x|2.9| 3.005|0.000|B",
                                 "1|\xC0|x|x|0.000|"}
            << QByteArray("-0012,7,100.00,5,A\r\n123456,2,3.00,4,B\r\n00001,0,0.00,1,\r\n");
        QTest::newRow("control bytes left out of the name")
            << QList<QByteArray>{QByteArray("1|\xC0|1|1|0|A\nB\r\tC") + '\0' + "D"}
            << QByteArray("00001,1,1.00,1,ABCD\r\n");
    }
    void writer() {
        QFETCH(QList<QByteArray>, rows);
        QFETCH(QByteArray, file);
        ArtTableModel table;
        for (int k = 0; k < rows.size(); ++k) {
            // The cells are cut at '|', so a name in the data rows must not contain one; the size
            // check catches that.
            const QByteArrayList cells = rows[k].split('|');
            QCOMPARE(cells.size(), ArtTableModel::Columns);
            table.Grow(k + 1, {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]});
        }
        QCOMPARE(ArticleFileBytes(table), file);
        QVERIFY(OverlongArticleRows(table).isEmpty());
    }

    // A line the loader cannot read whole is found, and can be cut to fit exactly.
    void overlongLines() {
        ArtTableModel table;
        // "00012,1,12.50,1," is 16 bytes.
        table.Grow(1, {"12", "\xC0", "1", "12.50", "0.000", QByteArray(255 - 16, 'n')});
        // One byte more than row 1: 16 + 240 = 256, so this is the row to be reported.
        table.Grow(2, {"13", "\xC0", "1", "12.50", "0.000", QByteArray(255 - 15, 'n')});
        // PLU 0 is not saved, so its 400-byte name does not make it an overlong row.
        table.Grow(3, {"0", "\xC0", "1", "12.50", "0.000", QByteArray(400, 'n')});
        QCOMPARE(ArticleLine(table, 1).size(), 255);
        QCOMPARE(OverlongArticleRows(table), QVector<int>{2});

        // With true, names are cut until the line fits: row 2 loses one byte and ends at 255 like
        // row 1.
        const QByteArray fitted = ArticleFileBytes(table, true);
        ArtTableModel loaded;
        QCOMPARE(Load(fitted, loaded), 2);
        QCOMPARE(loaded.Cell(ArtTableModel::NameCol, 1), QByteArray(255 - 16, 'n'));
        QCOMPARE(loaded.Cell(ArtTableModel::NameCol, 2), QByteArray(255 - 16, 'n'));
        QCOMPARE(ArticleLine(loaded, 2).size(), 255);
    }
};

QTEST_MAIN(ArticleFileTest)

#include "article_file_test.moc"
