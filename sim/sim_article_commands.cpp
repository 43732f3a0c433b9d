// Articles: programming, deleting and reading them one after another.

#include "sim/sim_printer.h"

#include "sim/sim_fields.h"

using SimFields::FormatScaled;
using SimFields::HasControlByte;
using SimFields::ParseFixed;
using SimFields::ParseUnsigned;

// Price and sold quantity are held as whole hundredths and thousandths. The name goes last, so
// commas in it cannot shift the other fields.
QByteArray SimPrinter::ArticleRecord(const SimArticle& a) const {
    return "P," + QByteArray::number(a.plu) + ',' + char(a.taxLetter) + ',' +
           QByteArray::number(a.group) + ',' + FormatScaled(a.price, 2) + ',' +
           FormatScaled(a.soldQuantity, 3) + ",0,0,0," + a.name;
}

// The first byte picks the action: P programs, D deletes, F reads the first article and N the
// next. Refusals are flagged in `out`, while "F" alone says that there was no such article. Every
// check comes before the list is changed, so a refused request leaves it as it was.
QByteArray SimPrinter::ArticleCommand(const QByteArray& data, Outcome& out) {
    const char sub = data.isEmpty() ? '\0' : data[0];
    if (sub == 'P') {
        const quint8 letter = data.size() > 1 ? quint8(data[1]) : 0;
        const QByteArray rest = data.mid(2);
        // PLU, group, price, password, then the name: the rest, commas included.
        int commas[4] = {-1, -1, -1, -1};
        // Example: in "5,1,2.50,pw,Tea, green" the commas found are at 1, 3, 8 and 11. The search
        // stops after four, so the one in the name stays part of it.
        for (int i = 0, from = 0; i < 4; ++i) {
            commas[i] = rest.indexOf(',', from);
            if (commas[i] < 0)
                break;
            from = commas[i] + 1;
        }
        qint64 plu = 0, group = 0, price = 0;
        // The fourth comma can only be found after the other three, so this one test covers them
        // all. It is evaluated first below, so no field is cut at position -1.
        const bool shape = letter >= 0xC0 && letter <= 0xC4 && commas[3] >= 0;
        // PLU 0 is refused: reading starts above a cursor of 0 and would never reach it.
        if (!shape || !ParseUnsigned(rest.left(commas[0]), 999999, plu) || plu < 1 ||
            !ParseUnsigned(rest.mid(commas[0] + 1, commas[1] - commas[0] - 1), 99, group) ||
            !ParseFixed(rest.mid(commas[1] + 1, commas[2] - commas[1] - 1), 2, MaxAmount, price) ||
            rest.size() - commas[3] - 1 > MaxNameLength ||
            HasControlByte(rest.mid(commas[3] + 1))) {
            out.syntax = true;
            return QByteArray();
        }
        // The article password is the password of one of the operators.
        if (!ArticlePasswordValid(rest.mid(commas[2] + 1, commas[3] - commas[2] - 1))) {
            out.notPermitted = true;
            return QByteArray();
        }
        // A full list refuses only new PLUs; an article already in it can still be reprogrammed.
        if (!FindArticle(qint32(plu)) && articles_.size() >= MaxArticles) {
            out.notPermitted = true;
            return QByteArray();
        }
        SimArticle a;
        a.plu = qint32(plu);
        a.taxLetter = letter;
        a.group = qint32(group);
        a.price = price;
        a.name = rest.mid(commas[3] + 1);
        // Reprogramming an article must not lose the quantity already sold.
        if (const SimArticle* old = FindArticle(a.plu))
            a.soldQuantity = old->soldQuantity;
        AddArticle(a);
        return "P";
    }
    if (sub == 'D') {
        const QByteArray rest = data.mid(1);
        const int comma = rest.indexOf(',');
        qint64 plu = 0;
        // Without a comma everything is the PLU, and the password is checked as empty.
        if (!ParseUnsigned(comma < 0 ? rest : rest.left(comma), 999999, plu)) {
            out.syntax = true;
            return QByteArray();
        }
        // Refused: a wrong password, or an article that the open receipt has sold.
        const bool sold = std::any_of(receipt_.lines.cbegin(), receipt_.lines.cend(),
                                      [&](const SimSaleLine& l) { return l.plu == plu; });
        if (!ArticlePasswordValid(comma < 0 ? QByteArray() : rest.mid(comma + 1)) ||
            (receipt_.open && sold)) {
            out.notPermitted = true;
            return "F";
        }
        return RemoveArticle(qint32(plu)) ? "P" : "F";
    }
    // The cursor is a PLU and not an index, so changes to the list between two reads do not upset
    // it. With PLUs 3, 5 and 9 and the cursor at 5, N gives 9, even if 5 has been deleted
    // meanwhile.
    if ((sub == 'F' || sub == 'N') && data.size() == 1) {
        if (sub == 'F')
            articleCursor_ = 0;
        // The list is kept in PLU order: the next article is the first above the cursor.
        const auto next =
            std::upper_bound(articles_.cbegin(), articles_.cend(), articleCursor_,
                             [](qint32 cursor, const SimArticle& a) { return cursor < a.plu; });
        // The cursor stays put at the end, so a further N finds articles added above it since.
        if (next == articles_.cend())
            return "F";
        articleCursor_ = next->plu;
        return ArticleRecord(*next);
    }
    out.syntax = true;
    return QByteArray();
}
