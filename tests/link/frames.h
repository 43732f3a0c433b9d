#pragma once

#include "link/printer_link.h"

#include <QByteArray>
#include <array>

// Bytes written as hexadecimal pairs, blanks allowed: "01 24 20".
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

using Status6 = std::array<quint8, 6>;

// A well-formed answer frame as a printer sends it.
inline QByteArray AnswerFrame(quint8 sequence, quint8 command, const QByteArray& data,
                              const Status6& status = {}) {
    QByteArray frame;
    frame += '\x01';
    frame += char(0x2B + data.size());
    frame += char(sequence);
    frame += char(command);
    frame += data;
    frame += '\x04';
    for (const quint8 b : status)
        frame += char(b);
    frame += '\x05';
    quint32 sum = 0;
    for (qsizetype i = 1; i < frame.size(); ++i)
        sum += static_cast<quint8>(frame.at(i));
    quint8 check[4];
    EncodeBlockCheck(static_cast<quint16>(sum), check);
    frame.append(reinterpret_cast<const char*>(check), 4);
    frame += '\x03';
    return frame;
}

inline QByteArray StatusArray(const quint8 (&bytes)[6]) {
    return QByteArray(reinterpret_cast<const char*>(bytes), 6);
}
