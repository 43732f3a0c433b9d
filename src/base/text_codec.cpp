#include "base/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const char* const CodePage = "windows-1251";
}

QString FromCp1251(const QByteArray& bytes) {
    QStringDecoder decoder(CodePage);
    QString text = decoder.decode(bytes);
    // Windows-1251 leaves 0x98 undefined; the decoder gives the invisible control U+0098 for it.
    // Shown as the replacement character, the byte stays visible.
    text.replace(QChar(0x0098), QChar::ReplacementCharacter);
    return text;
}

QByteArray ToCp1251(const QString& text, bool* ok) {
    // U+0098 is what the converter pairs with the undefined byte 0x98; as FromCp1251 does not
    // give it back, it counts as a character with no form.
    const QChar undefined(0x0098);
    // Stateless: a high surrogate at the end is an error, not half a character kept back for a
    // later call (which would drop it without a word).
    QStringEncoder encoder(CodePage, QStringConverter::Flag::Stateless);
    QByteArray out = encoder.encode(text);
    if (!encoder.hasError() && !text.contains(undefined)) {
        if (ok)
            *ok = true;
        return out;
    }
    // Some character has no Windows-1251 form: go one character (code point) at a time so that
    // each such character becomes exactly one '?'.
    // A fresh encoder each time, as the error state of one is not reliably reset.
    out.clear();
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        if (text.at(i) == undefined) {
            out += '?';
            ++i;
            continue;
        }
        QStringEncoder single(CodePage, QStringConverter::Flag::Stateless);
        const QByteArray one = single.encode(QStringView(text).mid(i, length));
        out += single.hasError() ? QByteArray("?") : one;
        i += length;
    }
    if (ok)
        *ok = false;
    return out;
}
