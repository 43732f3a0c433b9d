#pragma once

class ArtTableModel;
class QTableView;
class QWidget;

// The article grid of the main window (objectName "ArtTable"): six columns, whole-row
// selection, no editing, vertical scroll bar only, grid lines, Cyrillic names. Its current row
// follows the model's both ways. Widths are given at 96 logical pixels per inch.
QTableView* CreateArtGrid(ArtTableModel& model, QWidget* parent);
// Writes the six header captions into row 0 (the main window's show handler calls it).
void WriteArtHeader(ArtTableModel& model);
