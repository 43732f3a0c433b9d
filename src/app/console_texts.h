#pragma once

#include <QByteArray>
#include <QString>

// The texts of the command console, apart from its window.

constexpr int MinCommandNumber = 32;
constexpr int MaxCommandNumber = 135;
// The longest data text the console takes as typed (in bytes), and after its escapes.
constexpr int MaxTypedDataLength = 255;
constexpr int MaxSentDataLength = 219;

// "\t" becomes TAB and "\n" becomes LF; any other backslash stays as it is.
QByteArray TranslateEscapes(const QByteArray& typed);
// The six status bytes, each reduced to its low six bits, as "%02X " pairs.
QString FormatStatusPairs(const quint8 (&statusBytes)[6]);
