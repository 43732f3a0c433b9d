/*
 * Turns status bytes into spaced hex text, so 0xFF gives "3F ".
 */
#include "console_texts.h"

QString FormatStatusPairs(const quint8 (&statusBytes)[6]) {
    QString text;
    for (quint8 byte : statusBytes)
        text += QStringLiteral("%1 ").arg(byte & 0x3F, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}
