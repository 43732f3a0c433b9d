#pragma once

#include "sim/sim_answer.h"

#include <QString>
#include <QVector>
#include <random>

// Fault injection: rules that spoil the virtual printer's answers on the line.

enum class SimFaultKind {
    Silence,   // no answer at all
    Garbage,   // bytes before the answer's 0x01 (never 0x01 or 0x03)
    BadBcc,    // the block check's last digit is wrong
    WrongSeq,  // SEQ of the answer differs from the request's
    WrongCmd,  // CMD of the answer differs from the request's
    Duplicate, // the answer is sent twice
    Truncate,  // the answer stops short (value: bytes kept, default half the frame)
    Delay,     // the answer leaves value ms later
    Trailing,  // bytes after the answer's 0x03 (never 0x01 or 0x03)
};

// A fault rule: applies to each of the next `count` answers, or (count < 0) to each answer
// with the given probability. value: ms for Delay, bytes for Garbage, Trailing and Truncate
// (0 = default).
struct SimFault {
    SimFaultKind kind = SimFaultKind::Silence;
    int count = -1;
    double probability = 1.0;
    int value = 0;
};

// Parses one fault text: KIND[=VALUE][:COUNT | @PROBABILITY]. Kinds: silence, garbage, badbcc,
// badseq, badcmd, dup, truncate, delay, tail. Without COUNT or PROBABILITY the fault hits
// every answer. Examples: "silence:3", "garbage@0.2", "badbcc:1", "delay=500:2".
bool ParseFault(const QString& text, SimFault& fault, QString* error = nullptr);
// The help text for the syntax above (fpsim --help).
QString FaultHelp();

// What the rules do to one answer.
struct SimFaultPlan {
    bool silence = false;
    bool badBcc = false;
    bool wrongSeq = false;
    bool wrongCmd = false;
    bool duplicate = false;
    int garbage = 0;   // bytes before the frame
    int trailing = 0;  // bytes after it
    int truncate = -1; // bytes kept (0: half), -1 for the whole frame
    qint64 delayNs = 0;
    QString note; // the faults applied, by name, comma-separated; empty when none
};

// The rules in force and the random source they draw from (seeded, so a run repeats).
class SimFaults {
public:
    void Add(const SimFault& fault) { rules_.push_back(fault); }
    void Clear() { rules_.clear(); }
    void Seed(quint32 seed) { random_.seed(seed); }
    // Which rules hit the next answer. A counted rule is used up by its hits and then dropped.
    SimFaultPlan Draw();
    // The bytes that go on the line for the answer to `request` under the plan (one that is not
    // silence).
    QByteArray Shape(const SimFaultPlan& plan, const SimFrame& request, const SimAnswer& answer);

private:
    bool Hits(SimFault& fault);
    // Random bytes that are neither a start nor an end byte.
    QByteArray RandomFill(int length);

    QVector<SimFault> rules_;
    std::mt19937 random_{1};
};
