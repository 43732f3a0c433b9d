#pragma once

#include "sim/sim_channel.h"
#include "sim/sim_engine.h"

#include <functional>

// What the virtual printer answers to a request chosen by a test.
enum class Reply {
    Keep,    // its own answer
    Replace, // the answer the rule filled in
    Silence, // no answer at all
};
// Gets the request and an answer with plain status bytes and no data to fill in.
using AnswerRule = std::function<Reply(const SimFrame& request, SimAnswer& answer)>;

// Puts the rule between the virtual printer and the link: each answer, once queued, is kept,
// replaced or dropped. A retried request meets the rule again.
inline void OverrideAnswers(SimEngine& engine, const SimChannel& channel, AnswerRule rule) {
    engine.onAnswer = [&engine, &channel, rule](const QByteArray&, qint64 due, const QString&) {
        if (channel.Requests().isEmpty() || due < 0)
            return;
        const SimFrame request = channel.Requests().last();
        SimAnswer answer;
        const Reply reply = rule(request, answer);
        if (reply == Reply::Keep)
            return;
        engine.ClearOutput();
        if (reply == Reply::Replace)
            engine.InjectOutput(BuildAnswerFrame(request.seq, request.command, answer), due);
    };
}

// The requests with the given command code.
inline QVector<SimFrame> RequestsOf(const SimChannel& channel, int command) {
    QVector<SimFrame> frames;
    for (const SimFrame& f : channel.Requests())
        if (f.command == command)
            frames << f;
    return frames;
}
