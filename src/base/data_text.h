#pragma once

#include <QByteArray>

// The escapes of a data text typed by hand (the command console, fpcmd): a backslash followed by
// a lowercase t becomes one TAB byte, followed by a lowercase n one LF byte. Any other backslash
// is kept, and the character after it is read as usual.
QByteArray TranslateEscapes(const QByteArray& typed);
