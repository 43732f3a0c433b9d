#pragma once

#include <QByteArray>
#include <QtGlobal>

// The virtual printer's readings of request fields and formats of answer fields.
namespace SimFields {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whole number of digits only (leading blanks allowed), at most max.
bool ParseUnsigned(const QByteArray& raw, qint64 max, qint64& value);

// "digits[.digits]" with at most `decimals` fraction digits, as a whole number of
// 10^-decimals units, at most max.
bool ParseFixed(const QByteArray& raw, int decimals, qint64 max, qint64& value);

// A name holding a control byte could not travel back in an answer frame (0x01, 0x03 ... end
// or restart it): the printer refuses it.
bool HasControlByte(const QByteArray& text);

// An even number of hex digits, as bytes.
bool ParseHexBytes(const QByteArray& text, QByteArray& bytes);

// Signed fixed-point text: 1250 with 2 decimals gives "12.50".
QByteArray FormatScaled(qint64 value, int decimals);

// `bytes` bytes of value at offset, most significant first.
void PutBigEndian(QByteArray& out, int offset, quint32 value, int bytes);

} // namespace SimFields
