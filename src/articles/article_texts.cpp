#include "article_texts.h"

#include "base/readings.h"

QByteArray ArticleProgramText(const ArtTableModel& table, int row, const QByteArray& password) {
    const qint32 plu = ReadInteger(table.Cell(ArtTableModel::PluCol, row));
    const int group = TaxGroupOfCell(table.Cell(ArtTableModel::TaxCol, row));
    if (plu == 0 || group == 0)
        return {};
    QByteArray text;
    text.reserve(32 + password.size() + table.Cell(ArtTableModel::NameCol, row).size());
    text += 'P';
    text += TaxLetters[group - 1];
    text += FormatInt(plu);
    text += ',';
    text += FormatInt(ReadInteger(table.Cell(ArtTableModel::GroupCol, row)));
    text += ',';
    text += FormatFixed(ReadDecimal(table.Cell(ArtTableModel::PriceCol, row)), 4, 2);
    text += ',';
    text += password;
    text += ',';
    text += table.Cell(ArtTableModel::NameCol, row);
    return text;
}

QByteArray ArticleDeleteText(qint32 plu, const QByteArray& password) {
    return 'D' + FormatInt(plu) + ',' + password;
}

QByteArray ArticleRecordField(const QByteArray& record, int field) {
    if (field < 1 || field > 9)
        return {};
    qsizetype from = 2;
    for (int f = 1; f < field; ++f) {
        if (from > record.size())
            return {};
        const qsizetype comma = record.indexOf(',', from);
        if (comma < 0)
            return {};
        from = comma + 1;
    }
    if (from >= record.size())
        return {};
    if (field == 9)
        return record.mid(from);
    qsizetype end = record.indexOf(',', from);
    if (end < 0)
        end = record.size();
    return record.mid(from, end - from);
}

ArtTableModel::Row ArticleRowOfRecord(const QByteArray& record) {
    ArtTableModel::Row row;
    row[ArtTableModel::PluCol] = FormatInt(ReadInteger(ArticleRecordField(record, 1)));
    row[ArtTableModel::TaxCol] = ArticleRecordField(record, 2);
    row[ArtTableModel::GroupCol] = ArticleRecordField(record, 3);
    row[ArtTableModel::PriceCol] =
        FormatFixed(SinglePrecision(ReadDecimal(ArticleRecordField(record, 4))), 4, 2);
    row[ArtTableModel::QuantityCol] =
        FormatFixed(SinglePrecision(ReadDecimal(ArticleRecordField(record, 5))), 5, 3);
    row[ArtTableModel::NameCol] = ArticleRecordField(record, 9);
    return row;
}
