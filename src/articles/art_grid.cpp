// Placeholder until the grid is built; replaced by the articles work.
#include "art_grid.h"

#include "art_table_model.h"

#include <QTableView>

QTableView* CreateArtGrid(ArtTableModel&, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName("ArtTable");
    return view;
}

void WriteArtHeader(ArtTableModel& model) {
    model.SetHeader({"PLU", "Tax", "Group", "Price", "Quantity", "Name"});
}
