#pragma once

#include "art_table_model.h"

#include "base/password_rule.h"

#include <QByteArray>

// The data texts of the article command (107) and the reading of its answers.

// The largest price the printer's price field holds (nine digits, two of them decimals).
inline constexpr double MaxArticlePrice = 9999999.99;

// A price as the article file and the Price cells write it: the decimal reading, and also the
// texts "nan", "inf" and "infinity" (any case, with a sign), which a value that is no price
// is written as; those must not read as a price of 0.
double ReadPrice(const QByteArray& text);
// The price as the P text carries it ("%4.2lf"; a negative zero as 0.00), or an empty text when
// the printer's price field cannot hold it: not a number, infinite, below 0 or above
// MaxArticlePrice.
QByteArray ArticlePriceText(double price);

// Why a data row gets no P text.
enum class ArticleTextFault {
    None,
    NotAnArticle, // its PLU reads as 0 or its Tax cell holds no tax letter: skipped silently
    Price         // its price is none the printer can hold
};
// The P text of data row `row`: "P", the tax letter byte, the PLU, then group, price, password
// and name separated by commas ("P%c%d,%d,%4.2lf,%s,%s"). Empty when the row is not sent;
// *fault (when given) says why.
QByteArray ArticleProgramText(const ArtTableModel& table, int row, const QByteArray& password,
                              ArticleTextFault* fault = nullptr);

// The password of the article commands (programming and deleting).
inline PasswordUse ArticlePasswordUse() {
    return {QStringLiteral("the password of the article commands"), MaxPasswordLength, false};
}

// The D text: "D", the PLU, a comma and the password ("D%d,%s").
QByteArray ArticleDeleteText(qint32 plu, const QByteArray& password);

// The texts that walk the printer's article list.
inline const QByteArray FirstArticleText = "F";
inline const QByteArray NextArticleText = "N";

// An answer to "F" or "N" carries an article when it starts with "P"; an answer to a D text
// starting with "P" means the article was deleted.
inline bool AnswerStartsWithP(const QByteArray& answer) {
    return answer.startsWith('P');
}

// Field `field` (1 to 9) of an article record: byte 0 is "P", byte 1 is skipped, then the
// fields follow, separated by commas; field 9, the name, is the rest after the eighth comma,
// commas included. A field past the end of the record is empty.
QByteArray ArticleRecordField(const QByteArray& record, int field);

// The table row for an article record: PLU as a plain decimal of its integer reading; tax
// letter and group as they came; price "%4.2lf" and quantity "%5.3lf" of their decimal
// readings held in single precision; the name as it came.
ArtTableModel::Row ArticleRowOfRecord(const QByteArray& record);
