#pragma once

#include <QByteArray>
#include <QString>

// The texts of the command console, apart from its window.

// The longest data text the console takes as typed (in bytes); after its escapes it must fit
// one request frame.
constexpr int MaxTypedDataLength = 255;

// The six status bytes, each reduced to its low six bits, as "%02X " pairs.
QString FormatStatusPairs(const quint8 (&statusBytes)[6]);
