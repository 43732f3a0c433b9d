/*
 * Holds the article rows and the index of the current one, and announces changes through two
 * signals. Clear and Grow emit TableChanged before they correct a current row that is past the
 * end, so a listener must not assume that index is in range at that point.
 */
#include "art_table_model.h"

#include "base/readings.h"

ArtTableModel::ArtTableModel(QObject* parent) : QObject(parent), rows_(2) {}

void ArtTableModel::SetCurrentRow(int row) {
    if (row < 0 || row >= RowCount() || row == current_)
        return;
    current_ = row;
    emit CurrentRowChanged(current_);
}

QByteArray ArtTableModel::Cell(int column, int row) const {
    if (column < 0 || column >= Columns || row < 0 || row >= RowCount())
        return {};
    return rows_[row][column];
}

void ArtTableModel::SetHeader(const Row& captions) {
    rows_[0] = captions;
    emit TableChanged();
}

void ArtTableModel::Clear() {
    rows_.resize(2);
    rows_[1] = Row{};
    emit TableChanged();
    if (current_ >= 2) {
        current_ = 1;
        emit CurrentRowChanged(current_);
    }
}

void ArtTableModel::Grow(int k, const Row& cells) {
    if (k < 1)
        return;
    // This also cuts the table when k is below the last row; rows added in between are blank.
    rows_.resize(k + 1);
    rows_[k] = cells;
    emit TableChanged();
    // Growing never moves the current row; only a shorter table can leave it past the end.
    if (current_ >= RowCount()) {
        current_ = RowCount() - 1;
        emit CurrentRowChanged(current_);
    }
}

void ArtTableModel::DeleteRow(int r) {
    if (r < 1 || r >= RowCount())
        return;
    rows_.remove(r);
    // Deleting row 3 makes row 2 current; deleting row 1 makes the header current, which the grid
    // shows as no selection.
    current_ = r - 1;
    emit TableChanged();
    emit CurrentRowChanged(current_);
}

qint32 ArtTableModel::SelectedPlu() const {
    return ReadInteger(Cell(PluCol, current_));
}

double ArtTableModel::SelectedPrice() const {
    return ReadDecimal(Cell(PriceCol, current_));
}

int TaxGroupOfCell(const QByteArray& cell) {
    if (cell.isEmpty())
        return 0;
    for (int p = 0; p < int(TaxLetters.size()); ++p)
        if (cell[0] == TaxLetters[p])
            return p + 1;
    return 0;
}
