#pragma once

#include "articles/art_table_model.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVector>

// The worked example: two articles and the exact bytes of their file.
inline const QByteArray ExampleFile = "00012,1,12.50,1,Bread\r\n"
                                      "00345,2,0.99,3,Milk, 1 l\r\n";

inline void FillExample(ArtTableModel& table) {
    table.Clear();
    table.Grow(1, {"12", "\xC0", "1", "12.50", "0.000", "Bread"});
    table.Grow(2, {"345", "\xC2", "2", "0.99", "0.000", "Milk, 1 l"});
}

// The data rows of a table, each as its six cells joined by '|'.
inline QList<QByteArray> DataRows(const ArtTableModel& table) {
    QList<QByteArray> rows;
    for (int r = 1; r < table.RowCount(); ++r) {
        QByteArrayList cells;
        for (int c = 0; c < ArtTableModel::Columns; ++c)
            cells << table.Cell(c, r);
        rows << cells.join('|');
    }
    return rows;
}

// The requests a test saw, as "74", "107 F", ...: the code, then the data percent-encoded with
// commas, points and blanks left as they are (the attempts of a retried command each count).
template <typename Seen> QStringList CommandTexts(const QVector<Seen>& seen) {
    QStringList list;
    for (const Seen& s : seen)
        list << (s.data.isEmpty() ? QString::number(s.command)
                                  : QString::number(s.command) + ' ' +
                                        QString::fromLatin1(s.data.toPercentEncoding(",. ")));
    return list;
}
