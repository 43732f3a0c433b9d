// Typed data texts to the bytes sent: the console's code page conversion and escapes, and the
// same input of fpcmd. The conversion gives one byte per character typed and keeps every
// character that has a Windows-1251 form; the escapes only ever turn "\t" and "\n" into one byte;
// a command fpcmd accepts fits one request frame; a password fpcmd accepts holds no comma and
// no control byte, has a Windows-1251 form and fits its command.
//
// Input: a byte choosing the path, then the text (UTF-16 code units, Windows-1251 bytes, or
// UTF-8 for fpcmd).

#include "base/command_codes.h"
#include "base/data_text.h"
#include "base/password_rule.h"
#include "base/text_codec.h"
#include "command_line.h"
#include "fpcmd_kit.h"
#include "fuzz_check.h"
#include "link/printer_link.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Characters as the encoder sees them: a surrogate pair is one, a lone surrogate one.
qsizetype CodePoints(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

void CheckEscapes(const QByteArray& typed) {
    const QByteArray sent = TranslateEscapes(typed);
    // Each escape is two bytes typed and one sent: a backslash gone, a TAB or LF more.
    const qsizetype escapes = typed.size() - sent.size();
    FUZZ_CHECK(escapes >= 0 && escapes <= typed.count('\\'));
    FUZZ_CHECK(typed.count('\\') - sent.count('\\') == escapes);
    FUZZ_CHECK((sent.count('\t') - typed.count('\t')) + (sent.count('\n') - typed.count('\n')) ==
               escapes);
    FUZZ_CHECK(sent.count('t') + sent.count('n') + escapes == typed.count('t') + typed.count('n'));
    if (!typed.contains("\\t") && !typed.contains("\\n"))
        FUZZ_CHECK(sent == typed);
}

// What the console does with the text of its data box.
void CheckTyped(const QString& text) {
    bool ok = false;
    QByteArray bytes = ToCp1251(text, &ok);
    FUZZ_CHECK(bytes.size() == CodePoints(text));
    if (ok)
        FUZZ_CHECK(FromCp1251(bytes) == text);
    else
        FUZZ_CHECK(bytes.contains('?'));
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0)
        bytes.truncate(end);
    CheckEscapes(bytes);
}

// Windows-1251 bytes read for showing and typed back are the same bytes; only 0x98, which has
// no character, may come back as '?'.
void CheckBytes(const QByteArray& bytes) {
    bool ok = false;
    const QByteArray again = ToCp1251(FromCp1251(bytes), &ok);
    FUZZ_CHECK(again.size() == bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        FUZZ_CHECK(again[i] == bytes[i] || (bytes[i] == '\x98' && again[i] == '?'));
    FUZZ_CHECK(ok == (again == bytes));
    CheckEscapes(bytes);
}

void CheckCommand(const FpcmdCommand& command) {
    if (!command.error.isEmpty())
        return;
    FUZZ_CHECK(Cmd::InRange(command.code));
    FUZZ_CHECK(command.data.size() <= PrinterLink::MaxRequestData);
    FUZZ_CHECK(!command.data.contains('\0'));
}

// The password rule of every source, for a short and a long command: what it lets through goes
// into one field of the command as it is, and a password box lets exactly its characters in.
void CheckPassword(const QString& text) {
    bool converts = false;
    const QByteArray password = ToCp1251(text, &converts);
    const bool fieldSafe = converts && std::none_of(password.begin(), password.end(), [](char c) {
                               return c == ',' || quint8(c) < 0x20 || c == 0x7F;
                           });
    for (const int maxBytes : {8, 211}) {
        const PasswordUse use{QStringLiteral("the command"), maxBytes, false};
        const QString fault = PasswordFault(password, converts, use, QStringLiteral("PASSWORD"));
        FUZZ_CHECK(fault.isEmpty() == (fieldSafe && password.size() <= maxBytes));
        if (!fault.isEmpty())
            FUZZ_CHECK(fault.startsWith(QStringLiteral("PASSWORD ")));
    }
    FUZZ_CHECK(PasswordCharactersAllowed(text) == fieldSafe);
}

// fpcmd: a code and a data text as arguments, a line of standard input, and the same text as
// a password.
void CheckFpcmd(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    CheckPassword(text);
    CheckCommand(ParseFpcmdLine(text));
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        const FpcmdCommand command = ParseFpcmdCommand(text.left(blank), text.mid(blank + 1));
        CheckCommand(command);
        if (command.error.isEmpty()) {
            // The data sent is the data typed, escapes applied.
            bool ok = false;
            FUZZ_CHECK(command.data == TranslateEscapes(ToCp1251(text.mid(blank + 1), &ok)) && ok);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype restSize = qsizetype(size - 1);
    switch (data[0] % 3) {
    case 0: {
        std::vector<char16_t> units(size_t(restSize / 2));
        if (!units.empty())
            std::memcpy(units.data(), rest, units.size() * sizeof(char16_t));
        CheckTyped(QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size())));
        break;
    }
    case 1:
        CheckBytes(QByteArray(rest, restSize));
        break;
    default:
        CheckFpcmd(QByteArray(rest, restSize));
        break;
    }
    return 0;
}
