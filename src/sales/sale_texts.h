#pragma once

#include "base/password_rule.h"

#include <QByteArray>
#include <QtGlobal>

// The texts of the selling commands and the readings of their answers, apart from any window.
// Numbers are written and read with a point, whatever the locale.

// The receipt-opening text "%d,%s,123,I": operator number, password as it is, "123", "I".
QByteArray OpeningText(int operatorNumber, const QByteArray& password);

// The operator password of receipt openings and daily closures (the runs' DefaultPassword
// stands in): the opening text of operator 1 must still fit one command.
PasswordUse ReceiptPasswordUse();

// The sale text: PLU, "*", the quantity with three decimals ("12*1.500"); a quantity below 0
// puts a minus before the PLU and is written without its sign ("-7*2.000"). The quantity is a
// single-precision value, as the quantity box is read.
QByteArray SaleText(qint32 plu, float quantity);

// The payment letter of a position in the payment kind list: Cash "P", Card "D", Cheque "C",
// Credit "N"; 0 for a position outside the list.
char PaymentLetter(int payModeIndex);
// The payment text: a tab, the letter, the tendered amount with two decimals (blanks around the
// typed amount are ignored; a text that is no number pays 0.00). Empty for a position outside
// the list.
QByteArray PaymentText(int payModeIndex, const QByteArray& sumText);

// An amount in hundredths shown in units with two decimals, padded with blanks to `width`
// ("%5.2lf" of 750 hundredths is " 7.50").
QByteArray AmountText(double hundredths, int width);
// The price of a sale line: quantity times unit price in single precision, "%4.2lf".
QByteArray LinePriceText(float quantity, float unitPrice);

// The receipt's amount (hundredths) from the answer to 76 with empty data: the number after the
// second comma. False when the answer holds no such number.
bool ReadReceiptAmount(const QByteArray& answer, double& amount);

// The receipt's amount and the amount tendered (hundredths) from the answer to 76 "T": the first
// two fields and their commas take seven characters, then "amount,tendered" follow. False when
// the answer does not have that layout or lacks either number.
bool ReadTenderState(const QByteArray& answer, qint64& amount, qint64& tendered);

// The answer to a payment (53): a letter and a whole number of hundredths.
struct PaymentAnswer {
    enum Kind {
        Change,      // "R": paid more than the amount, number is the change; the receipt may close
        PaidExactly, // "D" with 0; the receipt may close
        AmountDue,   // "D" with more than 0 still due; the receipt stays open
        Refused,     // any other answer: the payment is not complete
        Unreadable,  // "R" or "D" without a number after it
    };
    Kind kind = Refused;
    qint64 number = 0;

    bool Complete() const { return kind == Change || kind == PaidExactly; }
};
PaymentAnswer ReadPaymentAnswer(const QByteArray& answer);
