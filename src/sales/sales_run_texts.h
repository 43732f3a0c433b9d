#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>

// The texts, readings and arithmetic of the test sales run, apart from any window. Amounts are
// 64-bit hundredths of the currency unit, quantities whole thousandths.

constexpr int TaxGroups = 5;
using GroupAmounts = std::array<qint64, TaxGroups>;
using TaxRateList = std::array<qint32, TaxGroups>;

// The daily closure "password,A" (also the closure of the fill run's closure cycle).
QByteArray ClosureText(const QByteArray& defaultPassword);
// The sale text "%d*%Ld.%03Ld": PLU, "*", whole units of the quantity, ".", its thousandths as
// three digits (PLU 5 with 7 thousandths gives 5*0.007).
QByteArray TestSaleText(qint32 plu, qint64 thousandths);
// "Receipt %d from %d".
QByteArray ReceiptProgressText(int receipt, int receipts);

// The answer to the VAT-rate request begins with four whole numbers separated by commas, the
// rates of tax groups 0 to 3 in percent; group 4 is always 0. False, with rates untouched, when
// the answer does not begin with four whole numbers from 0 to 100.
bool ReadVatRates(const QByteArray& answer, TaxRateList& rates);

// One article as the test run sells it.
struct TestArticle {
    qint32 plu = 0;
    int taxGroup = 0; // 0..4
    qint64 price = 0; // hundredths
};

enum class ArticleReading {
    Read,         // all fields read
    BadRecord,    // PLU, tax letter, group or price missing
    BadTaxLetter, // a tax letter outside the five groups
};
// Reads an article record (an answer beginning with "P"): from its third byte on
// "%d,%c,%d,%Ld.%Ld": PLU, tax letter, group (not used), price as whole units "." a second
// whole number; the price is whole × 100 + the second number. The rest is not read.
ArticleReading ReadTestArticle(const QByteArray& answer, TestArticle& article);

// The price times the quantity in hundredths, rounded half up: (q × price + 500) / 1000.
qint64 LineAmount(qint64 thousandths, qint64 price);
// The VAT contained in a gross amount at a rate in percent, rounded half up:
// p = amount × rate, d = rate + 100, p / d plus 1 when twice the remainder is d or more.
qint64 ContainedVat(qint64 amount, qint32 rate);

// One column of the log: " %13Ld.%02Ld" (a blank, the whole units right-aligned in 13
// characters, a point, the hundredths as two digits).
QByteArray LogColumn(qint64 amount);
// The five columns of one receipt, then a line end.
QByteArray LogReceiptLine(const GroupAmounts& totals);

// What the run books over its receipts.
struct TestSalesSums {
    GroupAmounts grandTotals{};
    GroupAmounts grandVat{};
    GroupAmounts stornoTotals{};
    GroupAmounts stornoVat{};
};
// The four sum sections that end the log; the last line has no line end.
QByteArray LogSumSections(const TestSalesSums& sums);

// The log's line end: CR LF on every system, as the log has always been written.
inline constexpr char LogLineEnd[] = "\r\n";
