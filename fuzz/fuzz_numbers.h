#pragma once

// What a reading may report: the whole number written at a place of the answer.

#include <QByteArray>

// The whole number written at `at` (blanks, a sign, digits), as text without its leading zeros
// ("-" before it when negative); empty when no digit stands there. *end (when given) is the
// place after its last digit.
inline QByteArray NumberAt(const QByteArray& text, qsizetype at, qsizetype* end = nullptr) {
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const qsizetype start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    if (end)
        *end = at;
    if (at == start)
        return {};
    QByteArray digits = text.mid(start, at - start);
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove(0, 1);
    return (negative && digits != "0") ? "-" + digits : digits;
}
