#pragma once

// What the tests of the virtual printer share: reading its answer frames, the error bits of an
// answer, scripts of commands, and the table of single commands each area checks.

#include "base/command_codes.h"
#include "base/frame_codec.h"
#include "base/status_word.h"
#include "sim/sim_engine.h"

#include <QTest>

struct Answer {
    bool valid = false;
    quint8 seq = 0, command = 0;
    QByteArray data;
    QByteArray status;
};

// Reads one answer frame that must fill `bytes` exactly.
inline Answer ParseAnswer(const QByteArray& bytes) {
    Answer a;
    a.seq = bytes.size() > 3 ? quint8(bytes[2]) : 0;
    a.command = bytes.size() > 3 ? quint8(bytes[3]) : 0;
    qsizetype used = 0;
    const Frame::AnswerCheck check = Frame::CheckAnswer(bytes, a.seq, a.command, &used);
    a.valid = check.Accepted() && bytes.startsWith(char(Frame::Start)) && used == bytes.size();
    a.data = check.data;
    a.status = QByteArray(reinterpret_cast<const char*>(check.status.data()), 6);
    return a;
}

// Error bits of an answer, as the host's status word gives them.
enum Err {
    None = 0,
    Syntax = StatusBit::SyntaxError,
    Invalid = StatusBit::InvalidCommand,
    Overflow = StatusBit::ArithmeticOverflow,
    NotPermitted = StatusBit::CommandNotPermitted
};
inline int Errors(const SimAnswer& a) {
    return int(MapStatusBytes(a.status, 0) & (Syntax | Invalid | Overflow | NotPermitted));
}

// Runs "cmd:data|cmd:data|..." on the engine; false when one of them fails.
inline bool RunAll(SimEngine& e, const QByteArray& script) {
    if (script.isEmpty())
        return true;
    for (const QByteArray& step : script.split('|')) {
        const int colon = step.indexOf(':');
        const SimAnswer a = e.Execute(quint8(step.left(colon).toInt()), step.mid(colon + 1));
        if (Errors(a) != None)
            return false;
    }
    return true;
}

constexpr qint64 Ms = 1000000;

// A table of single commands on a fresh printer: the script run before it, the command, its
// data, the answer's data and its error bits.
inline void AddCommandColumns() {
    QTest::addColumn<QByteArray>("prelude");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("errors");
}
inline void CheckCommand() {
    QFETCH(QByteArray, prelude);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, answer);
    QFETCH(int, errors);
    SimEngine e;
    QVERIFY(RunAll(e, prelude));
    const SimAnswer a = e.Execute(quint8(command), data);
    QCOMPARE(a.data, answer);
    QCOMPARE(Errors(a), errors);
}
