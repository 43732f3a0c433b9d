#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251 bytes to text for showing. The byte 0x98, undefined in Windows-1251, shows as
// U+FFFD.
QString FromCp1251(const QByteArray& bytes);
// Typed text to Windows-1251 bytes. Characters with no Windows-1251 form become '?';
// *ok (when given) is false if any did.
QByteArray ToCp1251(const QString& text, bool* ok = nullptr);
