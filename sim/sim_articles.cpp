/*
 * Turns the rows of an article file into SimArticle records, dropping unusable rows, and sorts
 * them by PLU at the end. A hash from PLU to list position lets a later row overwrite an earlier
 * one in place.
 */
#include "sim_articles.h"

#include "articles/art_table_model.h"
#include "articles/article_file.h"
#include "base/readings.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>

bool LoadSimArticles(const QString& path, QVector<SimArticle>& articles, QString* error,
                     int* leftOut) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Cleared only once the file is open, so a failure before this leaves the caller's list
    // untouched.
    articles.clear();
    QHash<qint32, qsizetype> byPlu; // index into articles
    int refused = 0;
    ReadArticleFile(file, [&](const ArtTableModel::Row& cells) {
        SimArticle a;
        a.plu = ReadInteger(cells[ArtTableModel::PluCol]);
        const int group = TaxGroupOfCell(cells[ArtTableModel::TaxCol]);
        if (a.plu <= 0 || group == 0)
            return;
        // Tax group 1 gives 0xC0 and group 3 gives 0xC2; group 0 was turned away above.
        a.taxLetter = quint8(0xC0 + group - 1);
        a.group = ReadInteger(cells[ArtTableModel::GroupCol]);
        const double price = ReadDecimal(cells[ArtTableModel::PriceCol]) * 100;
        // Checked before rounding, as llround has no defined result for NaN or values out of
        // range.
        if (!std::isfinite(price) || price < 0 || price > double(SimEngine::MaxAmount))
            return;
        // Rounded, not cut: 1.15 * 100 is slightly below 115 in a double and would become 114.
        a.price = qint64(std::llround(price));
        a.name = cells[ArtTableModel::NameCol].left(SimEngine::MaxNameLength);
        const auto known = byPlu.constFind(a.plu);
        if (known != byPlu.cend()) {
            articles[*known] = a;
        } else if (articles.size() < SimEngine::MaxArticles) {
            byPlu.insert(a.plu, articles.size());
            articles.push_back(a);
        } else {
            ++refused;
        }
    });
    // Sorting has to wait until all rows are in, because byPlu holds positions in the unsorted
    // list.
    std::sort(articles.begin(), articles.end(),
              [](const SimArticle& x, const SimArticle& y) { return x.plu < y.plu; });
    if (leftOut)
        *leftOut = refused;
    return true;
}
