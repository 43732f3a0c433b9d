#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>
#include <array>

// The article table: a header row (row 0) and data rows of six byte-string cells, with a
// current row. The window shows it; loading, reading and deleting change it.
class ArtTableModel : public QObject {
    Q_OBJECT
public:
    static constexpr int Columns = 6;
    enum Column {
        PluCol = 0,
        TaxCol = 1,
        GroupCol = 2,
        PriceCol = 3,
        QuantityCol = 4,
        NameCol = 5
    };
    using Row = std::array<QByteArray, Columns>;

    explicit ArtTableModel(QObject* parent = nullptr);

    // Row count including the header; 2 (header and one blank row) at start.
    int RowCount() const { return int(rows_.size()); }
    int CurrentRow() const { return current_; }
    // Selecting a row (the user's click). Out-of-range rows are ignored.
    void SetCurrentRow(int row);

    // The text of a cell, empty if never set or outside the table.
    QByteArray Cell(int column, int row) const;
    // The header captions of row 0.
    void SetHeader(const Row& captions);

    // Row count 2, row 1 blank; current row moves to 1 only if it was beyond row 1.
    void Clear();
    // Row count k + 1, row k set to cells. The current row does not move (unless the table
    // shrinks below it; it then stays on the last row).
    void Grow(int k, const Row& cells);
    // Rows below r move up; row r - 1 becomes current. r >= 1.
    void DeleteRow(int r);

    // Row contract for selling: the current row's PLU (integer reading of cell 0) and price
    // (decimal reading of cell 3). PLU <= 0 means no article is selected.
    qint32 SelectedPlu() const;
    double SelectedPrice() const;

signals:
    // Rows or cells changed (the view reloads).
    void TableChanged();
    void CurrentRowChanged(int row);

private:
    QVector<Row> rows_;
    int current_ = 1;
};

// The five tax group letters, Windows-1251 А Б В Г Д.
inline constexpr std::array<char, 5> TaxLetters = {'\xC0', '\xC1', '\xC2', '\xC3', '\xC4'};
// Tax group number 1..5 of the first byte of a Tax cell, 0 when it holds no tax letter.
int TaxGroupOfCell(const QByteArray& cell);
