#pragma once

#include "base/frame_codec.h"

#include <QByteArray>
#include <array>

// Bytes written as hexadecimal pairs, blanks allowed: "01 24 20".
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

using Status6 = Frame::Status;

// A well-formed answer frame as a printer sends it.
inline QByteArray AnswerFrame(quint8 sequence, quint8 command, const QByteArray& data,
                              const Status6& status = {}) {
    return Frame::BuildAnswer(sequence, command, data, status);
}

inline QByteArray StatusArray(const quint8 (&bytes)[6]) {
    return QByteArray(reinterpret_cast<const char*>(bytes), 6);
}
