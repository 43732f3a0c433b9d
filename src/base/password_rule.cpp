/*
 * Checks a password before it is placed in a command, giving a message for the first rule it
 * breaks or an empty string. The typed form converts to Windows-1251 and hands over to the byte
 * form, so both apply the same rules in the same order. An empty password passes.
 */
#include "base/password_rule.h"

#include "base/text_codec.h"

namespace {

bool FieldByte(char c) {
    // Without the cast, Windows-1251 letters from 0x80 up would be negative where char is signed
    // and be refused as control bytes.
    return c != ',' && quint8(c) >= 0x20 && c != 0x7F;
}

} // namespace

QString PasswordFault(const QByteArray& password, bool converts, const PasswordUse& use,
                      const QString& source) {
    // This comes first because a replaced character may look like an ordinary allowed byte.
    if (!converts)
        return QStringLiteral("%1 has characters with no Windows-1251 form").arg(source);
    for (const char c : password) {
        if (!FieldByte(c))
            return QStringLiteral("%1 holds a comma or a control character, which would change "
                                  "the fields of the commands")
                .arg(source);
    }
    if (password.size() > use.maxBytes)
        return QStringLiteral("%1 is %2 bytes long; %3 takes at most %4")
            .arg(source)
            .arg(password.size())
            .arg(use.purpose)
            .arg(use.maxBytes);
    return QString();
}

QString PasswordFault(const QString& typed, const PasswordUse& use, const QString& source) {
    bool converts = true;
    const QByteArray password = ToCp1251(typed, &converts);
    return PasswordFault(password, converts, use, source);
}

bool PasswordCharactersAllowed(const QString& typed) {
    bool converts = true;
    const QByteArray password = ToCp1251(typed, &converts);
    return converts && std::all_of(password.cbegin(), password.cend(), FieldByte);
}
