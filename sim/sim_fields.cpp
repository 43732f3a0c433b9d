/*
 * Reads numbers, fixed-point amounts and hex from request fields, and writes numbers back as text
 * or bytes. The parsers return false on bad input, and the two number parsers strip leading blanks
 * before ReadWholeNumber takes the digits. Fractions are handled as whole units throughout, so no
 * floating-point rounding comes in.
 */
#include "sim/sim_fields.h"

#include "base/readings.h"

#include <algorithm>

namespace SimFields {

namespace {

QByteArray TrimLeft(const QByteArray& text) {
    int i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return text.mid(i);
}

} // namespace

bool ParseUnsigned(const QByteArray& raw, qint64 max, qint64& value) {
    return ReadWholeNumber(TrimLeft(raw), max, value);
}

bool ParseFixed(const QByteArray& raw, int decimals, qint64 max, qint64& value) {
    const QByteArray text = TrimLeft(raw);
    const int point = text.indexOf('.');
    const QByteArray whole = point < 0 ? text : text.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1);
    // Either side of the point may be missing, so "5." and ".5" pass, but not both.
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > decimals)
        return false;
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    qint64 units = 0, part = 0;
    if (!whole.isEmpty() && !ReadWholeNumber(whole, max, units))
        return false;
    if (!fraction.isEmpty() && !ReadWholeNumber(fraction, scale - 1, part))
        return false;
    // Missing fraction digits count as zeros: "12.5" with 2 decimals gives part 50 and value 12 *
    // 100 + 50 = 1250.
    for (qsizetype i = fraction.size(); i < decimals; ++i)
        part *= 10;
    value = units * scale + part;
    // The value is already written when this returns false, so use it only on true.
    return value <= max;
}

bool HasControlByte(const QByteArray& text) {
    // The cast matters where char is signed: Windows-1251 letters from 0x80 up would be negative
    // and pass for control bytes.
    return std::any_of(text.begin(), text.end(), [](char c) { return quint8(c) < 0x20; });
}

bool ParseHexBytes(const QByteArray& text, QByteArray& bytes) {
    if (text.size() % 2 != 0)
        return false;
    // The digits are checked here because fromHex skips invalid characters instead of failing.
    for (char c : text) {
        const bool hex = IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return false;
    }
    bytes = QByteArray::fromHex(text);
    return true;
}

QByteArray FormatScaled(qint64 value, int decimals) {
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The sign is set apart so that it survives a zero whole part: -5 with 2 decimals gives
    // "-0.05".
    const qint64 magnitude = value < 0 ? -value : value;
    QByteArray fraction = QByteArray::number(magnitude % scale);
    while (fraction.size() < decimals)
        fraction.prepend('0');
    return (value < 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(magnitude / scale) +
           '.' + fraction;
}

void PutBigEndian(QByteArray& out, int offset, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[offset + i] = char((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

} // namespace SimFields
