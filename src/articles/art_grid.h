#pragma once

class ArtTableModel;
class QTableView;
class QWidget;

// The article grid of the main window (objectName "ArtTable"): six columns, whole-row
// selection, no editing, vertical scroll bar only, grid lines, names and tax letters shown as
// Cyrillic. Row 0 of the table is the column header; table row r is grid row r - 1. The grid's
// current row follows the table's both ways (table row 0 current: nothing selected). Cell
// changes reach the grid on the next turn of the event loop, all of them at once. Columns get
// 0.8 of their designed widths (designed at 120 pixels per inch), or more where the font would
// cut a caption, a six-digit PLU or a price. The table must outlive the grid.
QTableView* CreateArtGrid(ArtTableModel& model, QWidget* parent);
// Writes the six header captions into row 0 (the main window's show handler calls it).
void WriteArtHeader(ArtTableModel& model);
