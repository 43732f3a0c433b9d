/*
 * Builds the data texts of the selling commands and takes their answers apart, without sending
 * anything or touching a widget. The readers check the layout before they trust a number and
 * report a bad answer by false or by a kind, so the caller can tell a real zero from a missing
 * value.
 */
#include "sales/sale_texts.h"

#include "base/readings.h"
#include "link/printer_link.h"

#include <cmath>

// Ties the password limit to the link's data limit: changing one alone stops the build.
static_assert(MaxPasswordLength == PrinterLink::MaxRequestData - 3 - 6);

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the text starts (after blanks and a sign) with a decimal number: a digit, or a point
// and a digit.
bool StartsWithNumber(const QByteArray& text) {
    // Accepts " +12", "-.5" and "7x"; refuses "", "-" and ".".
    qsizetype p = 0;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    if (p < text.size() && text[p] == '.')
        ++p;
    return p < text.size() && IsDigit(text[p]);
}

} // namespace

PasswordUse ReceiptPasswordUse() {
    // The opening text with an empty password is "1,,123,I", 8 bytes; the rest of the command's
    // data is left for the password.
    return {QStringLiteral("the receipt opening command"),
            PrinterLink::MaxRequestData - int(OpeningText(1, {}).size()), true};
}

QByteArray OpeningText(int operatorNumber, const QByteArray& password) {
    return QByteArray::number(operatorNumber) + ',' + password + ",123,I";
}

QByteArray SaleText(qint32 plu, float quantity) {
    // A negative zero is no quantity below 0 and is written as 0.000.
    const double q = quantity == 0.0f ? 0.0 : double(quantity);
    if (q < 0)
        return '-' + QByteArray::number(plu) + '*' + FormatFixed(-q, 5, 3);
    return QByteArray::number(plu) + '*' + FormatFixed(q, 5, 3);
}

char PaymentLetter(int payModeIndex) {
    static constexpr char Letters[] = {'P', 'D', 'C', 'N'};
    if (payModeIndex < 0 || payModeIndex >= int(sizeof Letters))
        return 0;
    return Letters[payModeIndex];
}

QByteArray PaymentText(int payModeIndex, const QByteArray& sumText) {
    const char letter = PaymentLetter(payModeIndex);
    if (!letter)
        return {};
    // Position 0 with " 12.5 " gives a tab and "P12.50".
    return QByteArray("\t") + letter + FormatFixed(ReadDecimal(sumText.trimmed()), 4, 2);
}

QByteArray AmountText(double hundredths, int width) {
    return FormatFixed(hundredths * 0.01, width, 2);
}

QByteArray LinePriceText(float quantity, float unitPrice) {
    const float price = quantity * unitPrice;
    return FormatFixed(double(price), 4, 2);
}

bool ReadReceiptAmount(const QByteArray& answer, double& amount) {
    // In "2,15,750" the commas are at 1 and 4, so the rest is "750".
    const qsizetype first = answer.indexOf(',');
    const qsizetype second = first < 0 ? -1 : answer.indexOf(',', first + 1);
    if (second < 0)
        return false;
    const QByteArray rest = answer.mid(second + 1);
    if (!StartsWithNumber(rest))
        return false;
    amount = ReadDecimal(rest);
    // An infinite reading is refused after amount has been written, so amount counts only on true.
    return std::isfinite(amount);
}

bool ReadTenderState(const QByteArray& answer, qint64& amount, qint64& tendered) {
    // "N,NNNN,": the second comma is the seventh character and the only other one before it.
    constexpr qsizetype FieldsLength = 7;
    if (answer.size() <= FieldsLength || answer[FieldsLength - 1] != ',' ||
        answer.left(FieldsLength - 1).count(',') != 1)
        return false;
    qsizetype at = FieldsLength;
    qint64 a = 0, t = 0;
    // "3,0002,1250,1000" is read from position 7: 1250, the comma at 11, then 1000.
    if (!TakeWholeNumber(answer, at, a) || at >= answer.size() || answer[at] != ',')
        return false;
    ++at;
    if (!TakeWholeNumber(answer, at, t))
        return false;
    // Written only once both numbers are read; a failure leaves the caller's values alone.
    amount = a;
    tendered = t;
    return true;
}

PaymentAnswer ReadPaymentAnswer(const QByteArray& answer) {
    PaymentAnswer result;
    if (answer.isEmpty() || (answer[0] != 'R' && answer[0] != 'D'))
        return result;
    qsizetype at = 1;
    if (!TakeWholeNumber(answer, at, result.number)) {
        result.kind = PaymentAnswer::Unreadable;
        return result;
    }
    // "R150" is 1.50 change, "D0" paid exactly, "D250" 2.50 still due.
    if (answer[0] == 'R')
        result.kind = PaymentAnswer::Change;
    else
        result.kind = result.number == 0 ? PaymentAnswer::PaidExactly : PaymentAnswer::AmountDue;
    return result;
}
