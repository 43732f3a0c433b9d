#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Number readings and formats shared by the whole program. Readings take the longest leading
// number and ignore the rest; a text that does not start with one reads as 0. A point is the
// decimal separator whatever the locale.

// The decimal digits at the start of text (no blanks, no sign) as a number, saturating at limit
// (>= 0); *count (when given) is how many digits there were. No digit reads as 0.
qint64 ReadDigits(QByteArrayView text, qint64 limit, qsizetype* count = nullptr);
// A text of decimal digits only, at least one, whose value is at most max (>= 0).
bool ReadWholeNumber(QByteArrayView text, qint64 max, qint64& value);
// A whole number at `at` inside a longer text, as scanf's %lld takes it: blanks, an optional
// sign, at least one digit. On success `value` holds it and `at` points after its last digit. A
// number of more than 18 digits (leading zeros aside) does not read rather than read as another
// number: no amount a printer sends is that long, and the limit keeps the difference of two
// within 64 bits.
bool TakeWholeNumber(const QByteArray& text, qsizetype& at, qint64& value);
// Whether a whole number as TakeWholeNumber takes it (blanks, an optional sign, a digit) starts
// at `at`, however long it is.
bool WholeNumberStartsAt(const QByteArray& text, qsizetype at);

// Leading blanks, optional sign, decimal digits. Saturates at the 32-bit limits.
qint32 ReadInteger(const QByteArray& text);
// Leading blanks, optional sign, digits, optional point and fraction, optional exponent. Beyond
// the range of a double it reads as infinity, below it as zero.
double ReadDecimal(const QByteArray& text);
// Decimal reading truncated toward zero to 32 bits (saturating; NaN gives 0).
qint32 ReadTruncating(const QByteArray& text);
// The value held in single precision, as prices and quantities are shown.
double SinglePrecision(double value);

// "%W.Plf": fixed notation with P decimals, padded with blanks to at least W characters.
QByteArray FormatFixed(double value, int width, int precision);
// "%0Wd": zero-padded to at least W characters in all (a minus sign counts).
QByteArray FormatZeroPadded(qint32 value, int width);
// "%d".
QByteArray FormatInt(qint64 value);
