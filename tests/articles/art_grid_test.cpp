#include "article_test_support.h"
#include "articles/art_grid.h"
#include "support/view_checks.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <memory>

class ArtGridTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        table_ = std::make_unique<ArtTableModel>();
        view_.reset(CreateArtGrid(*table_, nullptr));
        view_->resize(600, 300);
        WriteArtHeader(*table_);
    }
    void cleanup() {
        view_.reset();
        table_.reset();
    }

    void showsHeaderCaptionsAndCyrillicCells() {
        QCOMPARE(view_->objectName(), QString("ArtTable"));
        table_->Grow(1, {"5", "\xC4", "1", "2.50", "0.000", "\xCC\xEE\xEB\xEE\xEA\xEE, 1 \xEB"});
        QCoreApplication::processEvents();
        QAbstractItemModel* grid = view_->model();
        QStringList captions;
        for (int c = 0; c < grid->columnCount(); ++c)
            captions << grid->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{"PLU", "Tax", "Group", "Price", "Quantity", "Name"}));
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->index(0, 1).data().toString(), QString::fromUtf8("Д"));
        QCOMPARE(grid->index(0, 5).data().toString(), QString::fromUtf8("Молоко, 1 л"));
        QVERIFY(!(grid->flags(grid->index(0, 5)) & Qt::ItemIsEditable));
    }

    // Columns get 0.8 of their designed widths, more where a caption, a six-digit PLU or a
    // price of 9999999.99 would be cut; a new font fits them again.
    void columnsFitCaptionsAndPrices_data() {
        QTest::addColumn<int>("pixelSize"); // 0: the application's font
        QTest::newRow("application font") << 0;
        QTest::newRow("18 px") << 18;
    }
    void columnsFitCaptionsAndPrices() {
        QFETCH(int, pixelSize);
        if (pixelSize > 0) {
            QFont font = view_->font();
            font.setPixelSize(pixelSize);
            view_->setFont(font);
        }
        table_->Grow(1, {"999999", "\xC0", "1", "10000000.00", "0.000", "A"});
        table_->Grow(2, {"2", "\xC0", "1", "131072.02", "0.000", "B"});
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        QCoreApplication::processEvents();
        const QList<int> designed = {42, 26, 36, 60, 57, 329};
        QHeaderView* header = view_->horizontalHeader();
        for (int c = 0; c < ArtTableModel::Columns; ++c) {
            QVERIFY2(header->sectionSize(c) >= designed[c], qPrintable(QString::number(c)));
            QVERIFY2(HeaderShowsWhole(header, c), qPrintable(QString::number(c)));
        }
        QVERIFY(ColumnShowsWhole(view_.get(), ArtTableModel::PluCol));
        QVERIFY(ColumnShowsWhole(view_.get(), ArtTableModel::PriceCol));
        QCOMPARE(header->sectionSize(ArtTableModel::NameCol), 329);
    }

    // Table row r is view row r - 1; the header row current selects nothing.
    void viewFollowsTableCurrentRow() {
        Fill(3);
        QCOMPARE(view_->model()->rowCount(), 3);
        QCOMPARE(SelectedViewRow(), 0);
        table_->SetCurrentRow(3);
        QCOMPARE(SelectedViewRow(), 2);
        table_->DeleteRow(3);
        QCOMPARE(view_->model()->rowCount(), 2);
        QCOMPARE(SelectedViewRow(), 1);
        table_->DeleteRow(1);
        QCOMPARE(SelectedViewRow(), -1);
        QVERIFY(!view_->selectionModel()->hasSelection());
        table_->DeleteRow(1);
        QCOMPARE(table_->RowCount(), 1);
        QCOMPARE(view_->model()->rowCount(), 0);
        QCOMPARE(view_->model()->headerData(0, Qt::Horizontal).toString(), QString("PLU"));
    }

    void clickSetsTableCurrentRow() {
        Fill(3);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        const QRect cell = view_->visualRect(view_->model()->index(2, 5));
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(table_->CurrentRow(), 3);
        QCOMPARE(SelectedViewRow(), 2);
        QTest::keyClick(view_.get(), Qt::Key_Up);
        QCOMPARE(table_->CurrentRow(), 2);
        // A Ctrl+click selects like a click, and never leaves the current row unselected.
        for (int viewRow : {1, 0}) {
            const QRect rect = view_->visualRect(view_->model()->index(viewRow, 0));
            QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              rect.center());
            QCOMPARE(table_->CurrentRow(), viewRow + 1);
            QCOMPARE(SelectedViewRow(), viewRow);
        }
    }

    // With the vertical scroll bar shown the columns are wider than the view: a click on a name
    // or the keys never scroll the PLU column out of sight.
    void scrollsUpAndDownOnly() {
        view_->resize(view_->horizontalHeader()->length() + 2 * view_->frameWidth(), 200);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        Fill(100);
        QTRY_VERIFY(view_->verticalScrollBar()->isVisible());
        const QRect name = view_->visualRect(view_->model()->index(2, ArtTableModel::NameCol));
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, name.center());
        QCOMPARE(table_->CurrentRow(), 3);
        QTest::keyClick(view_.get(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view_.get(), Qt::Key_Right);
        QCOMPARE(view_->horizontalScrollBar()->value(), 0);
        QCOMPARE(view_->columnViewportPosition(ArtTableModel::PluCol), 0);
        QVERIFY(view_->rowViewportPosition(view_->model()->rowCount() - 1) <
                view_->viewport()->height());
    }

    // Many changes in one go reach the view as one update, rows and current row included.
    void largeLoadReachesTheView() {
        table_->SetCurrentRow(0);
        Fill(10000);
        QCOMPARE(view_->model()->rowCount(), 10000);
        QCOMPARE(view_->model()->index(9999, 0).data().toString(), QString("10000"));
        QCOMPARE(SelectedViewRow(), -1);
        table_->Clear();
        QCoreApplication::processEvents();
        QCOMPARE(view_->model()->rowCount(), 1);
    }

    // Rows that arrive one by one, as a read from the printer brings them, reach the view in a
    // few batches rather than one by one; the header is not measured again for cells (only for
    // captions and the font).
    void rowsOneByOne() {
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        QSignalSpy captions(view_->model(), &QAbstractItemModel::headerDataChanged);
        QSignalSpy inserted(view_->model(), &QAbstractItemModel::rowsInserted);
        const int height = view_->horizontalHeader()->sizeHint().height();
        table_->Clear();
        QElapsedTimer clock;
        clock.start();
        int k = 0;
        while (clock.elapsed() < 300) {
            ++k;
            table_->Grow(k, {QByteArray::number(k), "\xC0", "1", "1.00", "0.000", "Name"});
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        QTRY_COMPARE(view_->model()->rowCount(), k);
        QCOMPARE(view_->model()->index(k - 1, 0).data().toString(), QString::number(k));
        QVERIFY2(inserted.count() <= 12,
                 qPrintable(QString("%1 of %2").arg(inserted.count()).arg(k)));
        QCOMPARE(captions.count(), 0);
        QFont bigger = view_->font();
        bigger.setPixelSize(30);
        view_->setFont(bigger);
        QVERIFY(view_->horizontalHeader()->sizeHint().height() > height);
        table_->SetHeader({"A", "B", "C", "D", "E", "F"});
        QTRY_COMPARE(captions.count(), 1);
        QCOMPARE(view_->model()->headerData(5, Qt::Horizontal).toString(), QString("F"));
        // A row picked by the user is shown at once, stream or not.
        table_->SetCurrentRow(5);
        QCOMPARE(SelectedViewRow(), 4);
    }

private:
    void Fill(int rows) {
        table_->Clear();
        for (int k = 1; k <= rows; ++k)
            table_->Grow(k, {QByteArray::number(k), "\xC0", "1", "1.00", "0.000", "Name"});
        QCoreApplication::processEvents();
    }
    int SelectedViewRow() const {
        const QModelIndexList rows = view_->selectionModel()->selectedRows();
        const QModelIndex current = view_->selectionModel()->currentIndex();
        if (rows.size() != 1 || rows.first().row() != current.row())
            return -1;
        return current.row();
    }

    std::unique_ptr<ArtTableModel> table_;
    std::unique_ptr<QTableView> view_;
};

QTEST_MAIN(ArtGridTest)

#include "art_grid_test.moc"
