#pragma once

#include "art_table_model.h"

#include <QByteArray>
#include <QVector>
#include <functional>

class QIODevice;

// The article file: one article per line, "%05d,%d,%4.2lf,%d,%s" and CR LF, Windows-1251 text.

// The loader keeps at most this many bytes of a line; longer lines go on as the next line.
inline constexpr int MaxArticleLineBytes = 255;

// Clears the table and fills it with the articles of the stream, read up to its end (a read
// failure counts as the end). Returns the number of articles accepted.
int LoadArticleFile(QIODevice& in, ArtTableModel& table);
// The same reading, one accepted article at a time (its cells as the table would hold them),
// without holding the file: for readers that keep only some of its articles.
int ReadArticleFile(QIODevice& in, const std::function<void(const ArtTableModel::Row&)>& take);

// The line of data row `row` without its line end, or an empty text when the row is not saved
// (PLU 0 or no tax letter). Control bytes of the name are left out: the loader would drop them,
// and a line feed would split the line. With `fitName` the name is cut so that the line keeps
// within MaxArticleLineBytes.
QByteArray ArticleLine(const ArtTableModel& table, int row, bool fitName = false);

// Data rows whose line is longer than the loader reads whole.
QVector<int> OverlongArticleRows(const ArtTableModel& table);

// The whole file: the line of every saved row, each ended by CR LF.
QByteArray ArticleFileBytes(const ArtTableModel& table, bool fitNames = false);
