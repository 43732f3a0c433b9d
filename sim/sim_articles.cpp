#include "sim_articles.h"

#include "articles/art_table_model.h"
#include "articles/article_file.h"
#include "base/readings.h"

#include <QFile>
#include <cmath>

bool LoadSimArticles(const QString& path, QVector<SimArticle>& articles, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    ArtTableModel table;
    LoadArticleFile(file, table);
    articles.clear();
    for (int row = 1; row < table.RowCount(); ++row) {
        SimArticle a;
        a.plu = ReadInteger(table.Cell(ArtTableModel::PluCol, row));
        const int group = TaxGroupOfCell(table.Cell(ArtTableModel::TaxCol, row));
        if (a.plu <= 0 || group == 0)
            continue;
        a.taxLetter = quint8(0xC0 + group - 1);
        a.group = ReadInteger(table.Cell(ArtTableModel::GroupCol, row));
        const double price = ReadDecimal(table.Cell(ArtTableModel::PriceCol, row)) * 100;
        if (!std::isfinite(price) || price < 0 || price > double(SimEngine::MaxAmount))
            continue;
        a.price = qint64(std::llround(price));
        a.name = table.Cell(ArtTableModel::NameCol, row).left(SimEngine::MaxNameLength);
        articles.push_back(a);
    }
    return true;
}
