/*
 * Converts between lines of article text and table rows. Reading assembles lines from blocks of
 * bytes and passes each accepted row to a callback, which LoadArticleFile uses to fill a cleared
 * table. Writing turns each row back into a line, skipping rows without an article. Both
 * directions use the field order PLU, group, price, tax, name.
 */
#include "article_file.h"

#include "art_table_model.h"
#include "article_texts.h"
#include "base/readings.h"

#include <QIODevice>

#include <array>

namespace {

// Fields 1 to 4 end at the next comma; the fifth (the name) is the rest of the line.
std::array<QByteArray, 5> SplitArticleLine(const QByteArray& line) {
    std::array<QByteArray, 5> fields;
    qsizetype from = 0;
    // A missing comma puts from one past the end, which stops the loop and leaves the later fields
    // empty: "12,3" gives just "12" and "3".
    for (int f = 0; f < 4 && from <= line.size(); ++f) {
        qsizetype comma = line.indexOf(',', from);
        if (comma < 0)
            comma = line.size();
        fields[f] = line.mid(from, comma - from);
        from = comma + 1;
    }
    if (from <= line.size())
        fields[4] = line.mid(from);
    return fields;
}

// The cells of one assembled line; false when the line is skipped.
bool AcceptLine(const QByteArray& line, ArtTableModel::Row& cells) {
    if (line.size() < 3)
        return false;
    const auto fields = SplitArticleLine(line);
    // The tax number decides whether the line counts, so it is checked before any cell is written;
    // 2 is stored as the second letter.
    const qint32 tax = ReadInteger(fields[3]);
    if (tax < 1 || tax > int(TaxLetters.size()))
        return false;
    cells[ArtTableModel::PluCol] = FormatInt(ReadInteger(fields[0]));
    cells[ArtTableModel::TaxCol] = QByteArray(1, TaxLetters[tax - 1]);
    cells[ArtTableModel::GroupCol] = FormatInt(ReadTruncating(fields[1]));
    cells[ArtTableModel::PriceCol] = FormatFixed(SinglePrecision(ReadPrice(fields[2])), 4, 2);
    // The file has no quantity field, so each row starts at zero.
    cells[ArtTableModel::QuantityCol] = "0.000";
    cells[ArtTableModel::NameCol] = fields[4];
    return true;
}

QByteArray WithoutControlBytes(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    // The cast matters: where char is signed, Cyrillic bytes are negative and would be dropped as
    // control bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20)
            out.append(c);
    return out;
}

} // namespace

int ReadArticleFile(QIODevice& in, const std::function<void(const ArtTableModel::Row&)>& take) {
    int accepted = 0;
    ArtTableModel::Row cells;
    const auto acceptLine = [&](const QByteArray& line) {
        if (!AcceptLine(line, cells))
            return;
        ++accepted;
        // The same row object is reused for the next line, so the callback must copy what it wants
        // to keep.
        take(cells);
    };
    QByteArray line;
    line.reserve(MaxArticleLineBytes);
    char buf[64 * 1024];
    bool ended = false;
    while (!ended) {
        const qint64 got = in.read(buf, sizeof buf);
        // A read error ends the loop just like the end of the file; rows accepted before it stay
        // counted.
        ended = got <= 0;
        for (qint64 i = 0; i < got; ++i) {
            const auto byte = static_cast<unsigned char>(buf[i]);
            if (byte == '\n') {
                acceptLine(line);
                line.clear();
                continue;
            }
            // Drops the carriage return, so CR LF and LF files read alike.
            if (byte < 0x20)
                continue;
            line.append(char(byte));
            // A full line is handled at once and the bytes after it start a new line. If the
            // newline follows directly, the empty line it ends is skipped for being too short.
            if (line.size() == MaxArticleLineBytes) {
                acceptLine(line);
                line.clear();
            }
        }
    }
    // The last line, ended by the end of the file.
    acceptLine(line);
    return accepted;
}

int LoadArticleFile(QIODevice& in, ArtTableModel& table) {
    table.Clear();
    int rows = 0;
    // The first article goes to row 1 and replaces the blank row that Clear left; with no accepted
    // line that blank row remains.
    return ReadArticleFile(in, [&](const ArtTableModel::Row& cells) { table.Grow(++rows, cells); });
}

QByteArray ArticleLine(const ArtTableModel& table, int row, bool fitName) {
    const qint32 plu = ReadInteger(table.Cell(ArtTableModel::PluCol, row));
    const int tax = TaxGroupOfCell(table.Cell(ArtTableModel::TaxCol, row));
    // An empty result means that the row holds no article, and ArticleFileBytes leaves it out.
    if (plu == 0 || tax == 0)
        return {};
    QByteArray line = FormatZeroPadded(plu, 5);
    line += ',';
    line += FormatInt(ReadInteger(table.Cell(ArtTableModel::GroupCol, row)));
    line += ',';
    line += FormatFixed(ReadPrice(table.Cell(ArtTableModel::PriceCol, row)), 4, 2);
    line += ',';
    line += FormatInt(tax);
    line += ',';
    QByteArray name = WithoutControlBytes(table.Cell(ArtTableModel::NameCol, row));
    // Only the name is shortened; the numeric fields before it stay whole.
    if (fitName && line.size() + name.size() > MaxArticleLineBytes)
        name.truncate(qMax<qsizetype>(0, MaxArticleLineBytes - line.size()));
    line += name;
    return line;
}

QVector<int> OverlongArticleRows(const ArtTableModel& table) {
    QVector<int> rows;
    for (int r = 1; r < table.RowCount(); ++r)
        if (ArticleLine(table, r).size() > MaxArticleLineBytes)
            rows.append(r);
    return rows;
}

QByteArray ArticleFileBytes(const ArtTableModel& table, bool fitNames) {
    QByteArray out;
    for (int r = 1; r < table.RowCount(); ++r) {
        const QByteArray line = ArticleLine(table, r, fitNames);
        if (line.isEmpty())
            continue;
        out += line;
        out += "\r\n";
    }
    return out;
}
