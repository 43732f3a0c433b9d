#pragma once

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

// Whether a header section shows its caption whole, by the style's own label area (a caption
// wider than it is cut short with "…").
inline bool HeaderShowsWhole(const QHeaderView* header, int section) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = header->orientation();
    option.rect = QRect(0, 0, header->sectionSize(section), header->height());
    option.text = header->model()->headerData(section, header->orientation()).toString();
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    return header->fontMetrics().horizontalAdvance(option.text) <= label.width();
}

// Whether every shown cell of a column fits its width, as the view itself measures cells.
inline bool ColumnShowsWhole(const QTableView* view, int column) {
    return static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column) <=
           view->columnWidth(column);
}
