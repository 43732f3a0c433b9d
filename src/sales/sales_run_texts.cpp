/*
 * Builds the command and log texts of the test sales run, reads the printer's answers and does the
 * rounding arithmetic. The functions keep no state. The readers walk an answer with a position
 * that each successful scan moves on, and hand their values over once everything has been checked.
 * The limits they enforce are what keeps LineAmount and ContainedVat within 64 bits.
 */
#include "sales/sales_run_texts.h"

#include "base/readings.h"

#include <climits>
#include <cstdio>

namespace {

// The byte for tax group 0; the bytes 0xC0 to 0xC4 stand for groups 0 to 4.
constexpr quint8 FirstTaxLetter = 0xC0;

// Moves the position on a match and leaves it alone otherwise, so an optional character such as
// the price's point can be tried without harm.
bool ScanLiteral(const QByteArray& text, qsizetype& at, char c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

} // namespace

QByteArray ClosureText(const QByteArray& defaultPassword) {
    return defaultPassword + ",A";
}

QByteArray TestSaleText(qint32 plu, qint64 thousandths) {
    char text[64];
    // The zero padding carries the value: 2034 thousandths must give 2.034, not 2.34.
    std::snprintf(text, sizeof text, "%d*%lld.%03lld", int(plu), (long long)(thousandths / 1000),
                  (long long)(thousandths % 1000));
    return QByteArray(text);
}

QByteArray ReceiptProgressText(int receipt, int receipts) {
    return "Receipt " + QByteArray::number(receipt) + " from " + QByteArray::number(receipts);
}

bool ReadVatRates(const QByteArray& answer, TaxRateList& rates) {
    // Filled first and copied at the end, so a bad third rate does not leave two new ones behind.
    TaxRateList read{};
    qsizetype at = 0;
    for (int g = 0; g < 4; ++g) {
        qint64 rate = 0;
        if ((g > 0 && !ScanLiteral(answer, at, ',')) || !TakeWholeNumber(answer, at, rate))
            return false;
        // A rate outside 0..100 would divide by zero or overflow the VAT arithmetic.
        if (rate < 0 || rate > 100)
            return false;
        read[g] = qint32(rate);
    }
    read[4] = 0;
    rates = read;
    return true;
}

ArticleReading ReadTestArticle(const QByteArray& answer, TestArticle& article) {
    qsizetype at = 2;
    qint64 plu = 0, group = 0, whole = 0, cents = 0;
    if (!TakeWholeNumber(answer, at, plu) || !ScanLiteral(answer, at, ',') || at >= answer.size())
        return ArticleReading::BadRecord;
    // Taken as unsigned, since a plain char may be negative from 0x80 up and would fail the range
    // test below. Any byte passes here; a foreign letter is reported after the other fields have
    // proved readable.
    const quint8 letter = quint8(answer[at++]);
    if (!ScanLiteral(answer, at, ',') || !TakeWholeNumber(answer, at, group) ||
        !ScanLiteral(answer, at, ',') || !TakeWholeNumber(answer, at, whole))
        return ArticleReading::BadRecord;
    // The second number of the price is read when a point follows the whole units. No number
    // after the point means no cents; a number too long to read spoils the record, as a long
    // one that reads does below, instead of passing as no cents.
    if (ScanLiteral(answer, at, '.') && !TakeWholeNumber(answer, at, cents)) {
        if (WholeNumberStartsAt(answer, at))
            return ArticleReading::BadRecord;
        // A price of "12." is thus 1200 hundredths.
        cents = 0;
    }
    // Beyond these the line and VAT arithmetic would overflow; no printer price comes near.
    constexpr qint64 PricePartLimit = 999999999;
    // Tested before PLU is narrowed to 32 bits. The highest price let through is about 1.01e11
    // hundredths; times 9999 thousandths that is about 1.01e15, far inside 64 bits.
    if (plu < INT_MIN || plu > INT_MAX || whole > PricePartLimit || whole < -PricePartLimit ||
        cents > PricePartLimit || cents < -PricePartLimit)
        return ArticleReading::BadRecord;
    if (letter < FirstTaxLetter || letter >= FirstTaxLetter + TaxGroups)
        return ArticleReading::BadTaxLetter;
    article.plu = qint32(plu);
    article.taxGroup = letter - FirstTaxLetter;
    article.price = whole * 100 + cents;
    return ArticleReading::Read;
}

qint64 LineAmount(qint64 thousandths, qint64 price) {
    // Adding 500 turns the cut-off of the division into rounding: 1 thousandth at 4.99 gives 999 /
    // 1000 = 0, at 5.00 it gives 1000 / 1000 = 1.
    return (thousandths * price + 500) / 1000;
}

qint64 ContainedVat(qint64 amount, qint32 rate) {
    const qint64 p = amount * rate;
    const qint64 d = qint64(rate) + 100;
    // 10.00 at 20 %: p = 20000, d = 120, quotient 166, remainder 80; 160 is at least 120, so 1.67.
    return p / d + (2 * (p % d) >= d ? 1 : 0);
}

QByteArray LogColumn(qint64 amount) {
    char text[64];
    // A column is 17 characters wide while the whole units fit in 13, which keeps the receipts
    // aligned below each other.
    std::snprintf(text, sizeof text, " %13lld.%02lld", (long long)(amount / 100),
                  (long long)(amount % 100));
    return QByteArray(text);
}

QByteArray LogReceiptLine(const GroupAmounts& totals) {
    QByteArray line;
    for (qint64 amount : totals)
        line += LogColumn(amount);
    return line + LogLineEnd;
}

QByteArray LogSumSections(const TestSalesSums& sums) {
    const auto columns = [](const GroupAmounts& amounts) {
        QByteArray text;
        for (qint64 amount : amounts)
            text += LogColumn(amount);
        return text;
    };
    const QByteArray nl = LogLineEnd;
    // Starts without a line end because each receipt line before it brings its own.
    return "Grand Totals:" + nl + columns(sums.grandTotals) + nl + "VAT:" + nl +
           columns(sums.grandVat) + nl + "Grand Totals (Storno):" + nl +
           columns(sums.stornoTotals) + nl + "VAT (Storno):" + nl + columns(sums.stornoVat);
}
