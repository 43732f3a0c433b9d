#pragma once

#include <QByteArray>
#include <QString>

// The one rule of every password the programs send, whatever its source (the environment, the
// settings file, a window's password box): characters with a Windows-1251 form, no comma and no
// control byte (the commands carry the password as one comma-separated field), and no longer
// than the command takes it.

// The longest password the password boxes take: the opening text of operator 13 with it still
// fits one request ("13," + password + ",123,I" in 219 bytes).
constexpr int MaxPasswordLength = 219 - 3 - 6;

// What takes a password: how long the command lets it be, and whether the settings'
// DefaultPassword stands in when no other source gives one.
struct PasswordUse {
    QString purpose; // what takes it, e.g. "the password of the logo rows"
    int maxBytes = 0;
    bool settingsDefault = false;
};

// Empty when `password` (converted with `converts` telling whether every character had a
// Windows-1251 form) passes; else the message, naming `source` (it starts the message).
QString PasswordFault(const QByteArray& password, bool converts, const PasswordUse& use,
                      const QString& source);
// The same for a password as typed.
QString PasswordFault(const QString& typed, const PasswordUse& use, const QString& source);
// True when every character of `typed` may stand in a password (its length aside): what a
// password box lets the user type.
bool PasswordCharactersAllowed(const QString& typed);
