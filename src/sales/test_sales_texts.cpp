/*
 * Turns the test sales run's values into command and log texts, parses the printer's VAT and
 * article answers and rounds the amounts. Parsing rests on two scanners that share one position:
 * ScanInteger takes a number, ScanLiteral the separator after it, and both leave the position in
 * place on failure. The readers pass their results on after the last check, so the arithmetic gets
 * values within its range.
 */
#include "sales/test_sales_texts.h"

#include <climits>
#include <cstdio>

namespace {

// Group 0's byte; subtracting it from a tax letter gives the index into the rate and amount
// arrays.
constexpr quint8 FirstTaxLetter = 0xC0;

// Compares directly because the C library's isdigit is undefined for negative char values, which
// the tax letter bytes can be.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number as scanf's %d or %Ld reads it: leading white space, an optional sign, at
// least one digit. Advances `at`; false when no number begins there or it does not fit.
bool ScanInteger(const QByteArray& text, int& at, qint64& value) {
    // Works on a copy of the position, so a failed scan changes neither `at` nor `value`.
    int i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A sign with no digit after it is not a number: "-," fails here.
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    qint64 v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Tested before multiplying, so v cannot overflow; it stays at or below eighteen nines.
        // With seventeen nines read, one more 9 still passes and a further digit fails. Negating
        // such a value cannot overflow either.
        if (v > (Q_INT64_C(999999999999999999) - (text[i] - '0')) / 10)
            return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    // Now just behind the last digit, where the callers look for the comma or point.
    at = i;
    return true;
}

bool ScanLiteral(const QByteArray& text, int& at, char c) {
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
    std::snprintf(text, sizeof text, "%d*%lld.%03lld", int(plu), (long long)(thousandths / 1000),
                  (long long)(thousandths % 1000));
    return QByteArray(text);
}

QByteArray ReceiptProgressText(int receipt, int receipts) {
    return "Receipt " + QByteArray::number(receipt) + " from " + QByteArray::number(receipts);
}

bool ReadVatRates(const QByteArray& answer, TaxRateList& rates) {
    TaxRateList read{};
    // White space may stand before a number but not before a comma: "20, 9" reads on, "20 ,9"
    // fails.
    int at = 0;
    for (int g = 0; g < 4; ++g) {
        qint64 rate = 0;
        if ((g > 0 && !ScanLiteral(answer, at, ',')) || !ScanInteger(answer, at, rate))
            return false;
        // A rate outside 0..100 would divide by zero or overflow the VAT arithmetic.
        if (rate < 0 || rate > 100)
            return false;
        read[g] = qint32(rate);
    }
    // The answer supplies four rates; the fifth is set here, and text after the fourth is ignored.
    read[4] = 0;
    rates = read;
    return true;
}

ArticleReading ReadTestArticle(const QByteArray& answer, TestArticle& article) {
    // Skips the first two bytes. If "12,", the byte 0xC1 and ",3,4.50" follow, the article gets
    // PLU 12, tax group 1 and price 450; the 3 is read just to get past it.
    int at = 2;
    qint64 plu = 0, group = 0, whole = 0, cents = 0;
    // The size test protects the direct read of the letter below when the answer ends after the
    // comma.
    if (!ScanInteger(answer, at, plu) || !ScanLiteral(answer, at, ',') || at >= answer.size())
        return ArticleReading::BadRecord;
    const quint8 letter = quint8(answer[at++]);
    if (!ScanLiteral(answer, at, ',') || !ScanInteger(answer, at, group) ||
        !ScanLiteral(answer, at, ',') || !ScanInteger(answer, at, whole))
        return ArticleReading::BadRecord;
    // The second number of the price is read when a point follows the whole units.
    if (ScanLiteral(answer, at, '.') && !ScanInteger(answer, at, cents))
        cents = 0;
    // Beyond these the line and VAT arithmetic would overflow; no printer price comes near.
    constexpr qint64 PricePartLimit = 999999999;
    // The PLU must fit 32 bits before the cast below, which would otherwise change it silently.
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
    // 0.333 units at 1.50: 333 * 150 = 49950, plus 500 is 50450, divided by 1000 gives 50, so
    // 0.50.
    return (thousandths * price + 500) / 1000;
}

qint64 ContainedVat(qint64 amount, qint32 rate) {
    const qint64 p = amount * rate;
    const qint64 d = qint64(rate) + 100;
    // Doubling the remainder avoids fractions. 1.00 at 20 % gives 2000 / 120 = 16, remainder 80,
    // rounded up to 17. At rate 0 the divisor is 100 and the result 0.
    return p / d + (2 * (p % d) >= d ? 1 : 0);
}

QByteArray LogColumn(qint64 amount) {
    char text[64];
    // The two padded digits keep 5 hundredths as 0.05 instead of 0.5.
    std::snprintf(text, sizeof text, " %13lld.%02lld", (long long)(amount / 100),
                  (long long)(amount % 100));
    return QByteArray(text);
}

QByteArray LogReceiptLine(const GroupAmounts& totals) {
    QByteArray line;
    for (qint64 amount : totals)
        line += LogColumn(amount);
    // Five columns of 17 characters and two for the line end make 87 bytes for ordinary amounts.
    return line + LogLineEnd;
}

QByteArray LogSumSections(const TestSalesSums& sums) {
    // Leaves out the line end so that the last section can do without one; the other sections add
    // it themselves.
    const auto columns = [](const GroupAmounts& amounts) {
        QByteArray text;
        for (qint64 amount : amounts)
            text += LogColumn(amount);
        return text;
    };
    const QByteArray nl = LogLineEnd;
    return "Grand Totals:" + nl + columns(sums.grandTotals) + nl + "VAT:" + nl +
           columns(sums.grandVat) + nl + "Grand Totals (Storno):" + nl +
           columns(sums.stornoTotals) + nl + "VAT (Storno):" + nl + columns(sums.stornoVat);
}
