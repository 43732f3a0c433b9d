#include "console_texts.h"

QByteArray TranslateEscapes(const QByteArray& typed) {
    QByteArray out;
    out.reserve(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '\\' && i + 1 < typed.size()) {
            if (typed[i + 1] == 't') {
                out += '\t';
                ++i;
                continue;
            }
            if (typed[i + 1] == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString FormatStatusPairs(const quint8 (&statusBytes)[6]) {
    QString text;
    for (quint8 byte : statusBytes)
        text += QStringLiteral("%1 ").arg(byte & 0x3F, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}
