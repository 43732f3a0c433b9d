/*
 * Converts between table rows and the texts of the article command, without keeping any state. On
 * the way out, a price cell is read by ReadPrice, checked and formatted by ArticlePriceText, and
 * joined with the other cells; an empty result means refusal at each step. On the way back, a
 * record is cut into fields, from which a table row is built.
 */
#include "article_texts.h"

#include "base/readings.h"

#include <cmath>
#include <limits>

double ReadPrice(const QByteArray& text) {
    const QByteArray word = text.trimmed().toLower();
    const bool negative = word.startsWith('-');
    const QByteArray bare = word.startsWith('-') || word.startsWith('+') ? word.mid(1) : word;
    // Only the start of the word is compared, so "inf" also covers "infinity"; the sign of a "nan"
    // is dropped.
    if (bare.startsWith("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (bare.startsWith("inf"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return ReadDecimal(text);
}

QByteArray ArticlePriceText(double price) {
    // Rounded to the hundredths the text carries; a tiny negative price rounds to 0.00.
    const double hundredths = std::round(price * 100);
    // NaN fails every comparison, so it needs the isfinite test. The limits apply to the rounded
    // value: -0.004 passes as 0.00 and -0.006 is refused, while 9999999.994 passes and 9999999.996
    // is refused.
    if (!std::isfinite(price) || hundredths < 0 || hundredths > std::round(MaxArticlePrice * 100))
        return {};
    return FormatFixed(hundredths == 0 ? 0.0 : price, 4, 2);
}

QByteArray ArticleProgramText(const ArtTableModel& table, int row, const QByteArray& password,
                              ArticleTextFault* fault) {
    const auto refuse = [fault](ArticleTextFault why) {
        if (fault)
            *fault = why;
        return QByteArray();
    };
    const qint32 plu = ReadInteger(table.Cell(ArtTableModel::PluCol, row));
    const int group = TaxGroupOfCell(table.Cell(ArtTableModel::TaxCol, row));
    // Checked before the price, so a row without a PLU or tax letter is skipped silently even when
    // its price is bad.
    if (plu == 0 || group == 0)
        return refuse(ArticleTextFault::NotAnArticle);
    const QByteArray price = ArticlePriceText(ReadPrice(table.Cell(ArtTableModel::PriceCol, row)));
    if (price.isEmpty())
        return refuse(ArticleTextFault::Price);
    if (fault)
        *fault = ArticleTextFault::None;
    QByteArray text;
    text.reserve(32 + password.size() + table.Cell(ArtTableModel::NameCol, row).size());
    text += 'P';
    text += TaxLetters[group - 1];
    text += FormatInt(plu);
    text += ',';
    text += FormatInt(ReadInteger(table.Cell(ArtTableModel::GroupCol, row)));
    text += ',';
    text += price;
    text += ',';
    text += password;
    text += ',';
    // The name goes last, so commas inside it cannot shift another field.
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
        // Reached when the record is shorter than the two leading bytes.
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
    // The last field present may have no comma after it and then runs to the end of the record.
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
    // Fields 6 to 8 of the record are not taken into the row.
    row[ArtTableModel::NameCol] = ArticleRecordField(record, 9);
    return row;
}
