#pragma once

#include "base/frame_codec.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>

// One request frame as decoded from the host's bytes.
using SimFrame = Frame::Request;

// One answer as the commands produce it, before framing.
struct SimAnswer {
    QByteArray data;
    std::array<quint8, 6> status = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
};

// A whole answer frame (no faults).
inline QByteArray BuildAnswerFrame(quint8 seq, quint8 command, const SimAnswer& answer) {
    return Frame::BuildAnswer(seq, command, answer.data, answer.status);
}
