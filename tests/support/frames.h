#pragma once

#include "base/frame_codec.h"

#include <QByteArray>
#include <QList>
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

// One request as the printer reads it.
struct Request {
    quint8 seq = 0;
    int command = 0;
    QByteArray data;
};
// A whole request frame taken apart (its block check is not looked at).
inline Request ParseRequest(const QByteArray& frame) {
    Request r;
    r.seq = quint8(frame.at(2));
    r.command = quint8(frame.at(3));
    r.data = frame.mid(4, quint8(frame.at(1)) - Frame::RequestLenBase);
    return r;
}
// The data texts of the requests with the given command, in order.
inline QList<QByteArray> DataOf(const QList<Request>& requests, int command) {
    QList<QByteArray> texts;
    for (const Request& r : requests)
        if (r.command == command)
            texts << r.data;
    return texts;
}
