/*
 * Turns hand-typed backslash pairs into TAB and LF bytes in one left-to-right pass; a backslash
 * ending the text stays.
 */
#include "base/data_text.h"

QByteArray TranslateEscapes(const QByteArray& typed) {
    QByteArray out;
    out.reserve(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '\\' && i + 1 < typed.size() && (typed[i + 1] == 't' || typed[i + 1] == 'n')) {
            out += typed[++i] == 't' ? '\t' : '\n';
            continue;
        }
        out += c;
    }
    return out;
}
